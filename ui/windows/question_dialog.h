#pragma once
// Qt
#include <QDialog>
#include <QPen>
#include <QString>
// Std
#include <cstdint>
#include <string>

class QCheckBox;
class QGroupBox;
class QLabel;
class QPainter;
class QPlainTextEdit;
class QPushButton;

namespace tarvis {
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
// Created once and shown modally by the cycle. The modal showing returns the
// code of the verdict button pressed (1..7), or 0 when the map is not to
// change: "Не вносить изменений", or the dialog closed in any other way.
class TForm2 : public QDialog {
    Q_OBJECT
public:
    TForm2(StudyFile& study, OpenDialogState& openDialog, FileDialogs& dialogs, MessageBoxes& boxes,
           ProgramLauncher& launcher, QWidget* parent = nullptr);
    ~TForm2() override;

    // The code sample of the range as opened and as it is on disk now, and
    // the reminder line under it (empty when there is nothing to remind of).
    void ShowSample(const std::string& codeSample, const std::string& reminder);

    // The external program's full path; empty until one is chosen.
    QString ExternalProgram;

    // Controls; client-area coordinates.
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
    QPlainTextEdit* Memo2 = nullptr;  // code sample, filled by ShowSample
    QWidget* PaintBox1 = nullptr;     // the ruler under Memo2
    QLabel* lb4 = nullptr;            // reminder line, filled by ShowSample

    // The colour buttons by verdict code.
    TColorButton* ColorButton(int code) const;

public:  // handlers
    void FormCreate();
    void FormActivate();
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

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void BuildControls();
    void SetVerdictAndClose(std::uint8_t code);
    void Launch();

    StudyFile& study_;
    OpenDialogState& openDialog_;
    FileDialogs& dialogs_;
    MessageBoxes& boxes_;
    ProgramLauncher& launcher_;

    QPen PaintBox1Pen;          // the ruler's canvas pen, set by FormCreate
    std::uint8_t verdict_ = 0;  // the code this showing returns
    bool suppressAutoLaunch_ = false;
};

}  // namespace tarvis::ui
