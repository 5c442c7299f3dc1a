#include "ui/platform/toolkit_translation.h"

// Qt
#include <QCoreApplication>
#include <QLibraryInfo>
#include <QString>
#include <QTranslator>

namespace tarvis::ui {

bool InstallToolkitTranslation() {
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) return false;
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // Russian whatever the system's language: every other text of the program is.
    // The catalogue of the base module first, then the one that gathers all modules.
    for (const char* name : {"qtbase_ru", "qt_ru"}) {
        auto* translator = new QTranslator(app);
        if (translator->load(QString::fromLatin1(name), folder) &&
            QCoreApplication::installTranslator(translator))
            return true;
        delete translator;
    }
    return false;
}

}  // namespace tarvis::ui
