#include "ui/views/color_button.h"

// Qt
#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <qdrawutil.h>

namespace tarvis::ui {

ColorButton::ColorButton(QWidget* parent) : QPushButton(parent) {
    WatchFocusChanges();
}

ColorButton::ColorButton(const QString& caption, QWidget* parent) : QPushButton(caption, parent) {
    WatchFocusChanges();
}

void ColorButton::WatchFocusChanges() {
    // Whether this is the window's active button depends on where the focus is
    // anywhere in the window, not only on our own focus events.
    focusWatch_ = connect(qApp, &QApplication::focusChanged, this, [this] { UpdateIsFocused(); });
}

// The base destructors still move the focus; by then this is no button.
ColorButton::~ColorButton() {
    disconnect(focusWatch_);
}

QColor ColorButton::Color() const {
    if (colorSet_) return color_;
    const QWidget* p = parentWidget();
    return (p ? p : this)->palette().color(QPalette::Window);
}

void ColorButton::SetColor(const QColor& color) {
    if (colorSet_ && color == color_) return;
    color_ = color;
    colorSet_ = true;
    update();
}

void ColorButton::SetColor(std::uint32_t bgr) {
    SetColor(ColorFromBgr(bgr));
}

ButtonLook ColorButton::CurrentLook() const {
    return {isDown(), !isEnabled(), hasFocus()};
}

bool ColorButton::ComputeIsFocused() const {
    if (hasFocus()) return true;
    if (!isDefault()) return false;
    const QWidget* focus = QApplication::focusWidget();
    return !(focus && focus->window() == window() && qobject_cast<const QPushButton*>(focus));
}

void ColorButton::UpdateIsFocused() {
    const bool active = ComputeIsFocused();
    if (active == isFocused_) return;
    isFocused_ = active;
    repaint();
}

void ColorButton::focusInEvent(QFocusEvent* event) {
    QPushButton::focusInEvent(event);
    UpdateIsFocused();
}

void ColorButton::focusOutEvent(QFocusEvent* event) {
    QPushButton::focusOutEvent(event);
    UpdateIsFocused();
}

void ColorButton::changeEvent(QEvent* event) {
    QPushButton::changeEvent(event);
    if (event->type() == QEvent::EnabledChange || event->type() == QEvent::FontChange ||
        event->type() == QEvent::PaletteChange)
        update();
}

void ColorButton::mouseDoubleClickEvent(QMouseEvent* event) {
    // The second click of a quick pair arrives as a double click; treat it as
    // a press so that its release is a click of its own.
    if (event->button() == Qt::LeftButton) {
        mousePressEvent(event);
        return;
    }
    QPushButton::mouseDoubleClickEvent(event);
}

void ColorButton::paintEvent(QPaintEvent*) {
    // The default flag can change without any notification, so settle it here
    // too; repaint() inside paintEvent is not allowed, hence no UpdateIsFocused.
    isFocused_ = ComputeIsFocused();

    QPainter canvas(this);
    // Whatever DrawButton does to the painter, it is restored
    // before the painter ends, also when they throw.
    struct StateGuard {
        QPainter& p;
        explicit StateGuard(QPainter& painter) : p(painter) { p.save(); }
        ~StateGuard() { p.restore(); }
    } guard(canvas);
    canvas.setFont(font());
    DrawButton(canvas, rect(), CurrentLook());
}

void ColorButton::DrawButton(QPainter& canvas, QRect r, ButtonLook look) {
    const QRect r0 = r;
    const bool pressed = look.pressed;
    const bool disabled = look.disabled;
    const bool focused = look.focused;
    const QPalette& pal = palette();
    canvas.setRenderHint(QPainter::Antialiasing, false);
    canvas.setBrush(Qt::NoBrush);

    auto outline = [&canvas](const QRect& rect, const QColor& colour) {
        canvas.setPen(QPen(colour, 0));
        canvas.drawRect(rect.adjusted(0, 0, -1, -1));
    };

    if (isFocused_ || focused) {
        // Window frame colour: the scheme's window text colour.
        outline(r, pal.color(QPalette::WindowText));
        r.adjust(1, 1, -1, -1);
    }
    if (pressed) {
        canvas.fillRect(r, pal.color(QPalette::Button));
        outline(r, pal.color(QPalette::Dark));
        r.adjust(1, 1, -1, -1);
        r.translate(1, 1);
    } else {
        // A raised 2-pixel bevel, so the button stands out of the window like
        // every push button; disabled draws it from the inactive colour group.
        QPalette framePal = pal;
        framePal.setCurrentColorGroup(disabled ? QPalette::Disabled : QPalette::Active);
        qDrawWinButton(&canvas, r, framePal, false, nullptr);
        r.adjust(2, 2, -2, -2);
    }

    canvas.fillRect(r, Color());

    // Centred with integer halves, so an odd pixel left over goes right and
    // down on every button alike; the disabled caption takes the same halves
    // from the button's corner.
    const QFontMetrics fm(font());
    const QSize textSize(fm.horizontalAdvance(text()), fm.height());
    const QPoint centred(r.left() + (r.width() - textSize.width()) / 2,
                         r.top() + (r.height() - textSize.height()) / 2);
    const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine | Qt::TextDontClip;
    if (!disabled) {
        canvas.setPen(pal.color(QPalette::Active, QPalette::ButtonText));
        canvas.drawText(QRect(centred, textSize), flags | Qt::TextShowMnemonic, text());
    } else {
        // Embossed: a light copy one pixel down and right under a shadow copy.
        const QRect box(QPoint((r.width() - textSize.width()) / 2, (r.height() - textSize.height()) / 2),
                        textSize);
        canvas.setPen(pal.color(QPalette::Light));
        canvas.drawText(box.translated(1, 1), flags, text());
        canvas.setPen(pal.color(QPalette::Dark));
        canvas.drawText(box, flags, text());
    }

    if (isFocused_ && focused) {
        // Dotted: every other pixel along the rectangle 4 pixels inside.
        const QRect f = r0.adjusted(4, 4, -4, -4);
        canvas.setPen(QPen(pal.color(QPalette::ButtonText), 0));
        for (int x = f.left(); x <= f.right(); ++x) {
            if ((x + f.top()) % 2 == 0) canvas.drawPoint(x, f.top());
            if ((x + f.bottom()) % 2 == 0) canvas.drawPoint(x, f.bottom());
        }
        for (int y = f.top() + 1; y < f.bottom(); ++y) {
            if ((f.left() + y) % 2 == 0) canvas.drawPoint(f.left(), y);
            if ((f.right() + y) % 2 == 0) canvas.drawPoint(f.right(), y);
        }
    }
}

}  // namespace tarvis::ui
