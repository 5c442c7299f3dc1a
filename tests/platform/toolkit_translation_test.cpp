// lib
#include "ui/platform/message_boxes.h"
#include "ui/platform/toolkit_translation.h"
// Qt
#include <QAbstractButton>
#include <QApplication>
#include <QInputDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
// Std
#include <algorithm>
#include <functional>

using tarvis::ui::BoxKind;

namespace {

// Puts Qt's own dialogs and the boxes of QtMessageBoxes on the screen and compares the texts they
// really show. The translation is installed once, before the other slots run, and they all depend
// on it. A modal call blocks its caller, so a test first queues a look at the window through
// WhenModalShows, then makes the blocking call, and checks the copied texts only after that call
// has returned. Captions are read from the live child buttons of a shown window.
QStringList ButtonTexts(const QWidget* w) {
    QStringList out;
    for (const QAbstractButton* b : w->findChildren<QAbstractButton*>())
        if (b->isVisible() && !b->text().isEmpty()) out << b->text();
    return out;
}

// Runs `inspect` on the next modal window once it is up, then closes it.
void WhenModalShows(const std::function<void(QWidget*)>& inspect) {
    // The zero timer fires only when an event loop runs, which is the nested loop of the modal
    // call, so this must be queued before that call. The function is captured by copy because the
    // parameter is gone by then, while the locals a caller captures by reference are still alive
    // in the blocked test.
    QTimer::singleShot(0, [inspect] {
        QWidget* modal = QApplication::activeModalWidget();
        // A failing check leaves only this lambda, not the test slot, but it is still recorded
        // against the running test.
        QVERIFY(modal);
        inspect(modal);
        // Closing ends the nested loop and lets the blocked call return. For a question this
        // counts as backing out, not as an answer of yes.
        modal->close();
    });
}

}  // namespace

class ToolkitTranslationTest : public QObject {
    Q_OBJECT

private slots:
    // QtTest runs this slot before the others, and a skip or a failure here keeps all of them from
    // running.
    void initTestCase() {
        const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
        // Looks for the catalogue first, so a machine without it gives a skip and only a failed
        // installation gives a failure.
        if (!QFile::exists(folder + QStringLiteral("/qtbase_ru.qm")))
            QSKIP("Qt's Russian translation is not installed (Debian: qt6-translations-l10n)");
        QVERIFY(tarvis::ui::InstallToolkitTranslation());
    }

    void fileDialogSpeaksRussian() {
        QFileDialog dialog(nullptr, QStringLiteral("Выберите файл для исследования"));
        // Only the dialog Qt draws itself has child widgets that findChild can reach.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        // ButtonTexts passes over buttons that are not visible, and a child is not visible until
        // its window is shown.
        dialog.show();
        const auto* box = dialog.findChild<QDialogButtonBox*>();
        QVERIFY(box);
        const QStringList buttons = ButtonTexts(box);
        QCOMPARE(buttons.size(), 2);
        // The caption may carry a mnemonic mark, so both spellings are accepted.
        QVERIFY2(buttons.contains(QStringLiteral("&Открыть")) || buttons.contains(QStringLiteral("Открыть")),
                 qPrintable(buttons.join(QLatin1Char(','))));
        QVERIFY2(buttons.contains(QStringLiteral("Отмена")), qPrintable(buttons.join(QLatin1Char(','))));
    }

