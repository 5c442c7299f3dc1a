#include "ui/views/widget_helpers.h"

// lib
#include "core/number_text.h"

// Qt
#include <QApplication>
#include <QFontMetricsF>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPlainTextEdit>
#include <QStyleOptionButton>
#include <QStyleOptionFocusRect>
#include <QStylePainter>

namespace tarvis::ui {

// The top byte is ignored: 0x000080FF gives red 255, green 128, blue 0.
QColor ColorFromBgr(std::uint32_t bgr) {
    return QColor(static_cast<int>(bgr & 0xFF), static_cast<int>((bgr >> 8) & 0xFF),
                  static_cast<int>((bgr >> 16) & 0xFF));
}

// Without a colour group, setColor() covers the active, inactive and disabled states alike, so a
// disabled widget keeps this colour.
void SetPaletteColor(QWidget* widget, QPalette::ColorRole role, const QColor& color) {
    QPalette pal = widget->palette();
    pal.setColor(role, color);
    widget->setPalette(pal);
}

QFont WindowFont() {
    QFont f(QStringLiteral("DejaVu Sans Condensed"));
    f.setStyleHint(QFont::SansSerif);
    f.setPixelSize(11);
    return f;
}

void InstallApplicationFont() {
    QApplication::setFont(WindowFont());
}

void SetCellWidth(QFont& font, int cellWidth) {
    // Fractional advances would let the columns drift away from the ruler ticks.
    const qreal advance = QFontMetricsF(font).horizontalAdvance(QLatin1Char('0'));
    // With a '0' 6.6 pixels wide and a cell of 7, each character gets 0.4 pixels more; a wider
    // glyph gets a negative spacing. Only '0' is measured, so the result suits faces of one width,
    // and the font's size must be set beforehand.
    if (advance > 0 && advance != cellWidth)
        font.setLetterSpacing(QFont::AbsoluteSpacing, cellWidth - advance);
}

QFont MonoFont(int pixelSize, int cellWidth, QFont::StyleStrategy strategy) {
    QFont f(QStringLiteral("DejaVu Sans Mono"));
    f.setStyleHint(QFont::Monospace, strategy);
    f.setFixedPitch(true);
    f.setPixelSize(pixelSize);
    f.setKerning(false);
    SetCellWidth(f, cellWidth);
    return f;
}

char DecimalSeparator() {
    const QString point = QLocale().decimalPoint();
    // A separator of several characters, or one outside ASCII, cannot be held in one plain char
    // and gives way to the point.
    return point.size() == 1 && point[0].unicode() < 0x80 ? static_cast<char>(point[0].unicode()) : '.';
}

void ShowIndexUnit(QLabel* label, bool hex, const QString& after) {
    label->setText(QString::fromUtf8(IndexUnit(hex).data(), 1) + after);
    label->resize(label->sizeHint().width() + 1, label->height());
}

QLabel* MakeLabel(QWidget* parent, const QString& text, int x, int y) {
    auto* label = new QLabel(text, parent);
    label->adjustSize();
    label->setGeometry(x, y, label->width() + 1, label->height());
    return label;
}

namespace {

// The viewport margins are the only way to move the text sideways without
// moving the frame; QPlainTextEdit keeps them protected.
class CodeMemo : public QPlainTextEdit {
public:
    CodeMemo(QWidget* parent, int viewportLeft) : QPlainTextEdit(parent) {
        setViewportMargins(viewportLeft, 0, 0, 0);
    }
};

}  // namespace

QPlainTextEdit* MakeCodeMemo(QWidget* parent, int textLeft, int textTop, const QColor& textColor) {
    // The document margin set below pads the left side too, so it is taken off here: for textLeft
    // 14 and textTop 3 the viewport moves by 11 and the margin adds the other 3.
    auto* memo = new CodeMemo(parent, textLeft - textTop);
    memo->setReadOnly(true);
    memo->setFrameShape(QFrame::NoFrame);
    memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    memo->setFont(MonoFont(11, 7));
    memo->document()->setDocumentMargin(textTop);
    QPalette pal = memo->palette();
    pal.setColor(QPalette::Base, parent->palette().color(QPalette::Window));
    pal.setColor(QPalette::Text, textColor);
    memo->setPalette(pal);
    return memo;
}

void PaintSampleTicks(QPainter& painter, QPoint first, int count, int longRows, int shortRows) {
    const QColor grey = ColorFromBgr(0x00808080);
    for (int k = 0; k < count; ++k)
        painter.fillRect(QRect(first.x() + 84 * k, first.y(), 1, k % 2 == 0 ? longRows : shortRows), grey);
}

void WrappingCheckBox::paintEvent(QPaintEvent*) {
    QStylePainter p(this);
    QStyleOptionButton opt;
    initStyleOption(&opt);
    const QString caption = opt.text;
    // With its text emptied, the option makes the style draw the indicator alone; the caption is
    // drawn by hand below, with word wrap.
    opt.text.clear();
    // The focus frame goes round the caption, not round the box alone.
    const bool focused = opt.state & QStyle::State_HasFocus;
    opt.state &= ~QStyle::State_HasFocus;
    p.drawControl(QStyle::CE_CheckBox, opt);
    const QRect textRect = style()->subElementRect(QStyle::SE_CheckBoxContents, &opt, this);
    const int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap;
    p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    p.drawText(textRect, flags, caption);
    if (focused) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = p.boundingRect(textRect, flags, caption);
        p.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
    }
}

bool WrappingCheckBox::hitButton(const QPoint& pos) const {
    // The whole widget counts as the button, so every wrapped line reacts to a click, and so does
    // the blank space beside the text.
    return rect().contains(pos);
}

}  // namespace tarvis::ui
