#include "ui/platform/message_boxes.h"

// lib
#include "ui/platform/busy_cursor.h"
#include "ui/platform/display_text.h"

// Qt
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace tarvis::ui {

QString BoxCaption(BoxKind kind) {
    switch (kind) {
        case BoxKind::Warning:
            return QStringLiteral("Warning");
        case BoxKind::Error:
            return QStringLiteral("Error");
        case BoxKind::Information:
            return QStringLiteral("Information");
        case BoxKind::Confirmation:
            return QStringLiteral("Confirm");
        case BoxKind::ApplicationError:
            return QStringLiteral("Тарвис");
    }
    return {};
}

BoxAnswer QtMessageBoxes::Show(BoxKind kind, const QString& text) {
    return Ask(kind, text, true);
}

BoxAnswer QtMessageBoxes::ConfirmNoDefault(const QString& text) {
    return Ask(BoxKind::Confirmation, text, false);
}

BoxAnswer QtMessageBoxes::Ask(BoxKind kind, const QString& text, bool yesDefault) {
    // A box that comes up during long work waits for the user, not for the work.
    const NormalCursor normal;
    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(BoxCaption(kind));
    box.setText(DisplayText(text));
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
    if (kind != BoxKind::Confirmation) {
        box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
        box.exec();
        return BoxAnswer::Ok;
    }
    QPushButton* yes = box.addButton(QStringLiteral("&Yes"), QMessageBox::YesRole);
    QPushButton* no = box.addButton(QStringLiteral("&No"), QMessageBox::NoRole);
    QPushButton* cancel = box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    box.setDefaultButton(yesDefault ? yes : no);
    box.setEscapeButton(cancel);  // also what the close box answers
    box.exec();
    if (box.clickedButton() == yes) return BoxAnswer::Yes;
    if (box.clickedButton() == no) return BoxAnswer::No;
    return BoxAnswer::Cancel;
}

}  // namespace tarvis::ui
