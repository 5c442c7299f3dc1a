// lib
#include "ui/platform/window_placement.h"
// Qt
#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWidget>
// Std
#include <memory>

using tarvis::ui::FitInside;

class WindowPlacementTest : public QObject {
    Q_OBJECT

private slots:
    void fitInside_data() {
        QTest::addColumn<QRect>("area");
        QTest::addColumn<QPoint>("design");
        QTest::addColumn<QSize>("frame");
        QTest::addColumn<QPoint>("placed");
        // 1280 x 1024 beside a 100-pixel panel on the left and below a 50-pixel one on top.
        const QRect panels(100, 50, 1280, 1024);
        // The area ends at x 1380 and y 1074, that is 100 + 1280 and 50 + 1024. A frame is pulled
        // back to end there, then pushed to start no earlier than 100 and 50. In the next row 726
        // + 654 = 1380 still fits, while 727 is one too far.
        QTest::newRow("fits") << panels << QPoint(304, 73) << QSize(654, 671) << QPoint(304, 73);
        QTest::newRow("touches the right and bottom edges")
            << panels << QPoint(726, 403) << QSize(654, 671) << QPoint(726, 403);
        QTest::newRow("off the right edge by one")
            << panels << QPoint(727, 60) << QSize(654, 671) << QPoint(726, 60);
        QTest::newRow("off the bottom edge")
            << panels << QPoint(200, 900) << QSize(585, 438) << QPoint(200, 636);
        QTest::newRow("left of the area") << panels << QPoint(0, 60) << QSize(200, 100) << QPoint(100, 60);
        QTest::newRow("under the top panel")
            << panels << QPoint(300, 23) << QSize(200, 100) << QPoint(300, 50);
        QTest::newRow("off both far edges")
            << panels << QPoint(5000, 5000) << QSize(200, 100) << QPoint(1180, 974);
        // The far edges alone would give x 1380 - 2000 = -620, so the near edges must win and the
        // result is the area's corner.
        QTest::newRow("larger than the area keeps its title bar in reach")
            << panels << QPoint(304, 23) << QSize(2000, 1500) << QPoint(100, 50);
        // 1280 x 1024 pixels at a scale factor of 1.5: 853 x 682 logical pixels.
        QTest::newRow("main window on a scaled screen")
            << QRect(0, 0, 853, 682) << QPoint(304, 23) << QSize(654, 671) << QPoint(199, 11);
        // Only x has to move: 853 - 587 = 266, while 100 + 438 = 538 is within 682.
        QTest::newRow("question dialog on a scaled screen")
            << QRect(0, 0, 853, 682) << QPoint(310, 100) << QSize(587, 438) << QPoint(266, 100);
    }
    void fitInside() {
        QFETCH(QRect, area);
        QFETCH(QPoint, design);
        QFETCH(QSize, frame);
        QTEST(FitInside(design, frame, area), "placed");
    }

    // The toolkit turns logical places into the window system's pixels about
    // the screen's top-left corner, rounding to the nearest pixel, and gives
    // a screen's available area in rounded logical pixels. Over many screen
    // sizes, with a panel and without, the frame (a window of the main
    // window's size with the frame of a common window manager) lands inside
    // the real area, at its design place where it fits there with room to
    // spare, and against the far edge where it does not.
    void scaledPlaceKeepsFrameInside_data() {
        QTest::addColumn<double>("factor");
        QTest::addColumn<QPoint>("origin");
        for (const double f : {1.0, 1.25, 1.5, 1.75, 2.0})
            for (const QPoint origin : {QPoint(0, 0), QPoint(1920, 0), QPoint(-1366, 200)})
                QTest::addRow("%g at %d, %d", f, origin.x(), origin.y()) << f << origin;
    }
    void scaledPlaceKeepsFrameInside() {
        QFETCH(double, factor);
        QFETCH(QPoint, origin);
        const auto native = [&](int logical, int from) { return from + qRound((logical - from) * factor); };
        const QSize client(qRound(646 * factor), qRound(643 * factor));
        const QMargins extents(1, 20, 1, 5);
        const QPoint design = origin + QPoint(304, 23);
        const QPoint frameAt(native(design.x(), origin.x()), native(design.y(), origin.y()));
        // One axis of the frame against the real area: where it fits, inside
        // it, at the design place with room to spare, no farther than the
        // rounding from the far edge without; where it does not, at the near edge.
        const auto axisHolds = [&](int first, int length, int areaFirst, int areaLength, int designFirst) {
            if (length > areaLength) return first >= areaFirst && first <= areaFirst + factor + 1;
            const int last = first + length - 1, areaLast = areaFirst + areaLength - 1;
            if (first < areaFirst || last > areaLast) return false;
            const int spare = areaLast + 1 - (designFirst + length);
            if (designFirst >= areaFirst && spare > 2 * factor + 1 && qAbs(first - designFirst) > 1)
                return false;
            return spare >= 0 || areaLast - last <= 2 * factor + 1;
        };
        for (int width = 900; width <= 1700; width += 7) {
            for (int height = 700; height <= 1300; height += 11) {
                for (const QPoint panel : {QPoint(0, 0), QPoint(37, 25)}) {
                    // The real area, and the toolkit's rounded figures for it.
                    const QRect real(origin + panel, QSize(width, height) - QSize(panel.x(), panel.y()));
                    const QRect logical(
                        origin + QPoint(qRound(panel.x() / factor), qRound(panel.y() / factor)),
                        QSize(qRound(real.width() / factor), qRound(real.height() / factor)));
                    const QPoint p =
                        tarvis::ui::ScaledClientPlace(frameAt, client, extents, logical, factor, origin);
                    const QRect frame =
                        QRect(QPoint(native(p.x(), origin.x()), native(p.y(), origin.y())), client)
                            .marginsAdded(extents);
                    const QString where = QStringLiteral("area %1, %2 %3 x %4: frame %5, %6 .. %7, %8")
                                              .arg(real.x())
                                              .arg(real.y())
                                              .arg(real.width())
                                              .arg(real.height())
                                              .arg(frame.left())
                                              .arg(frame.top())
                                              .arg(frame.right() + 1)
                                              .arg(frame.bottom() + 1);
                    QVERIFY2(axisHolds(frame.left(), frame.width(), real.left(), real.width(), frameAt.x()),
                             qPrintable(where));
                    QVERIFY2(axisHolds(frame.top(), frame.height(), real.top(), real.height(), frameAt.y()),
                             qPrintable(where));
                }
            }
        }
    }

