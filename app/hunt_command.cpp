#include "app/hunt_command.h"

// lib
#include "core/io_error.h"
#include "core/journal.h"
#include "core/study_file.h"
#include "sectionmap/results_file.h"
#include "session/check_command_judge.h"
#include "session/hunt.h"
#include "session/session.h"
#include "session/termination_signals.h"
// Qt
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
// Std
#include <cstdio>
#include <limits>

namespace tarvis::app {

namespace {

constexpr int kError = 2;

void Print(std::FILE* stream, const QString& text) {
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

void Say(const QString& text) {
    Print(stderr, QStringLiteral("tarvis: ") + text + QLatin1Char('\n'));
}

int UsageError(const QString& message) {
    Print(stderr, QStringLiteral("tarvis: ") + message + QStringLiteral("\nСправка: tarvis --help\n"));
    return kError;
}

QString Hex(std::int64_t value) {
    return QString::number(value, 16).toUpper();
}

QString Duration(std::chrono::milliseconds time) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(time).count();
    if (seconds < 60) return QStringLiteral("%1 с").arg(seconds);
    if (seconds < 3600) return QStringLiteral("%1 мин %2 с").arg(seconds / 60).arg(seconds % 60);
    return QStringLiteral("%1 ч %2 мин").arg(seconds / 3600).arg(seconds / 60 % 60);
}

QString FromUtf8(const std::string& text) {
    return QString::fromStdString(text).replace(QLatin1Char('\r'), QLatin1Char(' '));
}

// The records a killed run left for the file: its ranges' original bytes go
// back where they still hold the program's own, as the window's recovery
// does by default; nothing is asked.
void PutBackWhatAKilledRunLeft(Session& session, const std::string& path) {
    const std::string canonical = CanonicalPath(path);
    bool any = false;
    session.recoverInterruptedCycles(
        [&any](RecoveryQuestion question, const JournalEntry&) {
            any = true;
            return DefaultAnswer(question);
        },
        &canonical);
    if (any) Say(QStringLiteral("участки, которые оставил испорченными прерванный запуск, восстановлены"));
}

void SaveResults(const Session& session, const QString& path) {
    const std::string text = FormatResultsFile(
        session.map().Diagram, FileNamePart(session.study().StudyFileName), ResultsTimeText());
    WriteNewFile(QFile::encodeName(path).toStdString(),
                 std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

}  // namespace

bool AsksForHunt(const QStringList& rawArguments) {
    for (const QString& a : rawArguments.mid(1))
        if (a == QLatin1String("--hunt") || a.startsWith(QLatin1String("--hunt="))) return true;
    return false;
}

std::optional<std::int32_t> ParseHexNumber(const QString& text) {
    QString digits = text.trimmed();
    if (digits.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        digits = digits.mid(2);
    else if (digits.endsWith(QLatin1Char('h'), Qt::CaseInsensitive))
        digits.chop(1);
    if (digits.isEmpty() || digits.size() > 8) return std::nullopt;
    for (const QChar c : digits)
        if (!c.isDigit() && !QStringLiteral("abcdefABCDEF").contains(c)) return std::nullopt;
    bool ok = false;
    const qulonglong value = digits.toULongLong(&ok, 16);
    if (!ok || value > static_cast<qulonglong>(std::numeric_limits<std::int32_t>::max())) return std::nullopt;
    return static_cast<std::int32_t>(value);
}

std::variant<HuntCommand, int> ParseHuntCommand(const QStringList& rawArguments) {
    QCommandLineParser parser;
    const QCommandLineOption hunt(QStringLiteral("hunt"), QString(), QStringLiteral("file"));
    const QCommandLineOption check(QStringLiteral("check"), QString(), QStringLiteral("command"));
    const QCommandLineOption from(QStringLiteral("from"), QString(), QStringLiteral("x"));
    const QCommandLineOption to(QStringLiteral("to"), QString(), QStringLiteral("y"));
    const QCommandLineOption pieces(QStringLiteral("pieces"), QString(), QStringLiteral("n"));
    const QCommandLineOption smallest(QStringLiteral("smallest"), QString(), QStringLiteral("n"));
    const QCommandLineOption timeLimit(QStringLiteral("time-limit"), QString(), QStringLiteral("s"));
    const QCommandLineOption results(QStringLiteral("results"), QString(), QStringLiteral("path"));
    parser.addOptions({hunt, check, from, to, pieces, smallest, timeLimit, results});
    if (!parser.parse(rawArguments)) {
        const QStringList unknown = parser.unknownOptionNames();
        if (!unknown.isEmpty())
            return UsageError(QStringLiteral("неизвестный параметр: ") + unknown.join(QStringLiteral(", ")));
        return UsageError(QStringLiteral("у параметра не задано значение"));
    }
    if (!parser.positionalArguments().isEmpty())
        return UsageError(QStringLiteral("лишний аргумент: ") + parser.positionalArguments().front());
    for (const QCommandLineOption* o : {&hunt, &check, &from, &to, &pieces, &smallest, &timeLimit, &results})
        if (parser.values(*o).size() > 1)
            return UsageError(
                QStringLiteral("параметр --%1 задан больше одного раза").arg(o->names().front()));

    HuntCommand out;
    out.file = parser.value(hunt);
    if (out.file.isEmpty()) return UsageError(QStringLiteral("не задан файл для поиска (--hunt ФАЙЛ)"));
    if (!parser.isSet(check))
        return UsageError(QStringLiteral("не задана проверочная команда (--check 'КОМАНДА %f')"));
    out.check = parser.value(check);
    if (out.check.trimmed().isEmpty()) return UsageError(QStringLiteral("проверочная команда пуста"));
    const auto hexOption = [&](const QCommandLineOption& o, std::optional<std::int32_t>& into) -> bool {
        if (!parser.isSet(o)) return true;
        into = ParseHexNumber(parser.value(o));
        return into.has_value();
    };
    if (!hexOption(from, out.from))
        return UsageError(
            QStringLiteral("--from ждёт шестнадцатеричное число, а не '%1'").arg(parser.value(from)));
    if (!hexOption(to, out.to))
        return UsageError(
            QStringLiteral("--to ждёт шестнадцатеричное число, а не '%1'").arg(parser.value(to)));
    if (parser.isSet(smallest)) {
        const auto value = ParseHexNumber(parser.value(smallest));
        if (!value || *value < 1)
            return UsageError(QStringLiteral("--smallest ждёт шестнадцатеричную длину от 1, а не '%1'")
                                  .arg(parser.value(smallest)));
        out.smallest = *value;
    }
    if (parser.isSet(pieces)) {
        bool ok = false;
        const int value = parser.value(pieces).toInt(&ok, 10);
        if (!ok || value < 2 || value > 4096)
            return UsageError(QStringLiteral("--pieces ждёт десятичное число от 2 до 4096, а не '%1'")
                                  .arg(parser.value(pieces)));
        out.pieces = value;
    }
    if (parser.isSet(timeLimit)) {
        bool ok = false;
        const int value = parser.value(timeLimit).toInt(&ok, 10);
        if (!ok || value < 1 || value > 24 * 3600)
            return UsageError(QStringLiteral("--time-limit ждёт число секунд от 1, а не '%1'")
                                  .arg(parser.value(timeLimit)));
        out.timeLimit = std::chrono::seconds(value);
    }
    out.results = parser.value(results);
    if (parser.isSet(results) && out.results.isEmpty())
        return UsageError(QStringLiteral("не задан файл результатов"));
    return out;
}

int RunHuntCommand(int& argc, char** argv, const HuntCommand& command) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tarvis"));
    // Installed before the file is touched, so that no signal finds it corrupted.
    TerminationSignals termination;
    Session session;
    const std::string path = QFile::encodeName(QFileInfo(command.file).absoluteFilePath()).toStdString();

    try {
        PutBackWhatAKilledRunLeft(session, path);
        const OpenResult opened = session.openStudyFile(path);
        if (!opened.ok()) {
            Say(FromUtf8(opened.message));
            return kError;
        }
    } catch (const IoError& e) {
        Say(FromUtf8(e.Description()));
        return kError;
    } catch (const std::exception& e) {
        Say(FromUtf8(e.what()));
        return kError;
    }
    // The map an earlier hunt (or window) kept: the hunt goes on from it.
    if (std::optional<KeptMapOffer> kept = session.takeKeptMap()) {
        if (kept->SameBytes) {
            Say(QStringLiteral("продолжаю по сохранённой карте: участков с вердиктом %1")
                    .arg(kept->Answered));
            session.replaceMap(std::move(kept->Diagram), 0, MapChange::Loaded);
        } else {
            Say(QStringLiteral(
                "сохранённая карта файла составлена для другого его содержимого; поиск начат заново"));
        }
    }

    HuntSettings settings;
    settings.First = command.from.value_or(0);
    settings.Last = command.to.value_or(session.lastIndex());
    settings.Pieces = command.pieces;
    settings.Smallest = command.smallest;
    CheckCommandJudge judge(command.check, command.timeLimit);
    Hunt hunt(session, judge);

    int signalNumber = 0;
    HuntOutcome outcome;
    QObject::connect(&termination, &TerminationSignals::received, &hunt, [&](int number) {
        if (signalNumber == 0) signalNumber = number;
        hunt.stop();
    });
    QObject::connect(&hunt, &Hunt::progressed, [](const HuntProgress& p) {
        QString line = QStringLiteral("цикл %1, уровень %2, на уровне осталось участков: %3")
                           .arg(p.cycles)
                           .arg(p.level)
                           .arg(p.piecesLeft);
        if (p.timeLeft) line += QStringLiteral(", это ещё около ") + Duration(*p.timeLeft);
        Say(line);
    });
    QObject::connect(&hunt, &Hunt::finished, &app, [&](const HuntOutcome& o) {
        outcome = o;
        QCoreApplication::exit(0);
    });
    if (const auto refusal = hunt.start(settings, StartCorruptionSettings())) {
        Say(FromUtf8(*refusal));
        return kError;
    }
    Say(QStringLiteral("поиск с %1 h по %2 h, частей на уровень: %3, наименьший участок %4 h")
            .arg(Hex(settings.First), Hex(settings.Last))
            .arg(settings.Pieces)
            .arg(Hex(settings.Smallest)));
    QCoreApplication::exec();

    int status = kError;
    switch (outcome.end) {
        case HuntOutcome::End::Done:
            for (const HuntPiece& p : outcome.found)
                Print(stdout, Hex(p.First) + QLatin1Char(' ') + Hex(p.Last) + QLatin1Char('\n'));
            Say(QStringLiteral("поиск окончен: циклов %1 за %2; найдено искажённых участков: %3")
                    .arg(outcome.cycles)
                    .arg(Duration(outcome.elapsed))
                    .arg(outcome.found.size()));
            status = outcome.found.empty() ? 1 : 0;
            break;
        case HuntOutcome::End::Stopped:
            Say(QStringLiteral("поиск остановлен сигналом %1 после циклов: %2; та же команда продолжит его")
                    .arg(signalNumber)
                    .arg(outcome.cycles));
            status = 128 + signalNumber;
            break;
        case HuntOutcome::End::Failed:
            Say(QStringLiteral("поиск прерван: ") + FromUtf8(outcome.reason));
            status = kError;
            break;
    }

    session.flushKeptMap();
    if (const auto failure = session.takeKeptMapFailure())
        Say(QStringLiteral("карту не удалось сохранить для следующего запуска: ") + FromUtf8(*failure));
    if (!command.results.isEmpty()) {
        try {
            SaveResults(session, command.results);
        } catch (const IoError& e) {
            Say(QStringLiteral("файл результатов не записан: ") + FromUtf8(e.Description()));
            status = kError;
        } catch (const std::exception& e) {
            Say(QStringLiteral("файл результатов не записан: ") + FromUtf8(e.what()));
            status = kError;
        }
    }
    return status;
}

}  // namespace tarvis::app
