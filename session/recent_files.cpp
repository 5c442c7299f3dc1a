#include "session/recent_files.h"

// lib
#include "session/settings_file.h"
// Qt
#include <QSettings>
#include <QVariant>

namespace tarvis {

namespace {

const QString kGroup = QStringLiteral("RecentFiles");
const QString kKey = QStringLiteral("Files");

}  // namespace

RecentFiles::RecentFiles(QString settingsPath) : settingsPath_(std::move(settingsPath)) {}

QStringList RecentFiles::Files() const {
    const QSettings settings(settingsPath_, SettingsFormat());
    const QStringList stored = ListOf(settings.value(kGroup + QLatin1Char('/') + kKey).toString());
    // Only full paths, each once, at most ten: anything else was not written here.
    QStringList files;
    for (const QString& path : stored) {
        if (path.startsWith(QLatin1Char('/')) && !files.contains(path)) files << path;
        if (files.size() == kMaxFiles) break;
    }
    return files;
}

void RecentFiles::Add(const QString& path) {
    QStringList files = Files();
    // Taking out the old entry first lets a known path move up without costing another its place.
    files.removeAll(path);
    files.prepend(path);
    while (files.size() > kMaxFiles) files.removeLast();
    Store(files);
}

void RecentFiles::Remove(const QString& path) {
    QStringList files = Files();
    // An unlisted path causes no write.
    if (files.removeAll(path) > 0) Store(files);
}

void RecentFiles::Store(const QStringList& files) {
    QSettings settings(settingsPath_, SettingsFormat());
    settings.setValue(kGroup + QLatin1Char('/') + kKey, StoredList(files));
}

}  // namespace tarvis
