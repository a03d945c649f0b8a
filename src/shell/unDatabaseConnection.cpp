/*
 * Builds the database-connection dialog by hand, fills it from ReadDatabaseSettings and turns what
 * is entered into DatabaseSettings through Entered. Both action buttons take the same path.
 * checkEntered validates the form: a server choice needs a location, and then
 * CheckDatabaseSettings runs. tryEntered then makes one connection attempt under a wait cursor and
 * returns the error text. Only the OK path goes on to WriteDatabaseSettings and accept. Settings
 * with an empty database string stand for the program's own file, both when read and when written.
 */
#include "shell/unDatabaseConnection.h"

#include "common/OrvikError.h"
#include "common/uUtils.h"
#include "shell/UiPrompt.h"

#include <QApplication>
#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

const QString kCaptionWarning = QStringLiteral("Внимание");
const QString kCaptionInformation = QStringLiteral("Информация");

// The busy cursor over a check that may wait for the network.
class WaitCursor {
public:
    // The wait cursor is pushed unconditionally and popped in the destructor, so it also goes when
    // the connection attempt throws.
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

}  // namespace

TdlgDatabaseConnection::TdlgDatabaseConnection(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("dlgDatabaseConnection"));
    setWindowTitle(QStringLiteral("Подключение к базе данных"));
    // Title, system menu and close button only; the window gets no minimise or maximise buttons.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

    auto named = [](QWidget* w, const char* name) {
        w->setObjectName(QString::fromLatin1(name));
        return w;
    };
    rbDatabaseFile = new QRadioButton(QStringLiteral("Собственный файл программы"), this);
    named(rbDatabaseFile, "rbDatabaseFile");
    lblDatabaseFile = new QLabel(DatabaseFileName(), this);
    named(lblDatabaseFile, "lblDatabaseFile");
    lblDatabaseFile->setTextInteractionFlags(Qt::TextSelectableByMouse);
    rbDatabaseServer = new QRadioButton(QStringLiteral("База данных на сервере Firebird"), this);
    named(rbDatabaseServer, "rbDatabaseServer");
    auto* kinds = new QButtonGroup(this);
    // The ids are required by the group but unused: rbDatabaseKindClick ignores the clicked id and
    // reads the buttons' state.
    kinds->addButton(rbDatabaseFile, 0);
    kinds->addButton(rbDatabaseServer, 1);

    edtDatabaseLocation = new QLineEdit(this);
    named(edtDatabaseLocation, "edtDatabaseLocation");
    edtDatabaseLocation->setPlaceholderText(QStringLiteral("сервер[/порт]:/путь/DB.gdb"));
    edtDatabaseLocation->setMinimumWidth(320);
    edtDatabaseUser = new QLineEdit(this);
    named(edtDatabaseUser, "edtDatabaseUser");
    // User and password are limited to 63 characters each.
    edtDatabaseUser->setMaxLength(63);
    edtDatabasePassword = new QLineEdit(this);
    named(edtDatabasePassword, "edtDatabasePassword");
    edtDatabasePassword->setEchoMode(QLineEdit::Password);
    edtDatabasePassword->setMaxLength(63);

    auto* server = new QGridLayout;
    server->setContentsMargins(20, 0, 0, 0);
    // The three server labels are built in one loop from this table, each with an object name, a
    // buddy field and its own grid row; another field needs only another entry.
    const struct {
        const char* name;
        const char* text;
        QLineEdit* edit;
    } rows[] = {{"lblDatabaseLocation", "Расположение", edtDatabaseLocation},
                {"lblDatabaseUser", "Пользователь", edtDatabaseUser},
                {"lblDatabasePassword", "Пароль", edtDatabasePassword}};
    int row = 0;
    for (const auto& r : rows) {
        auto* label = new QLabel(QString::fromUtf8(r.text), this);
        named(label, r.name);
        label->setBuddy(r.edit);
        server->addWidget(label, row, 0);
        server->addWidget(r.edit, row, 1);
        ++row;
    }

    auto* note = new QLabel(
        QStringLiteral("Изменения вступают в силу при следующем запуске программы. Все рабочие места "
                       "одной аптеки указывают одну и ту же базу данных."),
        this);
    named(note, "lblDatabaseNote");
    note->setWordWrap(true);

    btnDatabaseCheck = new QPushButton(QStringLiteral("Проверить"), this);
    named(btnDatabaseCheck, "btnDatabaseCheck");
    btnDatabaseCheck->setToolTip(QStringLiteral("Подключиться к указанной базе данных"));
    // Check and Cancel are kept from becoming default, so Enter in a field presses OK, the one
    // default button.
    btnDatabaseCheck->setAutoDefault(false);
    btnDatabaseOk = new QPushButton(QStringLiteral("OK"), this);
    named(btnDatabaseOk, "btnDatabaseOk");
    btnDatabaseOk->setDefault(true);
    btnDatabaseCancel = new QPushButton(QStringLiteral("Отмена"), this);
    named(btnDatabaseCancel, "btnDatabaseCancel");
    btnDatabaseCancel->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnDatabaseCheck);
    buttons->addStretch();
    buttons->addWidget(btnDatabaseOk);
    buttons->addWidget(btnDatabaseCancel);

    auto* file = new QVBoxLayout;
    file->setContentsMargins(20, 0, 0, 0);
    file->addWidget(lblDatabaseFile);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(rbDatabaseFile);
    layout->addLayout(file);
    layout->addWidget(rbDatabaseServer);
    layout->addLayout(server);
    layout->addWidget(note);
    layout->addLayout(buttons);

    connect(kinds, &QButtonGroup::idClicked, this, &TdlgDatabaseConnection::rbDatabaseKindClick);
    connect(btnDatabaseCheck, &QPushButton::clicked, this, &TdlgDatabaseConnection::btnDatabaseCheckClick);
    connect(btnDatabaseOk, &QPushButton::clicked, this, &TdlgDatabaseConnection::btnDatabaseOkClick);
    // Cancel only rejects: nothing is written.
    connect(btnDatabaseCancel, &QPushButton::clicked, this, &QDialog::reject);

    // What is stored now; an unreadable file is said and replaced by what is entered.
    DatabaseSettings stored;
    try {
        // No stored file gives empty settings, which means the own file. If reading throws, the
        // warning is shown and `stored` stays empty, so the dialog opens on the own file and a
        // save replaces the unreadable file.
        stored = ReadDatabaseSettings().value_or(DatabaseSettings{});
    } catch (const std::exception& e) {
        UiPrompt::Show(parent, ErrorText(e), kCaptionWarning, mbOK, MsgIcon::Warning);
    }
    // The kind shown is derived from the location alone: an empty stored database string selects
    // the own file.
    const bool onServer = !stored.database.isEmpty();
    (onServer ? rbDatabaseServer : rbDatabaseFile)->setChecked(true);
    edtDatabaseLocation->setText(stored.database);
    edtDatabaseUser->setText(stored.user);
    // Shown as dots only; the field gives it to nobody (no copy from a password field).
    edtDatabasePassword->setText(stored.password);
    // Called once by hand so the fields' enabled state matches the checked button before any
    // click.
    rbDatabaseKindClick();
}

