#include "ui/platform/recovery_prompts.h"

// lib
#include "core/journal.h"
#include "core/number_text.h"
#include "ui/platform/command_guard.h"
#include "ui/platform/message_boxes.h"
// Qt
#include <QFile>

namespace tarvis::ui {

namespace {

QString RangeText(const JournalEntry& e, bool showHex) {
    // Records lie inside a study file, so both ends are byte indices.
    const auto first = static_cast<std::int32_t>(e.Offset);
    const auto last = static_cast<std::int32_t>(e.Offset + e.Length - 1);
    const std::string unit = showHex ? " h" : " d";
    return QString::fromStdString("с " + IndexText(first, showHex) + unit + " по " +
                                  IndexText(last, showHex) + unit);
}

QString Question(RecoveryState state, const JournalEntry& e, bool showHex) {
    const QString head = QStringLiteral("Работа программы с файлом \r'") +
                         QFile::decodeName(QByteArray::fromStdString(e.Path)) + QStringLiteral("'\r");
    const QString range = RangeText(e, showHex);
    switch (state) {
        case RecoveryState::StillCorrupted:
            return head + QStringLiteral("была прервана, когда участок ") + range +
                   QStringLiteral(" был изменён. Восстановить исходные байты участка?");
        case RecoveryState::Differs:
            return head + QStringLiteral("была прервана, и теперь участок ") + range +
                   QStringLiteral(
                       " содержит не те байты, что она записала. Всё равно записать в него исходные байты?");
        case RecoveryState::Replaced:
            return head +
                   QStringLiteral(
                       "была прервана, и с тех пор файл заменён или изменил длину. Всё "
                       "равно записать в него исходные байты участка ") +
                   range + QStringLiteral("?");
        case RecoveryState::Missing:
            return head +
                   QStringLiteral(
                       "была прервана, но файла больше нет. Забыть сохранённые исходные "
                       "байты участка ") +
                   range + QStringLiteral("?");
        case RecoveryState::AlreadyOriginal:
            break;
    }
    return {};
}

}  // namespace

void RecoverInterruptedCycles(Journal& journal, MessageBoxes& boxes, bool showHex,
                              const std::string* canonicalPath) {
    for (OrphanGroup& group : journal.FindOrphans(canonicalPath)) {
        for (const OrphanRecord& orphan : group.Records) {
            RunCommand(boxes, [&] {
                const RecoveryState state = AssessRecord(orphan.Record);
                if (state == RecoveryState::AlreadyOriginal) {
                    journal.Retire(orphan.Name);
                    return;
                }
                const QString text = Question(state, orphan.Record.Entry, showHex);
                // Only a range that still holds what the program wrote is put
                // back by default; anything else might be the user's own work.
                const BoxAnswer answer = state == RecoveryState::StillCorrupted
                                             ? boxes.Confirm(text)
                                             : boxes.ConfirmNoDefault(text);
                if (answer == BoxAnswer::Cancel) return;
                if (answer == BoxAnswer::Yes && state != RecoveryState::Missing)
                    PutBackOriginal(orphan.Record, state);
                if (answer == BoxAnswer::Yes || state != RecoveryState::Missing) journal.Retire(orphan.Name);
            });
        }
    }
}

}  // namespace tarvis::ui
