#include "ui/windows/hunt_dialog.h"

// lib
#include "session/check_command_judge.h"
#include "session/external_program.h"
#include "session/path_text.h"
#include "session/session.h"
#include "ui/platform/message_boxes.h"
#include "ui/platform/window_placement.h"
#include "ui/views/hex_edit.h"
// Qt
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace tarvis::ui {

namespace {

HexEdit* MakeHexField(MessageBoxes& boxes, QWidget* parent, std::int32_t min, std::int32_t max,
                      std::int32_t value, bool hex) {
    auto* f = new HexEdit(boxes, parent);
    f->SetValueMax(max);
    f->SetValue(value);
    f->SetValueMin(min);
    f->SetShowHex(hex);
    return f;
}

QWidget* Row(QWidget* parent, std::initializer_list<QWidget*> widgets) {
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    for (QWidget* w : widgets) layout->addWidget(w);
    layout->addStretch();
    return row;
}

}  // namespace

HuntDialog::HuntDialog(const HuntSettings& range, std::int32_t fileLength, bool showHex,
                       const QString& studyPath, HuntDialogChoices& choices, PictureJudgeSeam picture,
                       MessageBoxes& boxes, QWidget* parent)
    : QDialog(parent),
      fileLength_(fileLength),
      choices_(choices),
      picture_(std::move(picture)),
      boxes_(boxes) {
    setWindowTitle(QStringLiteral("Автоматический поиск"));
    // Taller than the main window: centred over it, its title bar would leave the screen.
    KeepInsideScreen(this);
    auto* layout = new QVBoxLayout(this);
    const QString unit = showHex ? QStringLiteral("h") : QString();

    auto* where = new QGroupBox(QStringLiteral("Участок поиска"), this);
    auto* whereForm = new QFormLayout(where);
    const std::int32_t last = std::max(fileLength - 1, 0);
    firstField = MakeHexField(boxes_, where, 0, last, range.First, showHex);
    lastField = MakeHexField(boxes_, where, 0, last, range.Last, showHex);
    whereForm->addRow(QStringLiteral("с"),
                      Row(where, {firstField, new QLabel(unit + QStringLiteral("   по"), where), lastField,
                                  new QLabel(unit, where)}));
    piecesField = new QSpinBox(where);
    piecesField->setRange(kMinHuntPieces, kMaxHuntPieces);
    piecesField->setValue(choices_.pieces);
    whereForm->addRow(QStringLiteral("Частей на каждом уровне:"), piecesField);
    smallestField = MakeHexField(boxes_, where, 1, std::max(fileLength, 1),
                                 std::min(choices_.smallest, std::max(fileLength, 1)), showHex);
    whereForm->addRow(QStringLiteral("Наименьший участок:"),
                      Row(where, {smallestField, new QLabel(unit + QStringLiteral("  байт"), where)}));
    paralysedCheck =
        new QCheckBox(QStringLiteral("Уточнять и участки, где работа файла парализована"), where);
    paralysedCheck->setChecked(choices_.splitParalysed);
    whereForm->addRow(paralysedCheck);
    layout->addWidget(where);

    auto* judge = new QGroupBox(QStringLiteral("Кто оценивает каждое изменение"), this);
    auto* judgeLayout = new QVBoxLayout(judge);
    pictureChoice = new QRadioButton(QStringLiteral("Изображение окна внешней программы"), judge);
    judgeLayout->addWidget(pictureChoice);
    pictureUnavailableLabel = new QLabel(judge);
    pictureUnavailableLabel->setWordWrap(true);
    judgeLayout->addWidget(pictureUnavailableLabel);
    if (picture_.setup) {
        picture_.setup->setParent(judge);
        judgeLayout->addWidget(picture_.setup);
    }
    checkChoice = new QRadioButton(QStringLiteral("Проверочная команда (код выхода 0, 1, 2 или 125)"), judge);
    judgeLayout->addWidget(checkChoice);
    auto* checkForm = new QFormLayout;
    commandEdit = new QLineEdit(choices_.command, judge);
    commandEdit->setPlaceholderText(QStringLiteral("/путь/к/проверке.sh %f"));
    commandEdit->setToolTip(
        QStringLiteral("Запускается после каждой порчи, %f - исследуемый файл. Код выхода: 0 - искомые "
                       "данные не проявились, "
                       "1 - исказились, 2 - работа файла парализована, 125 - затрудняюсь сказать"));
    checkForm->addRow(QStringLiteral("Команда:"), commandEdit);
    timeLimitField = new QSpinBox(judge);
    timeLimitField->setRange(1, 24 * 3600);
    timeLimitField->setValue(static_cast<int>(choices_.timeLimit.count()));
    timeLimitField->setSuffix(QStringLiteral(" с"));
    checkForm->addRow(QStringLiteral("Не дольше:"), timeLimitField);
    judgeLayout->addLayout(checkForm);
    layout->addWidget(judge);

    buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Начать поиск"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    if (picture_.setTarget) picture_.setTarget(studyPath);
    const QString unavailable = picture_.unavailable
                                    ? picture_.unavailable()
                                    : QStringLiteral("Оценка по изображению окна здесь недоступна.");
    if (!unavailable.isEmpty()) {
        // Nothing of the picture judge can start: the check command it is.
        pictureUnavailableLabel->setText(unavailable +
                                         QStringLiteral(" Оценивать можно проверочной командой."));
        pictureChoice->setEnabled(false);
        if (picture_.setup) picture_.setup->setEnabled(false);
        checkChoice->setChecked(true);
    } else {
        pictureUnavailableLabel->hide();
        (choices_.byPicture ? pictureChoice : checkChoice)->setChecked(true);
    }
    connect(pictureChoice, &QRadioButton::toggled, this, [this] { showChoice(); });
    showChoice();
}

HuntDialog::~HuntDialog() {
    // The picture setup belongs to the application and outlives the dialog.
    if (picture_.setup) picture_.setup->setParent(nullptr);
}

void HuntDialog::showChoice() {
    const bool check = checkChoice->isChecked();
    commandEdit->setEnabled(check);
    timeLimitField->setEnabled(check);
    if (picture_.setup) picture_.setup->setEnabled(!check && pictureChoice->isEnabled());
}

HuntSettings HuntDialog::settings() const {
    HuntSettings s;
    s.First = firstField->Value();
    s.Last = lastField->Value();
    s.Pieces = piecesField->value();
    s.Smallest = smallestField->Value();
    s.SplitParalysed = paralysedCheck->isChecked();
    return s;
}

void HuntDialog::done(int result) {
    if (result != QDialog::Accepted) return QDialog::done(result);
    if (const auto refusal = CheckHuntSettings(settings(), fileLength_)) {
        boxes_.Error(QString::fromStdString(*refusal));
        return;
    }
    if (checkChoice->isChecked()) {
        const QString command = commandEdit->text();
        if (command.trimmed().isEmpty()) {
            boxes_.Error(QStringLiteral("Укажите проверочную команду."));
            return;
        }
        const ProgramArguments split = ExpandProgramArguments(command, QStringLiteral("file"));
        if (!split.error.isEmpty()) {
            boxes_.Error(split.error);
            return;
        }
        judge_ = std::make_unique<CheckCommandJudge>(command, std::chrono::seconds(timeLimitField->value()));
    } else {
        const QString notReady = picture_.notReady ? picture_.notReady() : QString();
        if (!notReady.isEmpty()) {
            boxes_.Error(notReady);
            return;
        }
        judge_ = picture_.makeJudge ? picture_.makeJudge() : nullptr;
        if (!judge_) {
            boxes_.Error(QStringLiteral("Оценка по изображению окна не готова."));
            return;
        }
    }
    const HuntSettings s = settings();
    choices_.pieces = s.Pieces;
    choices_.smallest = s.Smallest;
    choices_.splitParalysed = s.SplitParalysed;
    choices_.byPicture = pictureChoice->isChecked();
    choices_.command = commandEdit->text();
    choices_.timeLimit = std::chrono::seconds(timeLimitField->value());
    QDialog::done(result);
}

HuntStart HuntDialog::take() {
    return {settings(), std::move(judge_)};
}

std::optional<HuntStart> AskHunt(const Session& session, const HuntSettings& range,
                                 HuntDialogChoices& choices, MessageBoxes& boxes, QWidget* parent,
                                 PictureJudgeSeam picture) {
    const StudyFile& study = session.study();
    if (!study.IsOpen()) return std::nullopt;
    HuntDialog dialog(range, study.Length(), session.showHex(), DecodedPath(study.StudyFileName), choices,
                      std::move(picture), boxes, parent);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.take();
}

}  // namespace tarvis::ui
