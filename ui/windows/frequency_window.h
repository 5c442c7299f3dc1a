#pragma once
// Qt
#include <QDialog>
#include <QImage>
// Std
#include <cstdint>

class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPainter;
class QPushButton;

namespace tarvis {
class FrequencyAnalysis;
class StudyFile;
}  // namespace tarvis

namespace tarvis::ui {

class MessageBoxes;
class TEasyHex;
class TForm1;

// The byte frequency window: counts the byte values of a range of the file as
// it was opened and shows the statistics, a histogram of the 256 values and a
// readout of the value under the mouse. It never writes anything.
class TForm4 : public QDialog {
    Q_OBJECT
public:
    TForm4(FrequencyAnalysis& analysis, StudyFile& study, TForm1& form1, MessageBoxes& boxes,
           QWidget* parent = nullptr);
    ~TForm4() override;

    // Controls; client-area coordinates.
    QLabel* lb1 = nullptr;
    TEasyHex* ehRangeBegin = nullptr;
    QLabel* lb2 = nullptr;
    TEasyHex* ehRangeEnd = nullptr;
    QLabel* lb3 = nullptr;
    QPushButton* btnRangeAnalysis = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QLabel* lb4 = nullptr;  // statistics of the analysed range
    QGroupBox* GroupBox2 = nullptr;
    QLabel* lb5 = nullptr;  // readout of the value under the mouse
    QFrame* Panel1 = nullptr;
    QWidget* PaintBox1 = nullptr;  // the histogram
    QLineEdit* Edit1 = nullptr;    // first bytes of the range as opened

    // How many times FormActivate ran; lets callers see the activation rule at work.
    int ActivationCount() const { return activationCount_; }

public:  // handlers
    void btnRangeAnalysisClick();
    void ehRangeBeginKeyPress(QChar key);
    void ehRangeEndKeyPress(QChar key);
    void PaintBox1Paint(QPainter& canvas);
    void PaintBox1MouseMove(int x);
    void FormActivate();
    void FormCreate();
    void FormKeyDown(QKeyEvent* event);
    void FormPaint(QPainter& canvas);
    void FormResize();
    void FormClose();

    // The 256 bars, each in its colour; the brush is white afterwards.
    void DrawBars(QPainter& canvas);

    void done(int result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void BuildControls();
    void ComputeBarTops();
    void DrawBar(QPainter& canvas, int value);
    // What the paint box shows; drawn anew when it no longer fits the box.
    void RenderPicture();
    void ShowRangeLabels();
    void RunFormCloseOnce();

    FrequencyAnalysis& analysis_;
    StudyFile& study_;
    TForm1& form1_;
    MessageBoxes& boxes_;

    // The paint box keeps its picture between paints, so the readout can
    // redraw bars alone and an activation leaves the last histogram standing.
    QImage picture_;
    bool pictureValid_ = false;
    bool closedThisShowing_ = true;
    int activationCount_ = 0;
};

}  // namespace tarvis::ui
