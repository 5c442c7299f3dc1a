#pragma once
// lib
#include "core/corruption.h"
#include "core/section_split.h"
#include "session/hunt.h"
#include "session/session.h"
// Qt
#include <QMainWindow>
#include <QProxyStyle>
// Std
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QAction;
class QCheckBox;
class QDialog;
class QFrame;
class QGroupBox;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QShortcut;

namespace tarvis {
class TerminationSignals;
}  // namespace tarvis

namespace tarvis::ui {

class CycleControls;
class FileDialogs;
class MessageBoxes;
class SectionMapViews;
class HexEdit;
class HexSpinBox;

// The main window: corruption settings, the cycle's command, the report and
// code sample, the two map views, and the menu that reaches everything else.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    MainWindow(Session& session, MessageBoxes& boxes, FileDialogs& dialogs, QWidget* parent = nullptr);
    ~MainWindow() override;

    // What the main window reaches without knowing: the question the cycle
    // asks, the two analyser windows of the menu and the program's settings.
    // The application links them; a command whose link is missing does nothing.
    struct Links {
        std::function<std::uint8_t(const VerdictQuestion&)> askVerdict;
        std::function<void()> showPatterns;
        std::function<void()> showFrequency;
        // "Внешняя программа…": the settings of the external program.
        std::function<void()> editProgram;
        // "Автоматический поиск…": the hunt the user sets up over the range
        // given, with its judge; nothing when cancelled.
        std::function<std::optional<HuntStart>(const HuntSettings& range)> askHunt;
    };
    void link(Links links) { links_ = std::move(links); }

    // Controls, box by box from the top left.
    QWidget* client = nullptr;  // the central widget; client-area coordinates
    QGroupBox* rangeGroup = nullptr;
    QLabel* rangeFromLabel = nullptr;
    HexEdit* rangeFirst = nullptr;
    QLabel* rangeFirstUnit = nullptr;
    HexEdit* rangeLast = nullptr;
    QLabel* rangeLastUnit = nullptr;
    QCheckBox* intervalCheck = nullptr;
    HexEdit* interval = nullptr;
    QLabel* intervalLabel = nullptr;
    QCheckBox* restoreCheck = nullptr;
    QFrame* advancePanel = nullptr;
    QPushButton* previousRangeButton = nullptr;
    QPushButton* nextRangeButton = nullptr;
    QLabel* advanceLengthLabel = nullptr;
    HexEdit* advanceLength = nullptr;
    QLabel* advanceLengthUnit = nullptr;
    QCheckBox* autoAdvanceCheck = nullptr;

    QGroupBox* filterGroup = nullptr;
    QRadioButton* rangeFilter = nullptr;
    HexSpinBox* filterLow = nullptr;
    QLabel* filterHighLabel = nullptr;
    HexSpinBox* filterHigh = nullptr;
    QRadioButton* allBytesFilter = nullptr;
    QRadioButton* singleValueFilter = nullptr;
    HexSpinBox* filterValue = nullptr;

    QGroupBox* ruleGroup = nullptr;
    QRadioButton* increaseRule = nullptr;
    QLabel* amountLabel = nullptr;
    HexSpinBox* amount = nullptr;
    QRadioButton* decreaseRule = nullptr;
    QRadioButton* constantRule = nullptr;
    HexSpinBox* constantValue = nullptr;
    QRadioButton* sequenceRule = nullptr;
    HexSpinBox* sequenceStart = nullptr;
    QLabel* sequenceEndLabel = nullptr;
    HexSpinBox* sequenceEnd = nullptr;
    QRadioButton* randomRule = nullptr;

    QPushButton* corruptButton = nullptr;
    QLabel* reportLabel = nullptr;
    QPlainTextEdit* codeSample = nullptr;
    SectionMapViews* mapViews = nullptr;

    QMenu* fileMenu = nullptr;
    QAction* openFileAction = nullptr;
    QAction* saveResultsAction = nullptr;
    QAction* loadResultsAction = nullptr;
    QAction* restoreFileAction = nullptr;
    QMenu* recentFilesMenu = nullptr;
    QAction* exitAction = nullptr;
    QMenu* analysersMenu = nullptr;
    QAction* patternsAction = nullptr;
    QAction* frequencyAction = nullptr;
    QMenu* huntMenu = nullptr;
    QAction* huntAction = nullptr;
    QMenu* otherMenu = nullptr;
    QAction* numberBaseAction = nullptr;
    QAction* hintsAction = nullptr;
    QAction* aboutAction = nullptr;
    QAction* undoMapAction = nullptr;
    QAction* redoMapAction = nullptr;
    QAction* externalProgramAction = nullptr;
    QAction* splitSectionAction = nullptr;
    // Shown over the cycle's button and report while a hunt runs.
    QWidget* huntPanel = nullptr;
    QLabel* huntLabel = nullptr;
    QProgressBar* huntProgress = nullptr;
    QPushButton* stopHuntButton = nullptr;
    QShortcut* stopHuntShortcut = nullptr;

