#pragma once
// Qt
#include <QString>
// Std
#include <optional>

class QWidget;

namespace tarvis::ui {

enum class BoxKind { Warning, Error, Information, Confirmation, ApplicationError };
enum class BoxAnswer { Ok, Yes, No, Cancel };

// "Предупреждение", "Ошибка", "Информация", "Подтверждение"; the application's error box
// carries the application title instead.
QString BoxCaption(BoxKind kind);

// The seam through which every window shows its modal message boxes, so that
// tests can answer them. Texts come as the system writes them: "\r" breaks lines.
class MessageBoxes {
public:
    virtual ~MessageBoxes() = default;

    // Confirmation offers Yes, No and Cancel (Yes default, Escape and the close
    // box answer Cancel); every other kind has one OK button.
    virtual BoxAnswer Show(BoxKind kind, const QString& text) = 0;

    void Warning(const QString& text) { Show(BoxKind::Warning, text); }
    void Error(const QString& text) { Show(BoxKind::Error, text); }
    void Information(const QString& text) { Show(BoxKind::Information, text); }
    BoxAnswer Confirm(const QString& text) { return Show(BoxKind::Confirmation, text); }
    // A confirmation whose default is No, for a question where Enter must
    // not write over what might be the user's own work.
    virtual BoxAnswer ConfirmNoDefault(const QString& text) { return Show(BoxKind::Confirmation, text); }
    void ApplicationError(const QString& text) { Show(BoxKind::ApplicationError, text); }

    // Asks for a whole number in min .. max, offering value; nothing when
    // the user cancels.
    virtual std::optional<int> AskNumber(const QString& title, const QString& text, int value, int min,
                                         int max) = 0;
};

// QMessageBox over the application's active window.
class QtMessageBoxes : public MessageBoxes {
public:
    BoxAnswer Show(BoxKind kind, const QString& text) override;
    BoxAnswer ConfirmNoDefault(const QString& text) override;
    std::optional<int> AskNumber(const QString& title, const QString& text, int value, int min,
                                 int max) override;

private:
    BoxAnswer Ask(BoxKind kind, const QString& text, bool yesDefault);
};

}  // namespace tarvis::ui
