#pragma once
// The study files opened last, newest first, kept in the settings file.

// Qt
#include <QString>
#include <QStringList>

namespace tarvis {

class RecentFiles {
public:
    static constexpr int kMaxFiles = 10;

    explicit RecentFiles(QString settingsPath);

    // Read afresh each time: a settings file that is missing, unreadable or
    // garbled gives an empty list or what of it makes sense, never an error.
    QStringList Files() const;
    // Puts path first, once, and drops the oldest beyond the tenth.
    void Add(const QString& path);
    void Remove(const QString& path);

private:
    void Store(const QStringList& files);

    QString settingsPath_;
};

}  // namespace tarvis
