#include "session/settings_file.h"

// Qt
#include <QStandardPaths>

namespace tarvis {

QString SettingsFilePath() {
    // GenericConfigLocation follows XDG_CONFIG_HOME and falls back to ~/.config.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/tarvis/tarvis.conf");
}

}  // namespace tarvis
