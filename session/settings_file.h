#pragma once
// Qt
#include <QSettings>
#include <QString>
#include <QStringList>

namespace tarvis {

// $XDG_CONFIG_HOME/tarvis/tarvis.conf (~/.config/tarvis/tarvis.conf), read
// and written with SettingsFormat().
QString SettingsFilePath();

// The settings file's format: INI (groups in brackets, one key=value a line,
// lines starting with ; or # left out), each value kept as the text it is in
// the file, trimmed, so that a line written by hand means what it says.
// What a value's text stands for is the business of the key's reader:
// StoredText/TextOf, StoredList/ListOf. The toolkit's own INI format would
// take quotes and backslashes out of a line written by hand, and write it
// back changed when another key is saved.
QSettings::Format SettingsFormat();

// A text (a path, a program's arguments) as it is stored: as it is wherever
// TextOf reads it back the same, otherwise in the escaped form that earlier
// versions wrote for every text.
QString StoredText(const QString& text);

// The text a stored value stands for: the value itself, or for a value in
// exactly the escaped form that earlier versions wrote (each " and \ after a
// backslash, control characters as \t and the like, the whole in quotes where
// it holds a comma, a semicolon, an equals sign or blanks at an end), what
// that form says.
QString TextOf(const QString& stored);

// A list of texts, stored and read as earlier versions did: the items
// separated by commas, each one escaped and quoted where needed.
QString StoredList(const QStringList& items);
QStringList ListOf(const QString& stored);

}  // namespace tarvis
