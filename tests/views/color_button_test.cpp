// lib
#include "ui/views/color_button.h"
// Qt
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
// Std
#include <memory>

using tarvis::ui::ColorButton;

namespace {

// The bytes run blue, green, red from the high end: FF, 80, 00. It must stay the same colour as
// kFace, since the button is set from this one and the pixels are compared with the other.
constexpr std::uint32_t kFaceBgr = 0x00FF8000;  // RGB 0, 128, 255: no palette role has it
const QColor kFace(0, 128, 255);
// The pixel probes derive from this size: kW / 3 is 59 and kH / 2 is 16. Changing it changes which
// dots of the focus rectangle the probes hit.
constexpr int kW = 177;
constexpr int kH = 33;

// Counts paint events, so that a test can tell that a change caused a repaint without looking at
// pixels. Image() adds to the count too, because grab() paints the widget.
class CountingButton : public ColorButton {
public:
    using ColorButton::ColorButton;
    int paints = 0;

protected:
    void paintEvent(QPaintEvent* e) override {
        ++paints;
        ColorButton::paintEvent(e);
    }
};

// A dialog holding the button under test, a second button and a line edit,
// shown and active so that focus is real.
struct Window {
    QDialog dialog;
    // The dialog is the parent of all three widgets and deletes them, so these are plain pointers.
    CountingButton* button;
    QPushButton* other;
    QLineEdit* edit;

    Window() {
        dialog.resize(400, 200);
        button = new CountingButton(QStringLiteral("Ab"), &dialog);
        button->setGeometry(10, 10, kW, kH);
        button->SetColor(kFaceBgr);
        // In a dialog an auto-default button can become the default one by itself, which would
        // draw the outline in states that must not have it. The tests call setDefault where they
        // want it.
        button->setAutoDefault(false);
        other = new QPushButton(QStringLiteral("x"), &dialog);
        other->setGeometry(10, 60, 80, 25);
        other->setAutoDefault(false);
        edit = new QLineEdit(&dialog);
        edit->setGeometry(10, 100, 80, 20);
        dialog.show();
        QApplication::setActiveWindow(&dialog);
    }
    // Paints the widget afresh into an image, so the result shows the current state without
    // waiting for a repaint on screen.
    QImage Image() const { return button->grab().toImage().convertToFormat(QImage::Format_RGB32); }
};

QRgb At(const QImage& img, int x, int y) {
    // The mask drops the alpha byte here and in Rgb(), so that the two compare by colour alone.
    return img.pixel(x, y) & 0xFFFFFFu;
}
QRgb Rgb(const QColor& c) {
    return c.rgb() & 0xFFFFFFu;
}

// Bounding box of the pixels of exactly the given colour inside the face.
QRect Box(const QImage& img, const QColor& colour) {
    // Starts as a null rectangle and grows by each matching pixel, so no match gives an empty box.
    // The 3 pixels left out at each edge are the outline and the 2-pixel bevel. The dotted ring 4
    // pixels in is not left out, so keep the focus off the button when searching for the
    // ButtonText colour.
    QRect box;
    for (int y = 3; y < img.height() - 3; ++y)
        for (int x = 3; x < img.width() - 3; ++x)
            if (At(img, x, y) == Rgb(colour)) box |= QRect(x, y, 1, 1);
    return box;
}

}  // namespace

class ColorButtonTest : public QObject {
    Q_OBJECT
private slots:
    void look_data();
    void look();
    void captionPlacement();
    void captionIgnoresFontColour();
    void repaintsOnChange_data();
    void repaintsOnChange();
    void doubleClickIsTwoClicks_data();
    void doubleClickIsTwoClicks();
};

enum class Look { Idle, Pressed, Focused, DefaultOtherFocused, DefaultButtonFocused, Disabled };
// Lets Look be stored in a QVariant, which the test data columns and QFETCH need.
Q_DECLARE_METATYPE(Look)

void ColorButtonTest::look_data() {
    QTest::addColumn<Look>("look");
    QTest::addColumn<bool>("outline");    // window-frame line along the edge
    QTest::addColumn<bool>("focusRect");  // dotted rectangle 4 pixels in
    QTest::newRow("idle") << Look::Idle << false << false;
    QTest::newRow("pressed") << Look::Pressed << false << false;
    QTest::newRow("focused") << Look::Focused << true << true;
    // A default button has the outline while a widget that is not a button has the focus; in the
    // next row another button has the focus and the outline is gone.
    QTest::newRow("default, edit focused") << Look::DefaultOtherFocused << true << false;
    QTest::newRow("default, other button focused") << Look::DefaultButtonFocused << false << false;
    QTest::newRow("disabled") << Look::Disabled << false << false;
}

