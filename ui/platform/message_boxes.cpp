/*
 * Shows message boxes and a number prompt over the active window and turns the user's choice into
 * plain values. Show and ConfirmNoDefault both go through Ask and differ in which button a
 * confirmation starts on. Each prompt first puts the normal cursor up and blocks until the user
 * answers; the cursor object is declared before the dialog, so a busy cursor returns only after
 * the dialog is gone.
 */
#include "ui/platform/message_boxes.h"

// lib
#include "ui/platform/busy_cursor.h"
#include "ui/platform/display_text.h"

// Qt
#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

namespace tarvis::ui {

QString BoxCaption(BoxKind kind) {
    switch (kind) {
        case BoxKind::Warning:
            return QStringLiteral("Предупреждение");
        case BoxKind::Error:
            return QStringLiteral("Ошибка");
        case BoxKind::Information:
            return QStringLiteral("Информация");
        case BoxKind::Confirmation:
            return QStringLiteral("Подтверждение");
        case BoxKind::ApplicationError:
            return QStringLiteral("Тарвис");
    }
    // Reached only by a value outside the enumeration. The switch has no default, so a compiler
    // can warn when a new kind gets no caption.
    return {};
}

BoxAnswer QtMessageBoxes::Show(BoxKind kind, const QString& text) {
    return Ask(kind, text, true);
}

// The No button is preselected, so pressing Enter at once does not agree to the question.
BoxAnswer QtMessageBoxes::ConfirmNoDefault(const QString& text) {
    return Ask(BoxKind::Confirmation, text, false);
}

BoxAnswer QtMessageBoxes::Ask(BoxKind kind, const QString& text, bool yesDefault) {
    // A box that comes up during long work waits for the user, not for the work.
    const NormalCursor normal;
    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(BoxCaption(kind));
    box.setText(DisplayText(text));
    // Texts can hold file names or error messages, so markup characters in them must show as typed
    // and not be read as rich text.
    box.setTextFormat(Qt::PlainText);
    switch (kind) {
        case BoxKind::Warning:
            box.setIcon(QMessageBox::Warning);
            break;
        case BoxKind::Error:
        case BoxKind::ApplicationError:
            box.setIcon(QMessageBox::Critical);
            break;
        case BoxKind::Information:
            box.setIcon(QMessageBox::Information);
            break;
        case BoxKind::Confirmation:
            box.setIcon(QMessageBox::Question);
            break;
    }
    // These kinds have a single button, so the answer is Ok however the box was closed, and
    // yesDefault has no effect.
    if (kind != BoxKind::Confirmation) {
        box.addButton(QStringLiteral("ОК"), QMessageBox::AcceptRole);
        box.exec();
        return BoxAnswer::Ok;
    }
    QPushButton* yes = box.addButton(QStringLiteral("&Да"), QMessageBox::YesRole);
    QPushButton* no = box.addButton(QStringLiteral("&Нет"), QMessageBox::NoRole);
    QPushButton* cancel = box.addButton(QStringLiteral("Отмена"), QMessageBox::RejectRole);
    box.setDefaultButton(yesDefault ? yes : no);
    box.setEscapeButton(cancel);  // also what the close box answers
    box.exec();
    // Buttons are told apart by pointer, since they were added with custom captions. Anything
    // other than Yes or No, Escape included, counts as Cancel.
    if (box.clickedButton() == yes) return BoxAnswer::Yes;
    if (box.clickedButton() == no) return BoxAnswer::No;
    return BoxAnswer::Cancel;
}

// Returns nothing on cancel, so a caller can tell that apart from every number in the range.
std::optional<int> QtMessageBoxes::AskNumber(const QString& title, const QString& text, int value, int min,
                                             int max) {
    const NormalCursor normal;
    QInputDialog dialog(QApplication::activeWindow());
    dialog.setWindowTitle(title);
    dialog.setLabelText(DisplayText(text));
    dialog.setInputMode(QInputDialog::IntInput);
    // The range goes in before the value, so a starting value outside it is pulled to the nearest
    // end.
    dialog.setIntRange(min, max);
    dialog.setIntValue(value);
    dialog.setOkButtonText(QStringLiteral("ОК"));
    dialog.setCancelButtonText(QStringLiteral("Отмена"));
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.intValue();
}

}  // namespace tarvis::ui
