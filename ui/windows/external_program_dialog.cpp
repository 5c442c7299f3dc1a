#include "ui/windows/external_program_dialog.h"

// lib
#include "session/session.h"
#include "ui/platform/command_guard.h"
#include "ui/platform/message_boxes.h"
#include "ui/platform/program_chooser.h"
#include "ui/platform/window_placement.h"
#include "ui/views/widget_helpers.h"
// Qt
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace tarvis::ui {

ExternalProgramDialog::ExternalProgramDialog(const ExternalProgramSettings& current, Chooser choose,
                                             MessageBoxes& boxes, QWidget* parent)
    : QDialog(parent), current_(current), choose_(std::move(choose)), boxes_(boxes) {
    setWindowTitle(QStringLiteral("Внешняя программа"));
    KeepInsideScreen(this);
    setFont(WindowFont());

    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("Программа:"), this), 0, 0);
    pathEdit = new QLineEdit(current.path, this);
    pathEdit->setMinimumWidth(360);
    pathEdit->setToolTip(QStringLiteral("Полный путь к внешней программе (к примеру, эмулятору)"));
    grid->addWidget(pathEdit, 0, 1);
    chooseButton = new QPushButton(QStringLiteral("Выбрать…"), this);
    chooseButton->setAutoDefault(false);
    grid->addWidget(chooseButton, 0, 2);

    grid->addWidget(new QLabel(QStringLiteral("Аргументы:"), this), 1, 0);
    argumentsEdit = new QLineEdit(current.arguments, this);
    argumentsEdit->setToolTip(QStringLiteral("Аргументы, с которыми будет запущена внешняя программа"));
    grid->addWidget(argumentsEdit, 1, 1, 1, 2);
    auto* note = new QLabel(QStringLiteral("%f - полный путь к исследуемому файлу, %% - знак процента; "
                                           "без %f путь к файлу добавляется последним аргументом. "
                                           "Кавычки и обратная косая черта объединяют слова с пробелами."),
                            this);
    note->setWordWrap(true);
    SetPaletteColor(note, QPalette::WindowText, ColorFromBgr(0x00808080));
    grid->addWidget(note, 2, 1, 1, 2);

    closeAfterVerdictCheck = new QCheckBox(QStringLiteral("Закрывать внешнюю программу после ответа"), this);
    closeAfterVerdictCheck->setChecked(current.closeAfterVerdict);
    closeAfterVerdictCheck->setToolTip(
        QStringLiteral("Запущенная программа будет закрыта, как только дан ответ о работе файла, и перед "
                       "каждым новым запуском"));
    grid->addWidget(closeAfterVerdictCheck, 3, 0, 1, 3);

    buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("ОК"), QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(QStringLiteral("Отмена"), QDialogButtonBox::RejectRole);
    grid->addWidget(buttons, 4, 0, 1, 3);

    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(chooseButton, &QPushButton::clicked, this, [this] {
        if (const std::optional<QString> chosen = choose_(pathEdit->text().trimmed()))
            pathEdit->setText(*chosen);
    });
}

ExternalProgramSettings ExternalProgramDialog::settings() const {
    ExternalProgramSettings s = current_;
    s.path = pathEdit->text().trimmed();
    s.arguments = argumentsEdit->text();
    s.closeAfterVerdict = closeAfterVerdictCheck->isChecked();
    return s;
}

// Both accept() and reject() end here, which makes it the one place to hold the dialog open:
// returning without the base call leaves it on screen with the faulty field focused. Cancelling
// skips the checks.
void ExternalProgramDialog::done(int result) {
    if (result == QDialog::Accepted) {
        const ExternalProgramSettings s = settings();
        // An empty path is accepted without a test, so the program can be cleared.
        if (!s.path.isEmpty() && !IsExecutableFile(s.path)) {
            boxes_.Warning(QStringLiteral("Этот файл нельзя запустить как программу: его нет, или у него нет "
                                          "права на выполнение.\r") +
                           s.path);
            pathEdit->setFocus();
            return;
        }
        // A trial expansion with no file path; only its error text is used and the split arguments
        // are dropped.
        const ProgramArguments split = ExpandProgramArguments(s.arguments, QString());
        if (!split.error.isEmpty()) {
            boxes_.Warning(split.error);
            argumentsEdit->setFocus();
            return;
        }
    }
    QDialog::done(result);
}

void EditExternalProgram(Session& session, FileDialogs& dialogs, MessageBoxes& boxes, QWidget* parent) {
    RunCommand(boxes, [&] {
        ExternalProgramDialog dialog(
            session.externalProgram(),
            [&](const QString& current) { return ChooseProgramFile(dialogs, boxes, current); }, boxes,
            parent);
        // The dialog is a local object and exec() blocks, so the references caught by the chooser
        // stay valid, and the fields can still be read after it has closed.
        if (dialog.exec() != QDialog::Accepted) return;
        session.setExternalProgram(dialog.settings());
    });
}

void RememberProgramSettings(Session& session, const QString& settingsFile, MessageBoxes& boxes) {
    // The stored settings are loaded before the signal is connected, so reading them at the start
    // does not write them straight back.
    session.setExternalProgram(LoadExternalProgramSettings(settingsFile));
    // The file name is copied into the handler, but boxes is caught by reference and must live as
    // long as the session can emit. The session is also the context object, so the connection ends
    // with it.
    QObject::connect(&session, &Session::externalProgramChanged, &session, [&session, settingsFile, &boxes] {
        if (!SaveExternalProgramSettings(settingsFile, session.externalProgram()))
            boxes.Error(QStringLiteral("Не удалось сохранить настройки внешней программы в файле ") +
                        settingsFile + QLatin1Char('.'));
    });
}

}  // namespace tarvis::ui
