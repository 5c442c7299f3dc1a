// lib
#include "ui/views/hex_edit.h"
#include "ui/platform/message_boxes.h"
// Qt
#include <QApplication>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QToolButton>
// Std
#include <algorithm>
#include <string>

namespace tarvis::ui {

namespace {

constexpr int kSpinWidth = 15;
constexpr int kSpinHeight = 17;
// The text stops this far before the right edge so it never runs under the arrows.
constexpr int kSpinTextMargin = 17;
constexpr int kThinBorder = 1;

QString FromU32(std::u32string_view s) {
    return QString::fromUcs4(s.data(), qsizetype(s.size()));
}

HexKey KeyOf(int key) {
    switch (key) {
        case Qt::Key_PageUp:
            return HexKey::PageUp;
        case Qt::Key_PageDown:
            return HexKey::PageDown;
        case Qt::Key_Up:
            return HexKey::Up;
        case Qt::Key_Down:
            return HexKey::Down;
        default:
            return HexKey::Other;
    }
}

}  // namespace

// Two stacked arrow buttons. They repeat while held (400 ms, then every
// 100 ms) and never take the focus themselves: a press hands it to the field.
class SpinButton : public QWidget {
public:
    explicit SpinButton(HexSpinBox* field) : QWidget(field) {
        setCursor(Qt::ArrowCursor);
        setFocusPolicy(Qt::NoFocus);
        up_ = MakeArrow(field, Qt::UpArrow, &HexSpinBox::StepUp);
        down_ = MakeArrow(field, Qt::DownArrow, &HexSpinBox::StepDown);
        resize(kSpinWidth, kSpinHeight);
    }

protected:
    void resizeEvent(QResizeEvent*) override {
        const int upHeight = height() / 2;
        up_->setGeometry(0, 0, width(), upHeight);
        down_->setGeometry(0, upHeight, width(), height() - upHeight);
    }

private:
    QToolButton* MakeArrow(HexSpinBox* field, Qt::ArrowType arrow, void (HexSpinBox::*click)()) {
        auto* b = new QToolButton(this);
        b->setArrowType(arrow);
        b->setFocusPolicy(Qt::NoFocus);
        b->setAutoRepeat(true);
        b->setAutoRepeatDelay(400);
        b->setAutoRepeatInterval(100);
        b->setObjectName(arrow == Qt::UpArrow ? QStringLiteral("up") : QStringLiteral("down"));
        connect(b, &QToolButton::pressed, field, [field] { field->setFocus(Qt::OtherFocusReason); });
        // Through the virtual, so a subclass's step is the one the arrows run.
        connect(b, &QToolButton::clicked, field, [field, click] { (field->*click)(); });
        return b;
    }