    void overwriteQuestionSpeaksRussian() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("results.txt"));
        // Opening for writing creates an empty file, which gives the later accept an existing name
        // to ask about.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();

        QFileDialog dialog(nullptr, QStringLiteral("Сохранить"));
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setDirectory(dir.path());
        dialog.selectFile(QStringLiteral("results.txt"));
        dialog.show();
        QString question;
        QStringList answers;
        WhenModalShows([&](QWidget* box) {
            question = static_cast<QMessageBox*>(box)->text();
            answers = ButtonTexts(box);
        });
        // accept() is protected in QFileDialog, so it is called by name through the meta-object.
        // The direct connection runs it within this line, so the question has been shown, read and
        // closed before the checks below.
        QMetaObject::invokeMethod(&dialog, "accept", Qt::DirectConnection);
        QVERIFY2(question.contains(QStringLiteral("results.txt")) &&
                     question.contains(QStringLiteral("существует")),
                 qPrintable(question));
        QVERIFY2(!answers.contains(QStringLiteral("&Yes")) && !answers.contains(QStringLiteral("&No")),
                 qPrintable(answers.join(QLatin1Char(','))));
    }

    // The number question: its own title and text, Russian buttons, the
    // value offered and its limits; a cancel answers nothing.
    void numberQuestion() {
        QString title, label;
        QStringList buttons;
        int value = 0, min = 0, max = 0;
        WhenModalShows([&](QWidget* w) {
            auto* dialog = qobject_cast<QInputDialog*>(w);
            // On failure only this inspection ends. WhenModalShows still closes the window, so
            // AskNumber returns.
            QVERIFY(dialog);
            title = dialog->windowTitle();
            label = dialog->labelText();
            buttons = ButtonTexts(dialog);
            value = dialog->intValue();
            min = dialog->intMinimum();
            max = dialog->intMaximum();
        });
        tarvis::ui::QtMessageBoxes boxes;
        // The numbers 16, 2 and 4096 must come back as value, minimum and maximum. The carriage
        // return in the text must reach the label as a line feed.
        const std::optional<int> answer =
            boxes.AskNumber(QStringLiteral("Заголовок"), QStringLiteral("Строка\rещё"), 16, 2, 4096);
        QVERIFY(!answer.has_value());
        QCOMPARE(title, QStringLiteral("Заголовок"));
        QCOMPARE(label, QStringLiteral("Строка\nещё"));
        // The order of buttons depends on the platform's style, so it is taken out of the
        // comparison.
        buttons.sort();
        QCOMPARE(buttons, (QStringList{"ОК", "Отмена"}));
        QCOMPARE(value, 16);
        QCOMPARE(min, 2);
        QCOMPARE(max, 4096);
    }

    // The program's own boxes keep the captions and buttons it gives them.
    void messageBoxesKeepTheirTexts_data() {
        QTest::addColumn<BoxKind>("kind");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QStringList>("buttons");
        // QtTest stores a plain literal streamed into a row as a QString, which fits the type of
        // the caption column.
        QTest::newRow("warning") << BoxKind::Warning << "Предупреждение" << QStringList{"ОК"};
        QTest::newRow("error") << BoxKind::Error << "Ошибка" << QStringList{"ОК"};
        QTest::newRow("information") << BoxKind::Information << "Информация" << QStringList{"ОК"};
        QTest::newRow("confirmation")
            << BoxKind::Confirmation << "Подтверждение" << QStringList{"&Да", "&Нет", "Отмена"};
        QTest::newRow("application error") << BoxKind::ApplicationError << "Тарвис" << QStringList{"ОК"};
    }
    void messageBoxesKeepTheirTexts() {
        QFETCH(BoxKind, kind);
        QFETCH(QStringList, buttons);
        QString caption;
        QStringList shown;
        WhenModalShows([&](QWidget* box) {
            caption = box->windowTitle();
            shown = ButtonTexts(box);
        });
        tarvis::ui::QtMessageBoxes boxes;
        // Blocks until the queued inspection has filled caption and shown and closed the box.
        boxes.Show(kind, QStringLiteral("Текст"));
        QTEST(caption, "caption");
        std::sort(shown.begin(), shown.end());
        std::sort(buttons.begin(), buttons.end());
        QCOMPARE(shown, buttons);
    }
};

// Creates the QApplication that widgets need and runs the slots. The moc include below belongs to
// it, as the Q_OBJECT class is defined in this source file.
QTEST_MAIN(ToolkitTranslationTest)
#include "toolkit_translation_test.moc"
