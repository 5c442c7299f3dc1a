#pragma once
// The setup of the hunt's judge by picture, for the hunt dialog to host: the
// baseline taken and shown, the area to compare dragged on it, the settling
// time, the window's time limit, the tolerance and the minimum of changed
// pixels.

// lib
#include "analysers/picture_compare.h"
#include "session/external_program.h"
#include "ui/platform/picture_judge.h"
// Qt
#include <QWidget>
// Std
#include <memory>

class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QSpinBox;

namespace tarvis::ui {

// The baseline picture scaled into the widget, what changes by itself tinted,
// the compared area framed. A drag with the mouse chooses the area; a click
// without a drag gives the whole picture back.
class PictureAreaView : public QWidget {
    Q_OBJECT
public:
    explicit PictureAreaView(QWidget* parent = nullptr);

    void SetBaseline(const PictureBaseline* baseline);  // null: nothing to show
    void SetArea(const PictureArea& area);
    const PictureArea& Area() const { return area_; }

    // Where the picture is drawn, and the pixel of it under a point of the
    // widget (the nearest one for a point beside it).
    QRect PictureRect() const;
    QPoint ToPicture(QPoint widgetPoint) const;

signals:
    void areaChanged(const tarvis::PictureArea& area);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    PictureArea DragArea(QPoint to) const;

    QImage image_;
    PictureArea area_;
    bool dragging_ = false;
    QPoint dragFrom_;
};

class PictureJudgeSetup : public QWidget {
    Q_OBJECT
public:
    // picturer is null where window pictures cannot be taken (see
    // MakeProgramPicturer): the widget says why, and never becomes ready.
    explicit PictureJudgeSetup(ProgramPicturer* picturer, QWidget* parent = nullptr);

    // The program and the file the baseline is taken of; a change of either
    // drops the baseline taken so far.
    void SetTarget(const ExternalProgramSettings& program, const QString& studyPath);

    // Why pictures cannot be taken in this session at all, for the dialog to
    // offer the check command instead; empty when they can.
    QString UnavailableReason() const { return unavailable_; }

    // True once a baseline is taken that may be compared over the chosen area.
    bool IsReady() const;
    // Why the hunt cannot start with this judge yet, in plain words; empty
    // once it is ready.
    QString NotReadyReason() const;
    PictureJudgeSettings Settings() const;
    // The judge for the hunt: null unless IsReady().
    std::unique_ptr<PictureJudge> MakeJudge() const;
    // The baseline as it stands, if one is taken.
    const BaselineAttempt& Attempt() const { return attempt_; }

    // Runs the program twice on the file as it is; what the button does. The
    // windows stay live meanwhile, and the button then stops it.
    void TakeBaseline();

    QLabel* statusLabel = nullptr;
    QPushButton* takeButton = nullptr;
    QPushButton* wholeButton = nullptr;
    PictureAreaView* view = nullptr;
    QDoubleSpinBox* settleField = nullptr;
    QSpinBox* windowLimitField = nullptr;
    QSpinBox* toleranceField = nullptr;
    QSpinBox* minChangedField = nullptr;

signals:
    void readyChanged(bool ready);
    // A baseline run has begun or ended: the dialog keeps its other commands
    // back meanwhile.
    void busyChanged(bool busy);

protected:
    // A dialog closed while the baseline is taken ends the program at once.
    void hideEvent(QHideEvent* event) override;

private:
    void Refresh();
    void Rebuild();

    ProgramPicturer* picturer_;
    QString unavailable_;
    ExternalProgramSettings program_;
    QString studyPath_;
    BaselineAttempt attempt_;
    bool busy_ = false;
    bool ready_ = false;
};

}  // namespace tarvis::ui