    QToolButton* up_;
    QToolButton* down_;
};

HexEdit::HexEdit(MessageBoxes& boxes, QWidget* parent) : QLineEdit(parent), boxes_(boxes) {
    model_.onBox = [this](HexBoxKind kind, std::u32string_view text) {
        const bool outer = ownBoxShown_;
        ownBoxShown_ = true;
        boxes_.Show(kind == HexBoxKind::Warning ? BoxKind::Warning : BoxKind::Error, FromU32(text));
        ownBoxShown_ = outer;
    };
    model_.onWrite = [this] { MirrorModel(); };
    model_.onChange = [this] { emit changed(); };
    MirrorModel();
    connect(this, &QLineEdit::textChanged, this, &HexEdit::TextChangedByControl);
}

std::int32_t HexEdit::Value() {
    SyncCaret();
    return model_.Value();
}

void HexEdit::SetValue(std::int32_t v) {
    SyncCaret();
    model_.SetValue(v);
}

void HexEdit::ShowValue(std::int32_t v) {
    if (Value() != v) SetValue(v);
}

std::int32_t HexEdit::ValueMax() const {
    return model_.ValueMax();
}

void HexEdit::SetValueMax(std::int32_t v) {
    SyncCaret();
    model_.SetValueMax(v);
}

std::int32_t HexEdit::ValueMin() const {
    return model_.ValueMin();
}

void HexEdit::SetValueMin(std::int32_t v) {
    SyncCaret();
    model_.SetValueMin(v);
}

bool HexEdit::ShowHex() const {
    return model_.ShowHex();
}

void HexEdit::SetShowHex(bool hex) {
    SyncCaret();
    model_.SetShowHex(hex);
}

void HexEdit::SyncCaret() {
    model_.SetCaret(hasSelectedText() ? selectionStart() : cursorPosition());
}

void HexEdit::TextChangedByControl(const QString& text) {
    if (mirroring_) return;
    model_.TextChanged(text.toStdU32String(), cursorPosition());
}

void HexEdit::MirrorModel() {
    const bool outer = mirroring_;
    mirroring_ = true;
    const QString text = FromU32(model_.Text());
    if (this->text() != text) setText(text);
    setCursorPosition(model_.Caret());
    mirroring_ = outer;
}

void HexEdit::keyPressEvent(QKeyEvent* event) {
    const HexKey key = KeyOf(event->key());
    if (key != HexKey::Other) {
        SyncCaret();
        if (model_.KeyDown(key)) {
            event->accept();
            return;
        }
    }

    // Keys that type nothing (arrows, Home, Delete...) are not characters.
    const std::u32string typed = event->text().toStdU32String();
    if (typed.empty() || event->key() == Qt::Key_Delete || typed.front() == 0x7F) {
        QLineEdit::keyPressEvent(event);
        return;
    }

    // Ctrl+letter is an editing command (copy, paste, undo...) that arrives as
    // its control code; the control matches the key itself, so pass it as is.
    const bool command = event->modifiers().testFlag(Qt::ControlModifier);
    std::u32string accepted;
    bool rejected = false;
    for (char32_t ch : typed) {
        if (command && ((ch >= U'a' && ch <= U'z') || (ch >= U'A' && ch <= U'Z'))) ch &= 0x1F;
        const auto folded = model_.FilterChar(ch);
        if (!folded) {
            rejected = true;
            continue;
        }
        emit keyTyped(QChar(char16_t(*folded)));
        accepted.push_back(*folded);
    }
    if (rejected) QApplication::beep();
    if (accepted.empty()) {
        event->accept();
        return;
    }
    if (command || accepted == typed) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    QKeyEvent folded(event->type(), event->key(), event->modifiers(), FromU32(accepted),
                     event->isAutoRepeat(), ushort(event->count()));
    QLineEdit::keyPressEvent(&folded);
    event->setAccepted(folded.isAccepted());
}

void HexEdit::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    const Qt::FocusReason reason = event->reason();
    const bool backFromOwnBox = returnFromOwnBox_;
    returnFromOwnBox_ = false;
    // A menu opened over the field (its context menu, the menu bar) never took
    // the focus away: its Paste goes in at the caret.
    if (reason == Qt::PopupFocusReason) return;
    // Back from the field's own correction box the caret stays where the
    // correction put it, in the middle of the user's typing.
    if (backFromOwnBox && reason == Qt::ActiveWindowFocusReason) return;
    // Every other arrival selects the whole text, so the next digit typed
    // replaces the index: by Tab, by a click, after a cycle or a message box,
    // back from another program.
    selectAll();
    selectOnPress_ = reason == Qt::MouseFocusReason;
}

void HexEdit::focusOutEvent(QFocusEvent* event) {
    selectOnPress_ = false;
    returnFromOwnBox_ = ownBoxShown_ && event->reason() == Qt::ActiveWindowFocusReason;
    QLineEdit::focusOutEvent(event);
}

void HexEdit::mousePressEvent(QMouseEvent* event) {
    const bool keepSelection = selectOnPress_ && event->button() == Qt::LeftButton;
    selectOnPress_ = false;
    if (keepSelection) {
        selectAll();
        event->accept();
        return;
    }
    QLineEdit::mousePressEvent(event);
}

HexSpinBox::HexSpinBox(MessageBoxes& boxes, QWidget* parent)
    : HexEdit(boxes, parent), spin_(new SpinButton(this)) {
    setTextMargins(0, 0, kSpinTextMargin, 0);
}

void HexSpinBox::StepUp() {
    SyncCaret();
    model_.StepUp();
}

void HexSpinBox::StepDown() {
    SyncCaret();
    model_.StepDown();
}

int HexSpinBox::MinimumHeight() const {
    const int h = QFontMetrics(font()).height();
    const int s = QFontMetrics(QApplication::font()).height();
    return h + std::min(h, s) / 4 + 4 * kThinBorder + 2;
}

QSize HexSpinBox::minimumSizeHint() const {
    QSize size = HexEdit::minimumSizeHint();
    size.setHeight(std::max(size.height(), MinimumHeight()));
    return size;
}

void HexSpinBox::resizeEvent(QResizeEvent* event) {
    HexEdit::resizeEvent(event);
    // Growing back raises another resize only once the field is visible;
    // while it is being shown the new size takes effect at once, so the
    // arrows are placed for whatever height the field has now.
    if (height() < MinimumHeight()) resize(width(), MinimumHeight());
    PlaceSpinButton();
}

void HexSpinBox::changeEvent(QEvent* event) {
    HexEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange && height() < MinimumHeight()) resize(width(), MinimumHeight());
}

// Inside the edit's frame with a one-pixel gap to its right and bottom lines,
// as a sunken 3-D edit places its button; Qt draws that frame inside the
// widget, so the frame width is added here.
void HexSpinBox::PlaceSpinButton() {
    QStyleOptionFrame option;
    initStyleOption(&option);
    const int frame = hasFrame() ? style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, this) : 0;
    const int w = spin_->width();
    spin_->setGeometry(width() - w - frame - 1, frame, w, std::max(height() - 2 * frame - 1, 0));
    setTextMargins(0, 0, kSpinTextMargin, 0);
}

}  // namespace tarvis::ui
