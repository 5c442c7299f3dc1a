#pragma once
// Qt
#include <QString>

namespace tarvis {

// $XDG_CONFIG_HOME/tarvis/tarvis.conf (~/.config/tarvis/tarvis.conf), read
// and written with QSettings::IniFormat.
QString SettingsFilePath();

}  // namespace tarvis
