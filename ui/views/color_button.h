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

// Item states of one draw request, one bit each. The drawing reads
// odSelected, odDisabled and odFocused.
enum TOwnerDrawStateBit : std::uint16_t {
    odSelected = 1u << 0,
    odGrayed = 1u << 1,
    odDisabled = 1u << 2,
    odChecked = 1u << 3,
    odFocused = 1u << 4,
    odDefault = 1u << 5,
    odHotLight = 1u << 6,
    odInactive = 1u << 7,
    odNoAccel = 1u << 8,
    odNoFocusRect = 1u << 9,
    odReserved1 = 1u << 10,
    odReserved2 = 1u << 11,
    odComboBoxEdit = 1u << 12,
};
using TOwnerDrawState = std::uint16_t;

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

    // The state set this button would report for a repaint now.
    TOwnerDrawState CurrentDrawState() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

    // Draws the whole button into rect (the widget's rectangle).
    virtual void DrawButton(QPainter& canvas, QRect rect, TOwnerDrawState state);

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
