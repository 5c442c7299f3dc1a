#include "session/settings_file.h"

// Qt
#include <QIODevice>
#include <QStandardPaths>
#include <QVariant>
// Std
#include <algorithm>
#include <optional>
#include <utility>

namespace tarvis {

namespace {

bool IsHexDigit(char32_t c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// One text in the escaped form of the toolkit's INI writer, which earlier
// versions used.
QString Escaped(const QString& text) {
    QString body = text.startsWith(QLatin1Char('@')) ? QLatin1Char('@') + text : text;
    QString out;
    bool needsQuotes = false;
    bool escapeNextIfDigit = false;
    for (const QChar qc : std::as_const(body)) {
        const char16_t c = qc.unicode();
        if (c == ';' || c == ',' || c == '=') needsQuotes = true;
        if (escapeNextIfDigit && IsHexDigit(c)) {
            out += QStringLiteral("\\x") + QString::number(c, 16);
            continue;
        }
        escapeNextIfDigit = false;
        switch (c) {
            case '\0':
                out += QStringLiteral("\\0");
                escapeNextIfDigit = true;
                break;
            case '\a':
                out += QStringLiteral("\\a");
                break;
            case '\b':
                out += QStringLiteral("\\b");
                break;
            case '\f':
                out += QStringLiteral("\\f");
                break;
            case '\n':
                out += QStringLiteral("\\n");
                break;
            case '\r':
                out += QStringLiteral("\\r");
                break;
            case '\t':
                out += QStringLiteral("\\t");
                break;
            case '\v':
                out += QStringLiteral("\\v");
                break;
            case '"':
            case '\\':
                out += QLatin1Char('\\');
                out += qc;
                break;
            default:
                if (c <= 0x1F) {
                    out += QStringLiteral("\\x") + QString::number(c, 16);
                    escapeNextIfDigit = true;
                } else {
                    out += qc;
                }
        }
    }
    if (needsQuotes || out.startsWith(QLatin1Char(' ')) || out.endsWith(QLatin1Char(' ')))
        out = QLatin1Char('"') + out + QLatin1Char('"');
    return out;
}

// The items of a value as the toolkit's INI reader takes them: commas
// outside quotes separate, quotes group and are dropped, blanks round an
// item go, a backslash starts an escape, a semicolon outside quotes ends the
// value. Nothing when an escape is not one that reader knows or a quote is
// left open.
std::optional<QStringList> Unescaped(const QString& stored) {
    QStringList items;
    QString item;
    bool quoted = false;
    bool sawQuote = false;
    const auto finish = [&] {
        QString t = sawQuote ? item : item.trimmed();
        if (t.startsWith(QStringLiteral("@@"))) t.remove(0, 1);
        items << t;
        item.clear();
        sawQuote = false;
    };
    for (qsizetype i = 0; i < stored.size(); ++i) {
        const QChar c = stored[i];
        if (c == QLatin1Char('\\')) {
            if (++i == stored.size()) return std::nullopt;
            const char16_t e = stored[i].unicode();
            switch (e) {
                case 'a':
                    item += QLatin1Char('\a');
                    break;
                case 'b':
                    item += QLatin1Char('\b');
                    break;
                case 'f':
                    item += QLatin1Char('\f');
                    break;
                case 'n':
                    item += QLatin1Char('\n');
                    break;
                case 'r':
                    item += QLatin1Char('\r');
                    break;
                case 't':
                    item += QLatin1Char('\t');
                    break;
                case 'v':
                    item += QLatin1Char('\v');
                    break;
                case '0':
                    item += QChar(u'\0');
                    break;
                case '"':
                case '\\':
                    item += stored[i];
                    break;
                case 'x': {
                    qsizetype end = i + 1;
                    while (end < stored.size() && end - i <= 4 && IsHexDigit(stored[end].unicode())) ++end;
                    if (end == i + 1) return std::nullopt;
                    item += QChar(char16_t(stored.mid(i + 1, end - i - 1).toUInt(nullptr, 16)));
                    i = end - 1;
                    break;
                }
                default:
                    return std::nullopt;
            }
        } else if (c == QLatin1Char('"')) {
            quoted = !quoted;
            sawQuote = true;
        } else if (!quoted && c == QLatin1Char(',')) {
            finish();
        } else if (!quoted && c == QLatin1Char(';')) {
            break;
        } else if (!quoted && c == QLatin1Char(' ') && (sawQuote || item.isEmpty())) {
            // Blanks before an item and after a closing quote belong to no item.
        } else {
            item += c;
        }
    }
    if (quoted) return std::nullopt;
    finish();
    return items;
}

bool ReadSettings(QIODevice& device, QSettings::SettingsMap& map) {
    QString group;
    QString text = QString::fromUtf8(device.readAll());
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
    for (QStringView line : QStringView(text).split(QLatin1Char('\n'))) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            group = line.mid(1, line.size() - 2).trimmed().toString();
            if (group.compare(QLatin1String("General"), Qt::CaseInsensitive) == 0) group.clear();
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals <= 0) continue;
        QString key = line.left(equals).trimmed().toString();
        key.replace(QLatin1Char('\\'), QLatin1Char('/'));
        map.insert(group.isEmpty() ? key : group + QLatin1Char('/') + key,
                   line.mid(equals + 1).trimmed().toString());
    }
    return true;
}

bool WriteSettings(QIODevice& device, const QSettings::SettingsMap& map) {
    // Keys outside any group first, as [General], then each group in turn.
    QString out;
    const auto write = [&](bool grouped) {
        QString current;
        bool first = true;
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            const qsizetype slash = it.key().indexOf(QLatin1Char('/'));
            if ((slash >= 0) != grouped) continue;
            const QString group = grouped ? it.key().left(slash) : QStringLiteral("General");
            QString key = grouped ? it.key().mid(slash + 1) : it.key();
            key.replace(QLatin1Char('/'), QLatin1Char('\\'));
            if (first || group != current) {
                if (!out.isEmpty()) out += QLatin1Char('\n');
                out += QLatin1Char('[') + group + QStringLiteral("]\n");
                current = group;
                first = false;
            }
            const QVariant& v = it.value();
            const QString value = v.typeId() == QMetaType::QStringList ? StoredList(v.toStringList())
                                  : v.typeId() == QMetaType::QString   ? v.toString()
                                                                       : StoredText(v.toString());
            out += key + QLatin1Char('=') + value + QLatin1Char('\n');
        }
    };
    write(false);
    write(true);
    const QByteArray bytes = out.toUtf8();
    return device.write(bytes) == bytes.size();
}

}  // namespace

