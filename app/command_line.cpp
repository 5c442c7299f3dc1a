#include "app/command_line.h"

// Qt
#include <QCommandLineParser>
// Std
#include <cstdio>

namespace tarvis::app {

namespace {

// Written out whole: the parser's own headings would be English in a Russian
// program, and no translation can be loaded before the application exists.
const char* const kHelp =
    "Использование: tarvis [параметры] [файл]\n"
    "       tarvis --hunt ФАЙЛ --check 'КОМАНДА %f' [--from X] [--to Y] [--pieces N]\n"
    "              [--smallest N] [--time-limit С] [--results ПУТЬ]\n"
    "Тарвис ищет, где в образе картриджа лежат данные, портя байты прямо в файле на диске.\n"
    "\n"
    "Параметры:\n"
    "  -h, --help     показать эту справку и выйти\n"
    "  -v, --version  показать версию программы и выйти\n"
    "\n"
    "Аргументы:\n"
    "  файл           файл для исследования; открывается при запуске так же,\n"
    "                 как командой \"Файл\" - \"Открыть файл\"\n"
    "\n"
    "Автоматический поиск без окна:\n"
    "  --hunt ФАЙЛ        искать в этом файле; порча - по начальным настройкам главного окна\n"
    "  --check КОМАНДА    проверочная команда после каждой порчи (%f - файл); её код выхода:\n"
    "                     0 - искомые данные не проявились, 1 - исказились,\n"
    "                     2 - работа файла парализована, 125 - затрудняюсь сказать\n"
    "  --from X, --to Y   границы участка поиска, шестнадцатеричные (по умолчанию весь файл)\n"
    "  --pieces N         на сколько частей делить участок, десятичное от 2 до 4096 (16)\n"
    "  --smallest N       наименьший участок, шестнадцатеричный (400)\n"
    "  --time-limit С     сколько секунд может идти проверочная команда (60)\n"
    "  --results ПУТЬ     сохранить карту в файл результатов\n"
    "Найденные участки выводятся по одному в строке: первый и последний байт.\n"
    "Код выхода: 0 - участки найдены, 1 - не найдены, 2 - ошибка.\n";

void Print(std::FILE* stream, const QString& text) {
    std::fputs(text.toLocal8Bit().constData(), stream);
}

class Parser {
public:
    Parser() {
        parser_.addOption(help_);
        parser_.addOption(version_);
    }
    bool Parse(const QStringList& arguments) { return parser_.parse(arguments); }
    // Prints --help or --version when asked for; returns whether it did.
    bool AnswerHelpOrVersion() const {
        if (parser_.isSet(help_)) {
            Print(stdout, QString::fromUtf8(kHelp));
            return true;
        }
        if (parser_.isSet(version_)) {
            Print(stdout, QStringLiteral("tarvis " TARVIS_VERSION "\n"));
            return true;
        }
        return false;
    }
    QStringList UnknownOptions() const { return parser_.unknownOptionNames(); }
    QStringList Files() const { return parser_.positionalArguments(); }

private:
    QCommandLineParser parser_;
    const QCommandLineOption help_{{QStringLiteral("h"), QStringLiteral("help")}, QString()};
    const QCommandLineOption version_{{QStringLiteral("v"), QStringLiteral("version")}, QString()};
};

constexpr int kUsageError = 2;

int UsageError(const QString& message) {
    Print(stderr, QStringLiteral("tarvis: ") + message + QStringLiteral("\nСправка: tarvis --help\n"));
    return kUsageError;
}

// What a command line the parser understood asks for.
CommandLine Evaluate(const Parser& parser) {
    CommandLine result;
    if (parser.AnswerHelpOrVersion()) {
        result.exitStatus = 0;
        return result;
    }
    const QStringList files = parser.Files();
    if (files.size() > 1) {
        result.exitStatus = UsageError(
            QStringLiteral("программа исследует один файл за раз, а задано файлов: %1").arg(files.size()));
        return result;
    }
    if (!files.isEmpty()) result.file = files.front();
    return result;
}

}  // namespace

CommandLine ParseCommandLine(const QStringList& arguments) {
    Parser parser;
    if (!parser.Parse(arguments)) {
        CommandLine result;
        result.exitStatus = UsageError(QStringLiteral("неизвестный параметр: ") +
                                       parser.UnknownOptions().join(QStringLiteral(", ")));
        return result;
    }
    return Evaluate(parser);
}

std::optional<int> AnswerWithoutDisplay(const QStringList& rawArguments) {
    // An option the parser does not know may be one of the toolkit's, which
    // only the application object takes away; that waits for ParseCommandLine.
    Parser parser;
    if (!parser.Parse(rawArguments)) return std::nullopt;
    return Evaluate(parser).exitStatus;
}

}  // namespace tarvis::app
