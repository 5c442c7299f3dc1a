// The recovery's questions through the message box seam: each says what
// became of the file, and its buttons do what it says.
// lib
#include "core/journal.h"
#include "tests/support/fakes.h"
#include "ui/platform/recovery_prompts.h"
// Qt
#include <QTest>

using namespace tarvis;
using namespace tarvis::ui;
using namespace tarvis::ui::testing;

Q_DECLARE_METATYPE(tarvis::RecoveryQuestion)
Q_DECLARE_METATYPE(tarvis::RecoveryAnswer)
Q_DECLARE_METATYPE(tarvis::ui::BoxAnswer)

class RecoveryPromptsTest : public QObject {
    Q_OBJECT

    static JournalEntry Entry() {
        JournalEntry e;
        e.Path = "/media/disk/cart.nes";
        e.Offset = 0x100;
        e.Length = 0x100;
        return e;
    }

private slots:
    // A record whose disk is not the one mounted waits for it: nothing is
    // written now, and only Yes lets the originals go.
    void aRecordWaitingForItsDisk_data() {
        QTest::addColumn<BoxAnswer>("button");
        QTest::addColumn<RecoveryAnswer>("answer");
        QTest::newRow("Yes forgets the originals") << BoxAnswer::Yes << RecoveryAnswer::Yes;
        QTest::newRow("No keeps them waiting") << BoxAnswer::No << RecoveryAnswer::No;
        QTest::newRow("Cancel puts it off") << BoxAnswer::Cancel << RecoveryAnswer::Cancel;
    }
    void aRecordWaitingForItsDisk() {
        QFETCH(BoxAnswer, button);
        QFETCH(RecoveryAnswer, answer);
        FakeMessageBoxes boxes;
        boxes.answers.push_back(button);
        QCOMPARE(RecoveryQuestions(boxes, true)(RecoveryQuestion::OtherDisk, Entry()), answer);
        QCOMPARE(boxes.shown.size(), 1);
        QCOMPARE(boxes.shown[0].kind, BoxKind::Confirmation);
        QVERIFY(!boxes.shown[0].yesDefault);
        QCOMPARE(
            boxes.shown[0].text,
            QStringLiteral("Работа программы с файлом \r'/media/disk/cart.nes'\rбыла прервана, а теперь на "
                           "месте диска с файлом подключён другой диск. Сейчас ничего не восстановлено: "
                           "исходные байты участка с 100 h по 1FF h ждут, когда диск с файлом будет "
                           "подключён снова. Забыть их?\r«Нет» оставит их ждать, «Отмена» отложит решение "
                           "до следующего раза."));
    }

    // Each of the questions has its own text; Enter gives the default answer.
    void everyQuestionHasItsOwnText() {
        FakeMessageBoxes boxes;
        const RecoveryAsker ask = RecoveryQuestions(boxes, false);
        const RecoveryQuestion questions[] = {RecoveryQuestion::PutBack, RecoveryQuestion::OtherBytes,
                                              RecoveryQuestion::Replaced, RecoveryQuestion::Missing,
                                              RecoveryQuestion::OtherDisk};
        for (const RecoveryQuestion q : questions) {
            const bool yesByDefault = DefaultAnswer(q) == RecoveryAnswer::Yes;
            boxes.answers.push_back(BoxAnswer::No);
            ask(q, Entry());
            QCOMPARE(boxes.shown.last().yesDefault, yesByDefault);
            QVERIFY(boxes.shown.last().text.contains(QStringLiteral("с 256 d по 511 d")));
        }
        QStringList texts;
        for (const BoxRecord& r : boxes.shown) texts << r.text;
        texts.removeDuplicates();
        QCOMPARE(texts.size(), int(std::size(questions)));
    }
};

QTEST_MAIN(RecoveryPromptsTest)
#include "recovery_prompts_test.moc"