void ColorButtonTest::look() {
    QFETCH(Look, look);
    QFETCH(bool, outline);
    QFETCH(bool, focusRect);
    Window w;
    // Focus counts in the active window, so the states below would not take effect before this.
    QVERIFY(QTest::qWaitForWindowActive(&w.dialog));
    switch (look) {
        case Look::Idle:
            w.edit->setFocus();
            break;
        case Look::Pressed:
            w.edit->setFocus();
            w.button->setDown(true);
            break;
        case Look::Focused:
            w.button->setFocus();
            break;
        case Look::DefaultOtherFocused:
            w.button->setDefault(true);
            w.edit->setFocus();
            break;
        case Look::DefaultButtonFocused:
            w.button->setDefault(true);
            w.other->setFocus();
            break;
        case Look::Disabled:
            w.edit->setFocus();
            w.button->setEnabled(false);
            break;
    }
    QApplication::processEvents();
    // IsFocused() follows the outline and not the keyboard focus: it is true for the default
    // button while the edit has the focus.
    QCOMPARE(w.button->IsFocused(), outline);

    const QImage img = w.Image();
    const QPalette pal = w.button->palette();
    // The outline takes the outermost pixel and pushes the bevel in by one: the light line is at x
    // = 0 without it and at x = 1 with it.
    const int i = outline ? 1 : 0;  // where the frame starts
    if (outline) {
        QCOMPARE(At(img, 0, 0), Rgb(pal.color(QPalette::WindowText)));
        QCOMPARE(At(img, kW - 1, kH / 2), Rgb(pal.color(QPalette::WindowText)));
    }
    if (look == Look::Pressed) {
        // Shadow outline, a button-face line inside it at top and left, and the
        // face shifted so that it covers the outline's right and bottom.
        QCOMPARE(At(img, 0, kH / 2), Rgb(pal.color(QPalette::Dark)));
        QCOMPARE(At(img, kW / 3, 0), Rgb(pal.color(QPalette::Dark)));
        QCOMPARE(At(img, 1, kH / 2), Rgb(pal.color(QPalette::Button)));
        QCOMPARE(At(img, kW / 3, 1), Rgb(pal.color(QPalette::Button)));
        // The face begins at x = 2 and runs to the last column, 176, and the last row, 32. There
        // is no raised bevel in this state, hence the return before the checks below.
        QCOMPARE(At(img, 2, kH / 2), Rgb(kFace));
        QCOMPARE(At(img, kW - 1, kH / 2), Rgb(kFace));
        QCOMPARE(At(img, kW / 3, kH - 1), Rgb(kFace));
        return;
    }
    const QPalette::ColorGroup g = look == Look::Disabled ? QPalette::Disabled : QPalette::Active;
    // The 2-pixel raised bevel: light and button face at top left, shadow and
    // dark at bottom right.
    QCOMPARE(At(img, i, kH / 2), Rgb(pal.color(g, QPalette::Light)));
    // Without the outline the columns are light 0, button 1, face from 2 to 174, dark 175, shadow
    // 176. With it they all move one pixel inwards.
    QCOMPARE(At(img, i + 1, kH / 2), Rgb(pal.color(g, QPalette::Button)));
    QCOMPARE(At(img, kW - 1 - i, kH / 2), Rgb(pal.color(g, QPalette::Shadow)));
    QCOMPARE(At(img, kW - 2 - i, kH / 2), Rgb(pal.color(g, QPalette::Dark)));
    QCOMPARE(At(img, i + 2, kH / 2), Rgb(kFace));
    QCOMPARE(At(img, kW - 3 - i, kH / 2), Rgb(kFace));
    // The dotted focus rectangle: every other pixel of the ring 4 pixels in.
    const QColor dot = focusRect ? pal.color(QPalette::ButtonText) : kFace;
    // A ring pixel is a dot when x + y is even: (4,4) and (4,6) are dots and (5,4) is face. The
    // far corner (172,28) adds up to 200, a dot; (59,4) adds up to 63, face. Without the focus
    // they must all be face.
    QCOMPARE(At(img, 4, 4), Rgb(dot));
    QCOMPARE(At(img, 5, 4), Rgb(kFace));
    QCOMPARE(At(img, 4, 6), Rgb(dot));
    QCOMPARE(At(img, kW - 5, kH - 5), Rgb(dot));
    QCOMPARE(At(img, kW / 3, 4), Rgb((kW / 3 + 4) % 2 == 0 ? dot : kFace));
}

