#include "ui/platform/command_guard.h"

// lib
#include "core/io_error.h"
#include "ui/platform/message_boxes.h"
// Std
#include <new>

namespace tarvis::ui {

bool RunCommand(MessageBoxes& boxes, const std::function<void()>& command) {
    try {
        command();
        return true;
    } catch (const IoError& e) {
        boxes.ApplicationError(QString::fromStdString(e.Description()));
    } catch (const Refusal& r) {
        boxes.Error(QString::fromStdString(r.what()));
    } catch (const std::bad_alloc&) {
        boxes.ApplicationError(QStringLiteral("Out of memory."));
    } catch (const std::exception& e) {
        boxes.ApplicationError(QString::fromStdString(WithFullStop(e.what())));
    }
    return false;
}

}  // namespace tarvis::ui
