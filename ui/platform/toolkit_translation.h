#pragma once

namespace tarvis::ui {

// Gives the toolkit's own texts (the file dialogs and their overwrite
// question, the edit fields' context menus, standard buttons) in Russian for
// the rest of the run, from the toolkit's installed translations. Where they
// are not installed the toolkit keeps its English texts and nothing is said.
// Returns whether the translation was loaded. Needs the application object.
bool InstallToolkitTranslation();

}  // namespace tarvis::ui
