#include "session/external_program.h"

// lib
#include "session/settings_file.h"
// Qt
#include <QFileInfo>
#include <QSettings>
#include <QVariant>

namespace tarvis {

namespace {

const QString kGroup = QStringLiteral("ExternalProgram");

// Only a value written as a boolean counts; anything else keeps the default.
bool ReadBool(const QSettings& settings, const QString& key, bool fallback) {
    const QString text = TextOf(settings.value(key).toString()).trimmed().toLower();
    if (text == QLatin1String("true") || text == QLatin1String("1")) return true;
    if (text == QLatin1String("false") || text == QLatin1String("0")) return false;
    return fallback;
}

// The text as written by hand, or as an earlier version escaped it.
QString ReadText(const QSettings& settings, const QString& key, const QString& fallback) {
    const QVariant v = settings.value(key);
    if (!v.isValid()) return fallback;
    return TextOf(v.toString());
}

}  // namespace

bool IsExecutableFile(const QString& path) {
    if (path.isEmpty()) return false;
    const QFileInfo info(path);
    return info.isAbsolute() && info.isFile() && info.isExecutable();
}

ExternalProgramSettings LoadExternalProgramSettings(const QString& settingsFile) {
    ExternalProgramSettings out;
    QSettings settings(settingsFile, SettingsFormat());
    settings.beginGroup(kGroup);
    const QString path = ReadText(settings, QStringLiteral("Path"), {});
    if (IsExecutableFile(path)) out.path = path;
    out.autoLaunch = ReadBool(settings, QStringLiteral("AutoLaunch"), out.autoLaunch);
    out.arguments = ReadText(settings, QStringLiteral("Arguments"), out.arguments);
    out.closeAfterVerdict = ReadBool(settings, QStringLiteral("CloseAfterVerdict"), out.closeAfterVerdict);
    return out;
}

bool SaveExternalProgramSettings(const QString& settingsFile, const ExternalProgramSettings& s) {
    QSettings settings(settingsFile, SettingsFormat());
    settings.beginGroup(kGroup);
    const auto flag = [](bool on) { return on ? QStringLiteral("true") : QStringLiteral("false"); };
    settings.setValue(QStringLiteral("Path"), StoredText(s.path));
    settings.setValue(QStringLiteral("AutoLaunch"), flag(s.autoLaunch));
    settings.setValue(QStringLiteral("Arguments"), StoredText(s.arguments));
    settings.setValue(QStringLiteral("CloseAfterVerdict"), flag(s.closeAfterVerdict));
    settings.endGroup();
    settings.sync();
    // A garbled file read before still gets written afresh; only a failed
    // write is a failure.
    return settings.status() != QSettings::AccessError;
}

ProgramArguments ExpandProgramArguments(const QString& text, const QString& studyPath) {
    ProgramArguments out;
    QString word;
    bool inWord = false;  // a quoted empty word still counts
    bool pathUsed = false;
    enum class Quote { None, Double, Single } quote = Quote::None;

    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const bool hasNext = i + 1 < text.size();
        if (c == QLatin1Char('%') && hasNext && text[i + 1] == QLatin1Char('f')) {
            word += studyPath;
            inWord = pathUsed = true;
            ++i;
            continue;
        }
        if (c == QLatin1Char('%') && hasNext && text[i + 1] == QLatin1Char('%')) {
            word += c;
            inWord = true;
            ++i;
            continue;
        }
        switch (quote) {
            case Quote::Single:
                if (c == QLatin1Char('\''))
                    quote = Quote::None;
                else
                    word += c;
                continue;
            case Quote::Double:
                if (c == QLatin1Char('"')) {
                    quote = Quote::None;
                } else if (c == QLatin1Char('\\') && hasNext &&
                           QStringLiteral("\"\\$`").contains(text[i + 1])) {
                    word += text[++i];
                } else {
                    word += c;
                }
                continue;
            case Quote::None:
                break;
        }
        if (c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') ||
            c == QLatin1Char('\r')) {
            if (inWord) out.arguments << word;
            word.clear();
            inWord = false;
        } else if (c == QLatin1Char('"')) {
            quote = Quote::Double;
            inWord = true;
        } else if (c == QLatin1Char('\'')) {
            quote = Quote::Single;
            inWord = true;
        } else if (c == QLatin1Char('\\') && hasNext) {
            word += text[++i];
            inWord = true;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (quote != Quote::None) {
        out.arguments.clear();
        out.error = QStringLiteral("В аргументах внешней программы не закрыта кавычка.");
        return out;
    }
    if (inWord) out.arguments << word;
    if (!pathUsed) out.arguments << studyPath;
    return out;
}

QString ProgramLabelText(const ExternalProgramSettings& settings) {
    if (settings.path.isEmpty()) return QStringLiteral("--- не определена ---");
    const QString args = settings.arguments.trimmed();
    if (args.isEmpty() || args == QLatin1String("%f")) return settings.path;
    return settings.path + QLatin1Char(' ') + args;
}

}  // namespace tarvis
