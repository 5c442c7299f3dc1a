#include "ui/views/picture_judge_setup.h"

// Qt
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
// Std
#include <algorithm>
#include <cmath>

namespace tarvis::ui {

namespace {

// What changes by itself is shown in this colour over the picture.
constexpr QRgb kLiveTint = qRgb(255, 0, 255);

QImage ImageOf(const PictureBaseline& b) {
    const Picture& p = b.reference;
    QImage image(p.width, p.height, QImage::Format_RGB32);
    for (int y = 0; y < p.height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < p.width; ++x) {
            const std::size_t i = std::size_t(y) * std::size_t(p.width) + std::size_t(x);
            const QRgb px = p.pixels[i];
            row[x] = b.live[i] != 0
                         ? qRgb((qRed(px) + qRed(kLiveTint)) / 2, (qGreen(px) + qGreen(kLiveTint)) / 2,
                                (qBlue(px) + qBlue(kLiveTint)) / 2)
                         : (px | 0xFF000000u);
        }
    }
    return image;
}

}  // namespace

PictureAreaView::PictureAreaView(QWidget* parent) : QWidget(parent) {
    setMinimumSize(320, 200);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setCursor(Qt::CrossCursor);
}

void PictureAreaView::SetBaseline(const PictureBaseline* baseline) {
    image_ = baseline != nullptr ? ImageOf(*baseline) : QImage();
    update();
}

void PictureAreaView::SetArea(const PictureArea& area) {
    area_ = area;
    update();
}

QRect PictureAreaView::PictureRect() const {
    if (image_.isNull()) return {};
    const double scale = std::min(double(width()) / image_.width(), double(height()) / image_.height());
    const int w = std::max(1, int(std::floor(image_.width() * scale)));
    const int h = std::max(1, int(std::floor(image_.height() * scale)));
    return {(width() - w) / 2, (height() - h) / 2, w, h};
}

QPoint PictureAreaView::ToPicture(QPoint p) const {
    const QRect r = PictureRect();
    if (r.isEmpty()) return {};
    const int x = int(std::floor(double(p.x() - r.x()) * image_.width() / r.width()));
    const int y = int(std::floor(double(p.y() - r.y()) * image_.height() / r.height()));
    return {std::clamp(x, 0, image_.width() - 1), std::clamp(y, 0, image_.height() - 1)};
}

PictureArea PictureAreaView::DragArea(QPoint to) const {
    // Both pixels the drag began and ended on belong to the area.
    const QPoint a = ToPicture(dragFrom_), b = ToPicture(to);
    const int left = std::min(a.x(), b.x()), top = std::min(a.y(), b.y());
    return {left, top, std::max(a.x(), b.x()) - left + 1, std::max(a.y(), b.y()) - top + 1};
}

void PictureAreaView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    if (image_.isNull()) return;
    const QRect r = PictureRect();
    p.drawImage(r, image_);
    if (area_.IsEmpty()) return;
    const double sx = double(r.width()) / image_.width(), sy = double(r.height()) / image_.height();
    const QRectF frame(r.x() + area_.x * sx, r.y() + area_.y * sy, area_.width * sx, area_.height * sy);
    // Outside the area dimmed, the area framed.
    QPainterPath outside;
    outside.addRect(r);
    QPainterPath inside;
    inside.addRect(frame);
    p.fillPath(outside.subtracted(inside), QColor(0, 0, 0, 120));
    p.setPen(QPen(Qt::yellow, 1, Qt::DashLine));
    p.drawRect(frame.adjusted(0, 0, -1, -1));
}

void PictureAreaView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || image_.isNull()) return;
    dragging_ = true;
    dragFrom_ = event->position().toPoint();
}

void PictureAreaView::mouseMoveEvent(QMouseEvent* event) {
    if (!dragging_) return;
    area_ = DragArea(event->position().toPoint());
    update();
}

void PictureAreaView::mouseReleaseEvent(QMouseEvent* event) {
    if (!dragging_ || event->button() != Qt::LeftButton) return;
    dragging_ = false;
    const QPoint to = event->position().toPoint();
    // A click, not a drag: the whole picture again.
    area_ = (to - dragFrom_).manhattanLength() < 3 ? PictureArea{} : DragArea(to);
    update();
    emit areaChanged(area_);
}

