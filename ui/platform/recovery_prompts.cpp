#include "ui/platform/recovery_prompts.h"

// lib
#include "core/journal.h"
#include "core/number_text.h"
#include "session/path_text.h"
#include "ui/platform/message_boxes.h"
// Qt
#include <QFile>

namespace tarvis::ui {

namespace {

QString RecordRangeText(const JournalEntry& e, bool showHex) {
    // Records lie inside a study file, so both ends are byte indices.
    return QString::fromStdString(tarvis::RangeText(
        static_cast<std::int32_t>(e.Offset), static_cast<std::int32_t>(e.Offset + e.Length - 1), showHex));
}

// What each answer does, said plainly under the questions that write.
const QString kAnswers = QStringLiteral(
    "\r«Нет» оставит файл как есть и навсегда забудет исходные байты, «Отмена» отложит решение до "
    "следующего раза.");

QString Question(RecoveryQuestion question, const JournalEntry& e, bool showHex) {
    const QString head =
        QStringLiteral("Работа программы с файлом \r'") + DecodedPath(e.Path) + QStringLiteral("'\r");
    const QString range = RecordRangeText(e, showHex);
    switch (question) {
        case RecoveryQuestion::PutBack:
            return head + QStringLiteral("была прервана, когда участок ") + range +
                   QStringLiteral(" был изменён. Восстановить исходные байты участка?") + kAnswers;
        case RecoveryQuestion::OtherBytes:
            return head + QStringLiteral("была прервана, и теперь участок ") + range +
                   QStringLiteral(
                       " содержит не те байты, что она записала. Всё равно записать в него исходные байты?") +
                   kAnswers;
        case RecoveryQuestion::Replaced:
            return head +
                   QStringLiteral(
                       "была прервана, и с тех пор файл заменён или изменил длину. Всё "
                       "равно записать в него исходные байты участка ") +
                   range + QStringLiteral("?") + kAnswers;
        case RecoveryQuestion::Missing:
            return head +
                   QStringLiteral(
                       "была прервана, но файла больше нет. Забыть сохранённые исходные "
                       "байты участка ") +
                   range + QStringLiteral("?");
        case RecoveryQuestion::OtherDisk:
            return head +
                   QStringLiteral(
                       "была прервана, а теперь на месте диска с файлом подключён другой диск. Сейчас ничего "
                       "не восстановлено: исходные байты участка ") +
                   range +
                   QStringLiteral(
                       " ждут, когда диск с файлом будет подключён снова. Забыть их?\r«Нет» оставит их "
                       "ждать, «Отмена» отложит решение до следующего раза.");
    }
    return {};
}

}  // namespace

RecoveryAsker RecoveryQuestions(MessageBoxes& boxes, bool showHex) {
    return [&boxes, showHex](RecoveryQuestion question, const JournalEntry& entry) {
        const QString text = Question(question, entry, showHex);
        // Only a range that still holds what the program wrote is put back
        // by default; anything else might be the user's own work.
        const BoxAnswer answer = DefaultAnswer(question) == RecoveryAnswer::Yes
                                     ? boxes.Confirm(text)
                                     : boxes.ConfirmNoDefault(text);
        if (answer == BoxAnswer::Yes) return RecoveryAnswer::Yes;
        return answer == BoxAnswer::No ? RecoveryAnswer::No : RecoveryAnswer::Cancel;
    };
}

}  // namespace tarvis::ui
