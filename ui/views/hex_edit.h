#pragma once
// lib
#include "ui/views/hex_value.h"
// Qt
#include <QLineEdit>
// Std
#include <cstdint>

namespace tarvis::ui {

class MessageBoxes;
class SpinButton;

// Numeric field for byte indices, lengths and values, shown in hexadecimal or
// decimal. Hosts the toolkit-free HexValue model: filters typed characters,
// normalises the text after every change, steps digits with the arrow keys.
class HexEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit HexEdit(MessageBoxes& boxes, QWidget* parent = nullptr);

    // Reading applies the lower limit and re-renders an emptied field.
    std::int32_t Value();
    void SetValue(std::int32_t v);
    // SetValue unless the field holds v already: a value shown from elsewhere
    // then leaves the caret and the selection of a field being typed in.
    void ShowValue(std::int32_t v);
    std::int32_t ValueMax() const;
    void SetValueMax(std::int32_t v);
    std::int32_t ValueMin() const;
    void SetValueMin(std::int32_t v);
    bool ShowHex() const;
    void SetShowHex(bool hex);

signals:
    // An accepted typed character (Enter arrives as '\r').
    void keyTyped(QChar ch);
    // After the text was normalised; never for an empty text.
    void changed();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

    // Hands the control's caret (or selection start) to the model before an
    // operation that renders the text.
    void SyncCaret();

    HexValue model_;
    MessageBoxes& boxes_;

private:
    void TextChangedByControl(const QString& text);
    void MirrorModel();

    // True while the model's own write is being copied into the control, so
    // that write is not handled a second time.
    bool mirroring_ = false;
    // The focus came with a mouse press that QLineEdit would turn into a caret
    // placement, undoing the select-all.
    bool selectOnPress_ = false;
    // One of the field's own boxes is up, and it took the focus away.
    bool ownBoxShown_ = false;
    bool returnFromOwnBox_ = false;
};

// HexEdit with a spin button at its right edge; the arrows step by exactly 1.
class HexSpinBox : public HexEdit {
    Q_OBJECT
public:
    explicit HexSpinBox(MessageBoxes& boxes, QWidget* parent = nullptr);

    virtual void StepUp();
    virtual void StepDown();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    QSize minimumSizeHint() const override;

    // Font height plus a quarter of the smaller of it and the application
    // font's, plus four border lines and two pixels.
    int MinimumHeight() const;

private:
    void PlaceSpinButton();

    SpinButton* spin_;
};

}  // namespace tarvis::ui
