#pragma once
// Std
#include <functional>

namespace tarvis::ui {

class MessageBoxes;

// Runs one user command. An I/O error ends it and is shown in the
// application's error box; nothing may escape into the Qt event loop.
// Returns false when the command ended with an error.
bool RunCommand(MessageBoxes& boxes, const std::function<void()>& command);

}  // namespace tarvis::ui