    // At start: offers to undo what killed runs of the program left in their files.
    void recoverOrphans();
    // Before the program ends on a signal or with the desktop session: puts
    // back every range a cycle left corrupted and forgets its record, without
    // a question or a box; what cannot be put back stays for the next start.
    void restoreUnrestoredRanges();
    // A termination signal puts the ranges back and ends the event loops (a
    // cycle waiting in the question dialog finishes first); the desktop
    // session's end puts them back. The close question is for the user's own
    // close alone.
    void endInOrderOn(TerminationSignals& termination);

    // Commands; each runs inside RunCommand so an I/O error becomes the error box.
    void openFile();
    // The open command after its file dialog: opens fileName (a full path), or
    // shows why not.
    void openStudyPath(const QString& fileName);
    // An item of "Недавние файлы": opens the file as the open command does
    // after its dialog; a file gone since leaves the list.
    void openRecentFile(const QString& fileName);
    // Take the last change of the map back and bring it again (main_window_history.cpp).
    void undoMapChange();
    void redoMapChange();
    void restoreFile();
    void switchNumberBase();
    void switchHints();
    void showAbout();
    void openPatternWindow();
    void openFrequencyWindow();
    void showIntervalLabel();
    void exitProgram();
    void editExternalProgram();
    // Cuts the highlighted section into pieces: the range fields take the
    // first one, and the range buttons and the automatic advance walk the
    // pieces without leaving the section.
    void splitSection();
    // The automatic hunt (main_window_hunt.cpp): set up through the link, run
    // with the range fields' corruption rule, stopped by its button or Esc.
    void autoHunt();
    void startHunt(HuntStart start);
    void stopHunt();
    bool hunting() const { return hunt_ != nullptr; }
    // The section the range buttons stay inside; nothing when they roam the file.
    std::optional<IndexRange> pieceLimit();
    // The corrupt-and-classify cycle and the range buttons (main_window_cycle.cpp).
    void corruptRange();
    void nextRange();
    void previousRange();
    // The results file (main_window_results.cpp).
    void saveResults();
    void loadResults();

    // Click rule of both map views: first click selects, second copies the bounds.
    void selectSection(std::int32_t k, bool onBar);

    bool hintsOn() const { return hintsOn_; }

protected:
    void closeEvent(QCloseEvent* event) override;                // askBeforeClosing
    bool eventFilter(QObject* watched, QEvent* event) override;  // paintSampleTicks on client, hints

private:
    bool askBeforeClosing();
    void setUpHunt();
    // Holds back (or gives back) every command that writes the file or changes the map.
    void holdForHunt(bool hold);
    void showHuntProgress(const HuntProgress& progress);
    void endHunt(const HuntOutcome& outcome);
    void releaseHunt();
    // A close while a hunt runs stops it and closes once it has ended.
    bool holdCloseForHunt(QCloseEvent* event);
    // Runs a command that writes into the study file; when another program
    // changed the file, says so and offers to load it again.
    void RunWriteCommand(const std::function<void()>& command);
    // Rewrites the whole file under the busy cursor; its report for reportLabel.
    QString restoreWholeFile();
    void setUpWindow();
    void fitToHeight();
    void paintSampleTicks();
    void runCycle();
    void writeResults();
    void readResults();

    // The session's news, shown.
    void showOpenedFile();
    // codeSample <- code sample of the current section.
    void showCurrentSectionSample();
    // The open's first step: the question about a changed file; false on Cancel.
    bool settleChangedFile();
    // After an open: the map an earlier run kept for the file, if the user wants it.
    void offerKeptMap();
    void showRecentFiles();
    void showMapHistory();
    // A failed write of the kept map, told once.
    void reportKeptMapFailure();
    // Ctrl+Z, Ctrl+Shift+Z and Ctrl+Y reach the map's history from every
    // control of the window, the range fields' own text undo included.
    bool isMapHistoryKey(QObject* watched, QEvent* event) const;
    void showNumberBase();

    Session& session_;
    MessageBoxes& boxes_;
    FileDialogs& dialogs_;
    IndexRange currentRange();
    // Puts r into the range fields as a step of the walk through the pieces.
    void setWalkRange(IndexRange r);
    // "с 10 h по 1F h" in the number base of the moment.
    QString rangeText(IndexRange r) const;

    bool hintsOn_ = false;
    // The split section and the range the walk last put into the fields; any
    // other range in the fields, or an edit by hand, ends the walk.
    std::optional<IndexRange> pieceLimit_;
    IndexRange walkRange_;
    bool openedBefore_ = false;
    // The range fields and the three groups, tied to the session's range and settings.
    CycleControls* cycleControls_ = nullptr;
    Links links_;
    std::unique_ptr<HuntJudge> huntJudge_;
    std::unique_ptr<Hunt> hunt_;
    QList<QAction*> heldActions_;
    bool closeAfterHunt_ = false;
    bool exitAfterHunt_ = false;

    class TightCaptionStyle : public QProxyStyle {
    public:
        int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                        const QWidget* widget = nullptr) const override;
    };
    TightCaptionStyle buttonStyle_;
};

}  // namespace tarvis::ui