QString SettingsFilePath() {
    // GenericConfigLocation follows XDG_CONFIG_HOME and falls back to ~/.config.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/tarvis/tarvis.conf");
}

QSettings::Format SettingsFormat() {
    static const QSettings::Format format =
        QSettings::registerFormat(QStringLiteral("conf"), ReadSettings, WriteSettings);
    return format;
}

QString TextOf(const QString& stored) {
    const std::optional<QStringList> items = Unescaped(stored);
    if (items && items->size() == 1 && Escaped(items->first()) == stored) return items->first();
    return stored;
}

QString StoredText(const QString& text) {
    const bool blankAtEnd = !text.isEmpty() && (text.front().isSpace() || text.back().isSpace());
    const bool control = std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x20; });
    if (!blankAtEnd && !control && !text.startsWith(QLatin1Char('@')) && TextOf(text) == text) return text;
    return Escaped(text);
}

QString StoredList(const QStringList& items) {
    if (items.isEmpty()) return QStringLiteral("@Invalid()");
    QStringList parts;
    for (const QString& item : items) parts << Escaped(item);
    return parts.join(QStringLiteral(", "));
}

QStringList ListOf(const QString& stored) {
    if (stored.isEmpty() || stored == QLatin1String("@Invalid()")) return {};
    return Unescaped(stored).value_or(QStringList{stored});
}

}  // namespace tarvis
