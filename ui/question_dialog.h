#pragma once
// Qt
#include <QDialog>
#include <QPen>
#include <QString>
// Std
#include <cstdint>
#include <functional>
#include <utility>

class QCheckBox;
class QGroupBox;
class QLabel;
class QPainter;
class QPlainTextEdit;
class QPushButton;

namespace tarvis {
class SectionMap;
class StudyFile;
}  // namespace tarvis

namespace tarvis::ui {

class FileDialogs;
class MessageBoxes;
class ProgramLauncher;
class TColorButton;
struct OpenDialogState;

// The question asked after each corruption: run the changed file through the
// external program and say what it did with one of eight colour buttons.
// Created once and shown modally by the cycle; whatever closes it, the verdict
// is merged into the map before the modal showing returns.
class TForm2 : public QDialog {
    Q_OBJECT
public:
    // Reads the main window's range fields: first, then last.
    using RangeReader = std::function<std::pair<std::int32_t, std::int32_t>()>;

    TForm2(SectionMap& map, StudyFile& study, OpenDialogState& openDialog, FileDialogs& dialogs,
           MessageBoxes& boxes, ProgramLauncher& launcher, RangeReader readRange,
           QWidget* parent = nullptr);
    ~TForm2() override;

    // The external program's full path; empty until one is chosen.
    QString ExternalProgram;

    // Controls, named as the window was designed; client-area coordinates.
    QGroupBox* GroupBox1 = nullptr;
    TColorButton* ColorButton0 = nullptr;
    TColorButton* ColorButton1 = nullptr;
    TColorButton* ColorButton2 = nullptr;
    TColorButton* ColorButton3 = nullptr;
    TColorButton* ColorButton4 = nullptr;
    TColorButton* ColorButton5 = nullptr;
    TColorButton* ColorButton6 = nullptr;
    TColorButton* ColorButton7 = nullptr;
    QLabel* lb1 = nullptr;
    QLabel* lbFile = nullptr;  // set by the study file open
    QLabel* lb2 = nullptr;
    QLabel* lbEmul = nullptr;
    QPushButton* btnSelectionEmul = nullptr;
    QPushButton* btnEmul = nullptr;
    QCheckBox* cbAutoEmul = nullptr;
    QLabel* lb3 = nullptr;
    QPlainTextEdit* Memo2 = nullptr;  // code sample, filled by the cycle
    QWidget* PaintBox1 = nullptr;     // the ruler under Memo2
    QLabel* lb4 = nullptr;            // reminder line, filled by the cycle

    // The colour buttons by verdict code.
    TColorButton* ColorButton(int code) const;

    // How many times FormActivate ran; lets callers see the activation rule at work.
    int ActivationCount() const { return activationCount_; }

public:  // handlers
    void FormCreate();
    void FormActivate();
    void FormClose();
    void PaintBox1Paint(QPainter& canvas);
    void btnSelectionEmulClick();
    void btnEmulClick();
    void ColorButton0Click();
    void ColorButton1Click();
    void ColorButton2Click();
    void ColorButton3Click();
    void ColorButton4Click();
    void ColorButton5Click();
    void ColorButton6Click();
    void ColorButton7Click();

    void done(int result) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void BuildControls();
    void SetVerdictAndClose(std::uint8_t code);
    void Launch();
    void RunFormCloseOnce();

    SectionMap& map_;
    StudyFile& study_;
    OpenDialogState& openDialog_;
    FileDialogs& dialogs_;
    MessageBoxes& boxes_;
    ProgramLauncher& launcher_;
    RangeReader readRange_;

    QPen PaintBox1Pen;  // the ruler's canvas pen, set by FormCreate
    bool closedThisShowing_ = true;
    bool suppressAutoLaunch_ = false;
    int activationCount_ = 0;
};

}  // namespace tarvis::ui