PictureJudgeSetup::PictureJudgeSetup(ProgramPicturer* picturer, QWidget* parent)
    : QWidget(parent), picturer_(picturer) {
    if (picturer_ == nullptr) unavailable_ = PictureUnavailableReason(nullptr);

    auto* layout = new QVBoxLayout(this);
    statusLabel = new QLabel(this);
    statusLabel->setWordWrap(true);
    layout->addWidget(statusLabel);
    view = new PictureAreaView(this);
    layout->addWidget(view, 1);
    auto* buttons = new QHBoxLayout;
    takeButton = new QPushButton(QStringLiteral("Снять образец"), this);
    wholeButton = new QPushButton(QStringLiteral("Сравнивать всю картинку"), this);
    buttons->addWidget(takeButton);
    buttons->addWidget(wholeButton);
    buttons->addStretch(1);
    layout->addLayout(buttons);

    auto* form = new QFormLayout;
    const PictureJudgeSettings defaults;
    settleField = new QDoubleSpinBox(this);
    settleField->setRange(0.0, 600.0);
    settleField->setDecimals(1);
    settleField->setSingleStep(0.5);
    settleField->setValue(double(defaults.picture.settle.count()) / 1000.0);
    form->addRow(QStringLiteral("Снимать окно через, с:"), settleField);
    windowLimitField = new QSpinBox(this);
    windowLimitField->setRange(1, 3600);
    windowLimitField->setValue(int(defaults.picture.windowLimit.count() / 1000));
    form->addRow(QStringLiteral("Ждать появления окна не дольше, с:"), windowLimitField);
    toleranceField = new QSpinBox(this);
    toleranceField->setRange(0, 254);
    toleranceField->setValue(defaults.compare.tolerance);
    form->addRow(QStringLiteral("Допуск на цветовую составляющую точки:"), toleranceField);
    minChangedField = new QSpinBox(this);
    minChangedField->setRange(0, 100000000);
    minChangedField->setValue(int(defaults.compare.minChanged));
    form->addRow(QStringLiteral("Не считать искажением изменение стольких точек:"), minChangedField);
    layout->addLayout(form);

    connect(takeButton, &QPushButton::clicked, this, [this] {
        if (busy_) {
            picturer_->Cancel();
            return;
        }
        TakeBaseline();
    });
    connect(wholeButton, &QPushButton::clicked, this, [this] {
        view->SetArea({});
        Rebuild();
    });
    connect(view, &PictureAreaView::areaChanged, this, [this] { Rebuild(); });
    connect(toleranceField, &QSpinBox::valueChanged, this, [this] {
        RemakeBaseline(attempt_, Settings().compare);
        view->SetBaseline(attempt_.baseline ? &*attempt_.baseline : nullptr);
        Rebuild();
    });
    connect(minChangedField, &QSpinBox::valueChanged, this, [this] { Refresh(); });
    Refresh();
}

void PictureJudgeSetup::SetTarget(const ExternalProgramSettings& program, const QString& studyPath) {
    if (program.path == program_.path && program.arguments == program_.arguments && studyPath == studyPath_)
        return;
    program_ = program;
    studyPath_ = studyPath;
    attempt_ = {};
    view->SetBaseline(nullptr);
    view->SetArea({});
    Refresh();
}

bool PictureJudgeSetup::IsReady() const {
    return unavailable_.isEmpty() && !busy_ && attempt_.baseline.has_value() && attempt_.refusal.isEmpty();
}

QString PictureJudgeSetup::NotReadyReason() const {
    if (IsReady()) return {};
    if (!unavailable_.isEmpty()) return unavailable_;
    if (busy_) return QStringLiteral("Образец ещё снимается.");
    if (program_.path.isEmpty()) return NoProgramText();
    if (!attempt_.refusal.isEmpty()) return attempt_.refusal;
    return QStringLiteral("Образец окна ещё не снят: нажмите «Снять образец».");
}