    void windowIsMovedInsideItsScreen_data() {
        QTest::addColumn<QPoint>("offset");  // from the available area's bottom-right corner
        QTest::addColumn<bool>("moves");
        // The window is 300 x 200, so this offset leaves 100 pixels spare each way for the frame.
        // An offset of -100 puts it 200 pixels over the right edge, and -20 puts it 180 over the
        // bottom.
        QTest::newRow("inside") << QPoint(-400, -300) << false;
        QTest::newRow("over the right edge") << QPoint(-100, -300) << true;
        QTest::newRow("over the bottom edge") << QPoint(-400, -20) << true;
    }
    void windowIsMovedInsideItsScreen() {
        QFETCH(QPoint, offset);
        QFETCH(bool, moves);
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        // QRect::bottomRight() is the last pixel inside the area, so one is added each way to get
        // the true corner. An area of 800 x 600 at 0,0 gives 799,599 and then 800,600.
        const QPoint design = area.bottomRight() + QPoint(1, 1) + offset;
        auto window = std::make_unique<QWidget>();
        window->resize(300, 200);
        tarvis::ui::PlaceAtDesignPosition(window.get(), design);
        // The design position stays untouched until the window is shown; the size of the frame is
        // settled only then.
        QCOMPARE(window->pos(), design);  // before it is shown
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QVERIFY(area.contains(window->frameGeometry()));
        QCOMPARE(window->pos() != design, moves);

        // Shown again after the user put it partly off the screen: back inside.
        window->hide();
        // Leaves 11 pixel columns on the screen, so showing the window again has to correct the
        // position a second time.
        window->move(area.right() - 10, area.top());
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QVERIFY(area.contains(window->frameGeometry()));
    }

    // A modal window that the window manager minimises comes back; the main
    // window, not modal, may be minimised.
    void minimisedWindowComesBack_data() {
        QTest::addColumn<bool>("modal");
        QTest::addColumn<bool>("comesBack");
        QTest::newRow("modal window") << true << true;
        QTest::newRow("window that is not modal") << false << false;
    }
    void minimisedWindowComesBack() {
        QFETCH(bool, modal);
        QWidget owner;
        owner.show();
        QVERIFY(QTest::qWaitForWindowExposed(&owner));
        tarvis::ui::KeepModalWindowsInReach(&owner);
        QDialog window(&owner);
        window.setModal(modal);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.setWindowState(Qt::WindowMinimized);
        QFETCH(bool, comesBack);
        if (comesBack) {
            QTRY_VERIFY(!window.isMinimized());
        } else {
            // The come-back is queued: once the queue is empty, it would have run.
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
            QVERIFY(window.isMinimized());
        }
        QVERIFY(window.isVisible());
    }

    // Without a window manager nothing else gives the keyboard back.
    void ownerGetsKeyboardBack() {
        QWidget owner;
        tarvis::ui::KeepModalWindowsInReach(&owner);
        owner.show();
        QVERIFY(QTest::qWaitForWindowActive(&owner));
        QDialog box(&owner);
        bool boxWasActive = false;
        // Fires inside the loop of exec(). The box is accepted whether or not it became active, so
        // the test cannot hang there.
        QTimer::singleShot(0, &box, [&] {
            boxWasActive = QTest::qWaitForWindowActive(&box);
            box.accept();
        });
        box.exec();
        // Without this the last check could pass merely because the owner had never lost the
        // keyboard.
        QVERIFY(boxWasActive);
        // Activation arrives as a later event, so the comparison is retried until it holds or
        // times out.
        QTRY_COMPARE(QApplication::activeWindow(), &owner);
    }
};

QTEST_MAIN(WindowPlacementTest)
#include "window_placement_test.moc"