void TdlgDatabaseConnection::rbDatabaseKindClick()
{
    const bool server = rbDatabaseServer->isChecked();
    for (QWidget* w :
         std::initializer_list<QWidget*>{edtDatabaseLocation, edtDatabaseUser, edtDatabasePassword})
        w->setEnabled(server);
    lblDatabaseFile->setEnabled(!server);
}

DatabaseSettings TdlgDatabaseConnection::Entered() const
{
    DatabaseSettings settings;
    // With the own file chosen, the server fields are ignored even when filled: switching to the
    // own file and pressing OK stores empty settings, and the typed location is not kept.
    if (!rbDatabaseServer->isChecked()) return settings;  // the program's own file
    settings.database = edtDatabaseLocation->text().trimmed();
    settings.user = edtDatabaseUser->text().trimmed();
    // Location and user are trimmed; the password is taken as typed, surrounding spaces included.
    settings.password = edtDatabasePassword->text();
    return settings;
}

bool TdlgDatabaseConnection::checkEntered()
{
    const DatabaseSettings settings = Entered();
    QString problem;
    // The missing-location check comes first with its own text. Only then is CheckDatabaseSettings
    // asked, and its OrvikError message becomes the warning shown.
    if (rbDatabaseServer->isChecked() && settings.database.isEmpty()) {
        problem = QStringLiteral("Не указано расположение базы данных");
    } else {
        try {
            CheckDatabaseSettings(settings);
        } catch (const OrvikError& e) {
            problem = e.message();
        }
    }
    if (problem.isEmpty()) return true;
    UiPrompt::Show(this, problem, kCaptionWarning, mbOK, MsgIcon::Warning);
    return false;
}

QString TdlgDatabaseConnection::tryEntered()
{
    const WaitCursor wait;
    try {
        // Any std::exception from the attempt becomes the returned text through ErrorText, so an
        // empty result means the connection worked.
        TryDatabaseSettings(Entered());
    } catch (const std::exception& e) {
        return ErrorText(e);
    }
    return {};
}

void TdlgDatabaseConnection::btnDatabaseCheckClick()
{
    // "Проверить" reports success or failure in a box and stores nothing.
    if (!checkEntered()) return;
    const QString error = tryEntered();
    if (error.isEmpty())
        UiPrompt::Show(this, QStringLiteral("Подключение к базе данных выполнено."), kCaptionInformation,
                       mbOK, MsgIcon::Information);
    else
        UiPrompt::Show(this, error, kCaptionWarning, mbOK, MsgIcon::Warning);
}

void TdlgDatabaseConnection::btnDatabaseOkClick()
{
    if (!checkEntered()) return;
    // What is stored is tried first: a wrong password or a stopped server would otherwise only
    // show at the next start. Storing it anyway is the administrator's choice (a server not up yet).
    const QString error = tryEntered();
    // A failed attempt only asks. Yes goes on to store. No returns to the dialog, and so does
    // closing the box, which Show answers with mbNo when Yes and No are the buttons.
    if (!error.isEmpty() &&
        UiPrompt::Show(this, error + QStringLiteral("\r\n\r\nСохранить подключение без проверки?"),
                       QStringLiteral("Вопрос"), mbYes | mbNo, MsgIcon::Question) != mbYes)
        return;
    try {
        // If writing throws, the error is shown and the dialog stays open, so the user can change
        // the entries or cancel.
        WriteDatabaseSettings(Entered());
    } catch (const std::exception& e) {
        UiPrompt::ShowError(this, ErrorText(e));
        return;
    }
    UiPrompt::Show(this,
                   QStringLiteral("Подключение к базе данных сохранено. Программа будет работать с этой "
                                  "базой данных после перезапуска."),
                   kCaptionInformation, mbOK, MsgIcon::Information);
    // The dialog closes only after the confirmation box has been dismissed.
    accept();
}
