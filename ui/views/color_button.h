#pragma once
// lib
#include "ui/views/widget_helpers.h"
// Qt
#include <QColor>
#include <QPushButton>
#include <QRect>
// Std
#include <cstdint>

namespace tarvis::ui {

// What one repaint of the button depends on.
struct ButtonLook {
    bool pressed = false;
    bool disabled = false;
    bool focused = false;
};

// A push button whose face is filled with a colour of the program's choice;
// it behaves as an ordinary push button, only its drawing is its own.
class ColorButton : public QPushButton {
    Q_OBJECT
public:
    explicit ColorButton(QWidget* parent = nullptr);
    ColorButton(const QString& caption, QWidget* parent = nullptr);
    ~ColorButton() override;

    // Until set, the face follows the parent's background.
    QColor Color() const;
    void SetColor(const QColor& color);
    void SetColor(std::uint32_t bgr);  // 0x00BBGGRR

    // The window's active button: it has the focus, or it is the window's
    // default button while no button has the focus.
    bool IsFocused() const { return isFocused_; }

    // What a repaint now would depend on.
    ButtonLook CurrentLook() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

    // Draws the whole button into rect (the widget's rectangle).
    virtual void DrawButton(QPainter& canvas, QRect rect, ButtonLook look);

private:
    bool ComputeIsFocused() const;
    void UpdateIsFocused();
    void WatchFocusChanges();
    QMetaObject::Connection focusWatch_;

    QColor color_;
    bool colorSet_ = false;
    bool isFocused_ = false;
};

}  // namespace tarvis::ui
