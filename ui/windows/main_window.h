#pragma once
// lib
#include "core/corruption.h"
#include "sectionmap/map_keeper.h"
#include "session/recent_files.h"
#include "ui/platform/file_dialogs.h"
// Qt
#include <QMainWindow>
#include <QProxyStyle>
// Std
#include <cstdint>
#include <optional>

class QAction;
class QCheckBox;
class QDialog;
class QFrame;
class QGroupBox;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;

namespace tarvis {
class SectionMap;
class StudyFile;
}  // namespace tarvis

namespace tarvis::ui {

class MessageBoxes;
class SectionMapViews;
class TEasyHex;
class TSpinHex;
class TForm2;
class TForm3;
class TForm4;

// The main window: corruption settings, the cycle's command, the report and
// code sample, the two map views, and the menu that reaches everything else.
class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    TForm1(StudyFile& study, SectionMap& map, MessageBoxes& boxes, FileDialogs& dialogs,
           QWidget* parent = nullptr);
    ~TForm1() override;

    // Windows created after this one; set once by the application.
    TForm2* Form2 = nullptr;
    TForm3* Form3 = nullptr;
    TForm4* Form4 = nullptr;

    // Shared state switched here and read by every view that prints an index.
    bool ShowHex = true;
    // Shared by the study file open, the results load and the program chooser.
    OpenDialogState OpenDialog1;
    SaveDialogState SaveDialog1;

    // Controls, box by box from the top left.
    QWidget* Client = nullptr;  // the central widget; client-area coordinates
    QGroupBox* GroupBox1 = nullptr;
    QLabel* lb1 = nullptr;
    TEasyHex* EasyHex11 = nullptr;
    QLabel* lbChange11 = nullptr;
    TEasyHex* EasyHex12 = nullptr;
    QLabel* lbChange12 = nullptr;
    QCheckBox* cbInterval = nullptr;
    TEasyHex* EasyHexInterval = nullptr;
    QLabel* lbInterval = nullptr;
    QCheckBox* cbRestore = nullptr;
    QFrame* Panel0 = nullptr;
    QPushButton* btnPrevious = nullptr;
    QPushButton* btnNext = nullptr;
    QLabel* lb2 = nullptr;
    TEasyHex* EasyHex14 = nullptr;
    QLabel* lbChange13 = nullptr;
    QCheckBox* cbAuto = nullptr;

    QGroupBox* GroupBox2 = nullptr;
    QRadioButton* rb21 = nullptr;
    TSpinHex* SpinHex21 = nullptr;
    QLabel* lb3 = nullptr;
    TSpinHex* SpinHex22 = nullptr;
    QRadioButton* rb22 = nullptr;
    QRadioButton* rb23 = nullptr;
    TSpinHex* SpinHex23 = nullptr;

    QGroupBox* GroupBox3 = nullptr;
    QRadioButton* rb31 = nullptr;
    QLabel* lb5 = nullptr;
    TSpinHex* SpinHex31 = nullptr;
    QRadioButton* rb32 = nullptr;
    QRadioButton* rb33 = nullptr;
    TSpinHex* SpinHex32 = nullptr;
    QRadioButton* rb34 = nullptr;
    TSpinHex* SpinHex33 = nullptr;
    QLabel* lb6 = nullptr;
    TSpinHex* SpinHex34 = nullptr;
    QRadioButton* rb35 = nullptr;

    QPushButton* btnCorrupt = nullptr;
    QLabel* lbReport = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    SectionMapViews* Views = nullptr;  // Panel1 with PaintBox1 and ScrollBar1, Panel2 with PaintBox2

    QMenu* nFile = nullptr;
    QAction* nFileIn = nullptr;
    QAction* nDiagramSave = nullptr;
    QAction* nDiagramLoad = nullptr;
    QAction* nRestore = nullptr;
    QMenu* nSub = nullptr;
    QAction* nBefore = nullptr;
    QAction* nSection = nullptr;
    QMenu* nTrifle = nullptr;
    QAction* nHexDec = nullptr;
    QAction* nHint = nullptr;
    QAction* nAbout = nullptr;
    // At the ends of the "Файл" and "Прочее" menus.
    QMenu* nRecent = nullptr;
    QAction* nMapUndo = nullptr;
    QAction* nMapRedo = nullptr;

    // At start: offers to undo what killed runs of the program left in their files.
    void RecoverOrphans();

    // Commands; each runs inside RunCommand so an I/O error becomes the error box.
    void nFileInClick();
    // The open command after its file dialog: opens fileName (a full path), or
    // shows why not.
    void OpenStudyPath(const QString& fileName);
    void nRestoreClick();
    void nHexDecClick();
    void nHintClick();
    void nAboutClick();
    void nBeforeClick();
    void nSectionClick();
    void EasyHexIntervalChange();
    // The corrupt-and-classify cycle and the range buttons (main_window_cycle.cpp).
    void btnCorruptClick();
    void btnNextClick();
    void btnPreviousClick();
    // The results file (main_window_results.cpp).
    void nDiagramSaveClick();
    void nDiagramLoadClick();
    // The undo history of the map and the recent files (main_window_history.cpp).
    void nMapUndoClick();
    void nMapRedoClick();
    void RecentFileClick(QString fileName);
    // Waits until the map kept on disk is the map shown.
    void FlushKeptMap() { keeper_.Flush(); }

    // Click rule of both map views: first click selects, second copies the bounds.
    void SelectSection(std::int32_t k, bool onBar);
    // Memo1 <- code sample of the current section.
    void ShowCurrentSectionSample();
    // The settings as the controls hold them now.
    CorruptionSettings ReadSettings();

    bool HintsOn() const { return hintsOn_; }

protected:
    void closeEvent(QCloseEvent* event) override;                // FormCloseQuery
    bool eventFilter(QObject* watched, QEvent* event) override;  // FormPaint on Client, hints

private:
    bool FormCloseQuery();
    // Rewrites the whole file under the busy cursor; its report for lbReport.
    QString RestoreReport();
    void FormCreate();
    void FormResize();
    void FormPaint();
    void RunCycle();
    void DoDiagramSave();
    void DoDiagramLoad();
    // Step 1 of every open: the question about a changed file; false on Cancel.
    bool SettleChangedFile();
    // Every change of the map passes here once it is made: the history step,
    // the copy kept on disk, the state of the undo items.
    void MapChanged(const TDiagram& before, std::int32_t currentBefore);
    // After an open: the map a previous run kept for the file, if the user wants it.
    void OfferKeptMap(std::optional<KeptMapOffer> offer);
    void AfterHistoryStep();
    void UpdateMapHistoryItems();
    void RebuildRecentMenu();
    // Ctrl+Z, Ctrl+Shift+Z and Ctrl+Y reach the map's history from every
    // control of the window, the range fields' own text undo included.
    bool IsMapHistoryKey(QObject* watched, QEvent* event) const;

    StudyFile& study_;
    SectionMap& map_;
    MessageBoxes& boxes_;
    FileDialogs& dialogs_;
    bool hintsOn_ = false;
    bool openedBefore_ = false;
    MapKeeper keeper_;
    RecentFiles recent_;

    class TightCaptionStyle : public QProxyStyle {
    public:
        int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                        const QWidget* widget = nullptr) const override;
    };
    TightCaptionStyle buttonStyle_;
};

}  // namespace tarvis::ui