// A pressed caption moves 1 pixel right and down; a disabled one sits 2 pixels
// up and left of the centred place (3 when it is the active button too).
void ColorButtonTest::captionPlacement() {
    Window w;
    QVERIFY(QTest::qWaitForWindowActive(&w.dialog));
    QFont sharp = w.button->font();  // exact text pixels make exact boxes
    sharp.setStyleStrategy(QFont::NoAntialias);
    w.button->setFont(sharp);
    // With the focus on the button the dotted ring would have the text's colour and Box would
    // measure it along with the caption.
    w.edit->setFocus();
    QApplication::processEvents();
    const QColor text = w.button->palette().color(QPalette::ButtonText);
    const QRect idle = Box(w.Image(), text);
    // Two empty boxes could compare as equal, so the caption must first be found at all.
    QVERIFY(!idle.isEmpty());

    w.button->setDown(true);
    QCOMPARE(Box(w.Image(), text), idle.translated(1, 1));
    w.button->setDown(false);

    w.button->setEnabled(false);
    // Read after disabling, so this is the Dark colour of the disabled group, in which the caption
    // is now looked for.
    const QColor shadow = w.button->palette().color(QPalette::Dark);
    QCOMPARE(Box(w.Image(), shadow).topLeft(), idle.topLeft() - QPoint(2, 2));
    w.button->setDefault(true);
    QApplication::processEvents();
    // The default mark counts even on a disabled button. It brings the outline, and with it the
    // third pixel of the shift.
    QVERIFY(w.button->IsFocused());
    QCOMPARE(Box(w.Image(), shadow).topLeft(), idle.topLeft() - QPoint(3, 3));
}

void ColorButtonTest::captionIgnoresFontColour() {
    Window w;
    QPalette pal = w.button->palette();
    const QColor buttonText(0, 0, 128);
    pal.setColor(QPalette::ButtonText, buttonText);
    // Everything else the caption might be drawn with is red, and so is the foreground role set
    // below; the dark blue of ButtonText is the one right answer.
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::BrightText})
        pal.setColor(role, Qt::red);
    w.button->setPalette(pal);
    w.button->setForegroundRole(QPalette::WindowText);
    w.edit->setFocus();
    const QImage img = w.Image();
    QVERIFY(!Box(img, buttonText).isEmpty());
    int reddish = 0;
    // The face and ButtonText both have a red part of 0, and so has any blend of them at the edges
    // of the letters. A red part above 64 inside the bevel therefore comes from one of the red
    // roles.
    for (int y = 2; y < kH - 2; ++y)
        for (int x = 2; x < kW - 2; ++x) reddish += img.pixelColor(x, y).red() > 64;
    QCOMPARE(reddish, 0);
}

void ColorButtonTest::repaintsOnChange_data() {
    QTest::addColumn<int>("change");
    QTest::newRow("colour") << 0;
    QTest::newRow("font") << 1;
    QTest::newRow("enabled") << 2;
}

void ColorButtonTest::repaintsOnChange() {
    QFETCH(int, change);
    Window w;
    QVERIFY(QTest::qWaitForWindowExposed(&w.dialog));
    QTRY_VERIFY(w.button->paints > 0);
    // Lets paints still pending from showing the window finish, so that they are not taken for the
    // result of the change.
    QTest::qWait(20);
    const int before = w.button->paints;
    QFont bigger = w.button->font();
    bigger.setPixelSize(20);
    switch (change) {
        case 0:
            // Red is the low byte, so 0x000000FF has to come back from Color() as (255, 0, 0).
            w.button->SetColor(0x000000FFu);
            break;
        case 1:
            w.button->setFont(bigger);
            break;
        case 2:
            w.button->setEnabled(false);
            break;
    }
    // A repaint is delivered later by the event loop, so this waits for the count to rise.
    QTRY_VERIFY(w.button->paints > before);
    if (change == 0) QCOMPARE(w.button->Color(), QColor(255, 0, 0));
}

void ColorButtonTest::doubleClickIsTwoClicks_data() {
    QTest::addColumn<bool>("withSecondPress");
    // Qt's own double click brings a second press; a platform may report the
    // second click as a double click event alone.
    QTest::newRow("press, release, press, double click, release") << true;
    QTest::newRow("press, release, double click, release") << false;
}

void ColorButtonTest::doubleClickIsTwoClicks() {
    QFETCH(bool, withSecondPress);
    Window w;
    QVERIFY(QTest::qWaitForWindowActive(&w.dialog));
    QSignalSpy clicks(w.button, &QPushButton::clicked);
    if (withSecondPress) {
        // Through the window system layer, which makes the double click itself.
        QTest::mouseDClick(w.dialog.windowHandle(), Qt::LeftButton, {},
                           w.button->mapTo(&w.dialog, QPoint(20, 15)));
    } else {
        const QPointF at(20, 15);
        const QPointF global = w.button->mapToGlobal(at);
        // sendEvent delivers directly to the button and skips the window system layer, so no extra
        // press is added. The buttons argument is the state after the event, hence NoButton for a
        // release.
        auto send = [&](QEvent::Type type, Qt::MouseButtons buttons) {
            QMouseEvent e(type, at, global, Qt::LeftButton, buttons, Qt::NoModifier);
            QApplication::sendEvent(w.button, &e);
        };
        send(QEvent::MouseButtonPress, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, Qt::NoButton);
        send(QEvent::MouseButtonDblClick, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, Qt::NoButton);
    }
    // Two clicks in both rows: the double click event has to act as a press, so that the release
    // after it completes the second click.
    QCOMPARE(clicks.count(), 2);
}

QTEST_MAIN(ColorButtonTest)
#include "color_button_test.moc"
