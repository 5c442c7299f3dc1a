#pragma once
// lib
#include "session/session.h"
// Qt
#include <QDialog>
#include <QString>
// Std
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class QCheckBox;
class QGroupBox;
class QLabel;
class QPainter;
class QPlainTextEdit;
class QPushButton;

namespace tarvis::ui {

class FileDialogs;
class MessageBoxes;
class ProgramLauncher;
class ColorButton;

// The question asked after each corruption: run the changed file through the
// external program and say what it did with one of eight colour buttons.
// Created once and shown modally by the cycle. The modal showing returns the
// code of the verdict button pressed (1..7), or 0 when the map is not to
// change: "Не вносить изменений", or the dialog closed in any other way.
// What it answers is the cycle's to act on; of the session it changes only
// the external program's settings.
class QuestionDialog : public QDialog {
    Q_OBJECT
public:
    QuestionDialog(Session& session, FileDialogs& dialogs, MessageBoxes& boxes, ProgramLauncher& launcher,
                   QWidget* parent = nullptr);
    ~QuestionDialog() override;

    // Shows the question modally and returns the verdict: the cycle's way to ask.
    std::uint8_t ask(const VerdictQuestion& question);

    // The code sample of the range as opened and as it is on disk now, and
    // the reminder line under it (empty when there is nothing to remind of).
    void showSample(const std::string& sample, const std::string& reminder);

    // Controls; client-area coordinates.
    QGroupBox* verdictGroup = nullptr;
    ColorButton* keepMapButton = nullptr;
    ColorButton* distortedButton = nullptr;
    ColorButton* missingButton = nullptr;
    ColorButton* paralysedButton = nullptr;
    ColorButton* unsureButton = nullptr;
    ColorButton* extraColour1Button = nullptr;
    ColorButton* extraColour2Button = nullptr;
    ColorButton* extraColour3Button = nullptr;
    QLabel* studyFileCaption = nullptr;
    QLabel* studyFileLabel = nullptr;  // follows the session's study file
    QLabel* programCaption = nullptr;
    QLabel* programLabel = nullptr;
    QPushButton* chooseProgramButton = nullptr;
    QPushButton* launchButton = nullptr;
    QCheckBox* autoLaunchCheck = nullptr;
    QLabel* sampleCaption = nullptr;
    QPlainTextEdit* codeSample = nullptr;  // code sample, filled by showSample
    QWidget* ruler = nullptr;              // the ruler under codeSample
    QLabel* reminderLabel = nullptr;       // reminder line, filled by showSample

    // The colour buttons by verdict code.
    ColorButton* verdictButton(int code) const;

public:  // handlers
    void setUpWindow();
    void launchOnActivation();
    void paintRuler(QPainter& canvas);
    void chooseProgram();
    void launchProgram();
    // A verdict button: 1..7 goes onto the map, 0 leaves it as it is.
    void chooseVerdict(std::uint8_t code);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void buildControls();
    void launch();
    void startProgram();
    // The session's news, shown: the label, the launch button and
    // "Автозапуск" follow the session's external program.
    void showStudyFile();
    void showProgram();
    // Changes the session's external program settings.
    void editProgram(const std::function<void(ExternalProgramSettings&)>& edit);

    Session& session_;
    FileDialogs& dialogs_;
    MessageBoxes& boxes_;
    ProgramLauncher& launcher_;

    std::array<ColorButton*, 8> verdictButtons_{};  // by code
    std::uint8_t verdict_ = 0;                      // the code this showing returns
    bool suppressAutoLaunch_ = false;
};

}  // namespace tarvis::ui
