#pragma once
// lib
#include "ui/hex_value.h"
// Qt
#include <QLineEdit>
// Std
#include <cstdint>

class QTimer;

namespace tarvis::ui {

class MessageBoxes;
class SpinButton;

// Numeric field for byte indices, lengths and values, shown in hexadecimal or
// decimal. Hosts the toolkit-free HexValue model: filters typed characters,
// normalises the text after every change, steps digits with the arrow keys.
class TEasyHex : public QLineEdit {
    Q_OBJECT
public:
    explicit TEasyHex(MessageBoxes& boxes, QWidget* parent = nullptr);

    // Reading applies the lower limit and re-renders an emptied field.
    std::int32_t Value();
    void SetValue(std::int32_t v);
    std::int32_t ValueMax() const;
    void SetValueMax(std::int32_t v);
    std::int32_t ValueMin() const;
    void SetValueMin(std::int32_t v);
    bool IsSystemHex() const;
    void SetIsSystemHex(bool hex);

signals:
    // An accepted typed character (Enter arrives as '\r').
    void OnKeyPress(QChar ch);
    // After the text was normalised; never for an empty text.
    void OnChange();

    // Implementation (hex_value model hosting) is in spin_hex.cpp.
protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

    HexValue model_;
    MessageBoxes& boxes_;
    // ... further private state as the implementation needs
};

// TEasyHex with a spin button at its right edge; the arrows step by exactly 1.
class TSpinHex : public TEasyHex {
    Q_OBJECT
public:
    explicit TSpinHex(MessageBoxes& boxes, QWidget* parent = nullptr);

    virtual void UpClick();
    virtual void DownClick();

protected:
    void resizeEvent(QResizeEvent* event) override;
};

}  // namespace tarvis::ui
