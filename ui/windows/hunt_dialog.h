#pragma once
// "Автоматический поиск…": where the hunt runs, how it splits and who judges
// each cycle. Reports what the user set, with its judge ready; it starts
// nothing itself.

// lib
#include "session/hunt.h"
// Qt
#include <QDialog>
#include <QString>
// Std
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSpinBox;

namespace tarvis {
class Session;
}  // namespace tarvis

namespace tarvis::ui {

class HexEdit;
class MessageBoxes;

// The judge by picture as the application supplies it: its own controls
// (the baseline, the area, the tolerances), shown under its choice.
struct PictureJudgeSeam {
    QWidget* setup = nullptr;  // taken into the dialog; may be null
    std::function<void(const QString& studyPath)> setTarget;
    // Why no picture can be taken here at all; empty when it can.
    std::function<QString()> unavailable;
    // Why the hunt cannot start with it yet (no baseline, say); empty when it can.
    std::function<QString()> notReady;
    std::function<std::unique_ptr<HuntJudge>()> makeJudge;
};

// What the dialog shows again the next time.
struct HuntDialogChoices {
    std::int32_t pieces = 16;
    std::int32_t smallest = 0x400;
    bool splitParalysed = false;
    bool byPicture = true;
    QString command;
    std::chrono::seconds timeLimit{60};
};

class HuntDialog : public QDialog {
    Q_OBJECT
public:
    HuntDialog(const HuntSettings& range, std::int32_t fileLength, bool showHex, const QString& studyPath,
               HuntDialogChoices& choices, PictureJudgeSeam picture, MessageBoxes& boxes,
               QWidget* parent = nullptr);
    ~HuntDialog() override;

    HuntSettings settings() const;
    // After an accepted dialog: the hunt with its judge.
    HuntStart take();

    HexEdit* firstField = nullptr;
    HexEdit* lastField = nullptr;
    QSpinBox* piecesField = nullptr;
    HexEdit* smallestField = nullptr;
    QCheckBox* paralysedCheck = nullptr;
    QRadioButton* pictureChoice = nullptr;
    QLabel* pictureUnavailableLabel = nullptr;
    QRadioButton* checkChoice = nullptr;
    QLineEdit* commandEdit = nullptr;
    QSpinBox* timeLimitField = nullptr;
    QDialogButtonBox* buttons = nullptr;

    void done(int result) override;

private:
    void showChoice();

    std::int32_t fileLength_;
    HuntDialogChoices& choices_;
    PictureJudgeSeam picture_;
    MessageBoxes& boxes_;
    std::unique_ptr<HuntJudge> judge_;
};

// The command "Автоматический поиск…": the dialog over parent for the open
// study file, starting from range; the hunt the user accepts, with its judge.
std::optional<HuntStart> AskHunt(const Session& session, const HuntSettings& range,
                                 HuntDialogChoices& choices, MessageBoxes& boxes, QWidget* parent,
                                 PictureJudgeSeam picture = {});

}  // namespace tarvis::ui