PictureJudgeSettings PictureJudgeSetup::Settings() const {
    PictureJudgeSettings s;
    s.picture.settle = std::chrono::milliseconds(std::llround(settleField->value() * 1000.0));
    s.picture.windowLimit = std::chrono::seconds(windowLimitField->value());
    s.compare.tolerance = toleranceField->value();
    s.compare.minChanged = std::size_t(minChangedField->value());
    s.compare.area = view->Area();
    return s;
}

std::unique_ptr<PictureJudge> PictureJudgeSetup::MakeJudge() const {
    if (!IsReady()) return nullptr;
    return std::make_unique<PictureJudge>(*picturer_, program_, *attempt_.baseline, Settings());
}

void PictureJudgeSetup::TakeBaseline() {
    if (!unavailable_.isEmpty() || busy_ || program_.path.isEmpty()) return;
    busy_ = true;
    emit busyChanged(true);
    Refresh();
    // The windows stay live meanwhile: the dialog may even go with this widget.
    const QPointer<PictureJudgeSetup> self(this);
    BaselineAttempt attempt = tarvis::ui::TakeBaseline(*picturer_, program_, studyPath_, Settings());
    if (self.isNull()) return;
    attempt_ = std::move(attempt);
    busy_ = false;
    emit busyChanged(false);
    // The area chosen on an earlier baseline may not fit this one.
    if (attempt_.baseline && !AreaRefusal(*attempt_.baseline, view->Area()).empty()) view->SetArea({});
    RemakeBaseline(attempt_, Settings().compare);
    view->SetBaseline(attempt_.baseline ? &*attempt_.baseline : nullptr);
    Refresh();
}

void PictureJudgeSetup::hideEvent(QHideEvent* event) {
    if (busy_) picturer_->Cancel();
    QWidget::hideEvent(event);
}

void PictureJudgeSetup::Rebuild() {
    if (attempt_.baseline)
        attempt_.refusal = QString::fromStdString(AreaRefusal(*attempt_.baseline, view->Area()));
    Refresh();
}

void PictureJudgeSetup::Refresh() {
    QString text;
    if (!unavailable_.isEmpty()) {
        text = unavailable_;
    } else if (busy_) {
        text = QStringLiteral(
            "Снимается образец: внешняя программа дважды запускается на файле в его нынешнем виде.");
    } else if (program_.path.isEmpty()) {
        text = NoProgramText();
    } else if (!attempt_.refusal.isEmpty()) {
        text = attempt_.refusal;
    } else if (!attempt_.baseline) {
        text = QStringLiteral(
            "Перед первым шагом внешняя программа дважды запускается на файле в его нынешнем виде, и два "
            "снимка "
            "её окна становятся образцом, с которым сравнивается окно на каждом шаге. Нажмите «Снять "
            "образец».");
    } else {
        const Picture& ref = attempt_.baseline->reference;
        const PictureArea area = view->Area();
        text = QStringLiteral(
                   "Образец снят: окно %1 × %2 точек, сами по себе меняются %3 из них, они не сравниваются. ")
                   .arg(ref.width)
                   .arg(ref.height)
                   .arg(attempt_.baseline->liveCount);
        text += area.IsEmpty() ? QStringLiteral(
                                     "Сравнивается вся картинка; потяните по ней мышью, чтобы "
                                     "сравнивать только часть.")
                               : QStringLiteral("Сравнивается область %1 × %2 от точки (%3, %4).")
                                     .arg(area.width)
                                     .arg(area.height)
                                     .arg(area.x)
                                     .arg(area.y);
    }
    statusLabel->setText(text);
    const bool usable = unavailable_.isEmpty();
    takeButton->setEnabled(usable && !program_.path.isEmpty());
    takeButton->setText(busy_ ? QStringLiteral("Прервать съёмку") : QStringLiteral("Снять образец"));
    wholeButton->setEnabled(usable && !busy_ && attempt_.baseline.has_value() && !view->Area().IsEmpty());
    for (QWidget* w : {static_cast<QWidget*>(settleField), static_cast<QWidget*>(windowLimitField),
                       static_cast<QWidget*>(toleranceField), static_cast<QWidget*>(minChangedField)})
        w->setEnabled(usable && !busy_);
    view->setEnabled(usable && !busy_);
    const bool ready = IsReady();
    if (ready != ready_) {
        ready_ = ready;
        emit readyChanged(ready);
    }
}

}  // namespace tarvis::ui
