// The settings page: filled from the settings record, checked and stored step by step, and
// the connection records every transfer reads.
#include "shell/unMain.h"

#include "common/OrvikError.h"
#include "common/uUtils.h"
#include "database/DatabaseFile.h"
#include "database/Settings.h"
#include "database/datMain.h"
#include "orders/OrderLifecycle.h"
#include "reception/ClientConfigIo.h"
#include "shell/UiPrompt.h"
#include "shell/unDatabaseConnection.h"
#include "transport/HttpRecords.h"
#include "transport/PppDialler.h"
#include "transport/RASUnit.h"
#include "ui_unMain.h"

#include <QBoxLayout>
#include <QButtonGroup>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QToolButton>

namespace {

void checkRadio(QButtonGroup* group, int id)
{
    // Checks the button with the given id; if the group has none with that id, button 0 is checked
    // instead, and if that is missing too, nothing changes. Example: a stored value of 5 in a
    // group with ids 0 to 2 checks button 0.
    if (QAbstractButton* b = group->button(id))
        b->setChecked(true);
    else if (QAbstractButton* first = group->button(0))
        first->setChecked(true);
}

}  // namespace

void TfrmMain::BuildSessionRecordsFromSettings()
{
    // Errors while building are shown to the user here, unlike the rebuild after saving, which
    // passes no error handler.
    BuildSessionRecords(ReadStoredConnection(dm_), [this](const QString& text) { showError(text); });
}

// The order page's aids: a small button beside the price-list choice opens their boxes; what is typed there
// is checked and stored with the rest of the page by its "OK".
void TfrmMain::installOrderingSettings()
{
    // The button belongs to the order-properties group box and lives as long as that box does.
    auto* button = new QToolButton(ui->gbOrderProps);
    button->setObjectName(QStringLiteral("btnOrderingSettings"));
    button->setText(QStringLiteral("..."));
    button->setToolTip(QStringLiteral("Суммы и отметки заказа"));
    // Beside the second choice: the page has no room for a row more.
    auto* box = qobject_cast<QBoxLayout*>(ui->gbOrderProps->layout());
    // The radio button is taken out and put back inside a new row at its old index, so it keeps
    // its place with the button and a stretch after it.
    const int at = box->indexOf(ui->rbtnShortPrice);
    box->removeWidget(ui->rbtnShortPrice);
    auto* row = new QHBoxLayout;
    row->addWidget(ui->rbtnShortPrice);
    row->addWidget(button);
    row->addStretch();
    box->insertLayout(at, row);
    // One hidden dialog is made for the window's lifetime; its edits keep their text between
    // openings, and the settings page writes into them on load and reads them back on "OK".
    orderingDialog_ = new QDialog(this);
    orderingDialog_->setObjectName(QStringLiteral("dlgOrderingSettings"));
    orderingDialog_->setWindowTitle(QStringLiteral("Суммы и отметки заказа"));
    auto* form = new QFormLayout(orderingDialog_);
    // Object name, caption and maximum length of each edit; the names are the keys orderingEdit
    // looks up. For example, a length of 3 allows at most three characters of days.
    const struct {
        const char* name;
        const char* caption;
        int maxLength;
    } rows[] = {
        {"edtOrderedDays", "Отмечать отправленные за, дней", 3},
        {"edtMinOrderSum", "Минимальная сумма заказа", 15},
        {"edtFreeDeliverySum", "Бесплатная доставка от", 15},
    };
    for (const auto& r : rows) {
        auto* edit = new QLineEdit(orderingDialog_);
        edit->setObjectName(QString::fromLatin1(r.name));
        edit->setMaxLength(r.maxLength);
        form->addRow(QString::fromUtf8(r.caption), edit);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, orderingDialog_);
    // "OK" only closes the dialog; nothing is saved until the settings page's own "OK".
    connect(buttons, &QDialogButtonBox::accepted, orderingDialog_, &QDialog::accept);
    form->addRow(buttons);
    connect(button, &QToolButton::clicked, this, [this] { RunDialog(*orderingDialog_); });
}

QLineEdit* TfrmMain::orderingEdit(const char* name) const
{
    // Looks the edit up by object name; an unknown name gives nullptr, which every caller here
    // dereferences, so the name must be one of those in the table in installOrderingSettings, and
    // that method must have run first.
    return orderingDialog_->findChild<QLineEdit*>(QString::fromLatin1(name));
}

void TfrmMain::tbtnSettingsClick()
{
    const BusyScope busy(*this);
    guard([&] {
        // The order views are closed before the page is loaded.
        lifecycle_->CloseOrderViews();
        const SettingsPageView view = LoadSettingsPage(dm_);
        // The save-status label and the check button appear only when a code is saved; the HTTP ID
        // label is hidden when its text is empty.
        ui->lblCodeSaveStatus->setVisible(view.codeSaved);
        ui->btnCheckCode->setEnabled(view.codeSaved);
        ui->lblHttpID->setText(view.httpIdLabel);
        ui->lblHttpID->setVisible(!view.httpIdLabel.isEmpty());
        // A decoding error is shown, but the page is still filled with the values that were read.
        if (!view.decodeError.isEmpty()) showError(view.decodeError);

        const SettingsPageValues& v = view.values;
        // The radios are set first and their handlers called straight after, so the controls that
        // depend on them follow the loaded choice.
        checkRadio(rgConnection, v.connection);
        checkRadio(rgDialType, v.dialType);
        rgConnectionClick();
        ui->edtRASATSCode->setText(v.rasAtsCode);
        // The modem fields come from the stored modem settings, not from the page values; the
        // numbers are joined with ", ".
        const TModemSettings modem = StoredModemSettings();
        ui->edtModemDevice->setText(modem.Device);
        ui->edtPhoneNumbers->setText(modem.PhoneNumbers.join(QStringLiteral(", ")));

        checkRadio(rgTypeConnect, v.typeConnect);
        rgTypeConnectClick();
        ui->edtProxyPort->setText(v.proxyPort);
        ui->edtProxyAddress->setText(v.proxyAddress);
        ui->edtProxyUserName->setText(v.proxyUserName);
        ui->edtProxyUserPass->setText(v.proxyUserPass);

        ui->chbSettExportPriceUseDefault->setChecked(v.exportUseDefault);
        // The checkbox handler runs before the format, folder and file name are filled in.
        chbSettExportPriceUseDefaultClick();
        ui->cbSettExportPriceFormat->setCurrentIndex(v.exportFormat);
        // The folder is shown with native separators; on "OK" its text is read back as typed.
        ui->edtSettExportPriceFolder->setText(QDir::toNativeSeparators(v.exportFolder));
        ui->edtSettExportPriceFileName->setText(v.exportFileName);
        orderingEdit("edtOrderedDays")->setText(v.orderedDays);
        orderingEdit("edtMinOrderSum")->setText(v.minOrderSum);
        orderingEdit("edtFreeDeliverySum")->setText(v.freeDeliverySum);

        // The database this program works on now (a saved change applies at the next start).
        const QString inUse = QStringLiteral("База данных: ") +
                              ParseDatabaseLocation(dm_.dbsOrvikClient.params().databaseName).describe();
        ui->lblDatabaseInUse->setText(inUse);
        ui->lblDatabaseInUse->setToolTip(inUse);
    });
    // Called outside the guard, so the page is shown even when loading stopped partway.
    ShowPage(ui->tabSettings);
}

void TfrmMain::btnDatabaseConnectionClick()
{
    TdlgDatabaseConnection dialog(this);
    // Nothing on the page is reread after the dialog closes.
    RunDialog(dialog);
}

void TfrmMain::btnAcceptCodeClick()
{
    SettingsPageValues page;
    page.passCode = ui->edtPassCode->text();
    // checkedId() is -1 when no button is checked; qMax turns that into 0, so an unchecked group
    // is stored as its first choice.
    page.connection = qMax(0, rgConnection->checkedId());
    page.rasAtsCode = ui->edtRASATSCode->text();
    page.dialType = qMax(0, rgDialType->checkedId());
    page.typeConnect = qMax(0, rgTypeConnect->checkedId());
    page.proxyAddress = ui->edtProxyAddress->text();
    page.proxyPort = ui->edtProxyPort->text();
    page.proxyUserName = ui->edtProxyUserName->text();
    page.proxyUserPass = ui->edtProxyUserPass->text();
    page.exportUseDefault = ui->chbSettExportPriceUseDefault->isChecked();
    page.exportFormat = ui->cbSettExportPriceFormat->currentIndex();
    page.exportFolder = ui->edtSettExportPriceFolder->text();
    page.exportFileName = ui->edtSettExportPriceFileName->text();
    page.orderedDays = orderingEdit("edtOrderedDays")->text();
    page.minOrderSum = orderingEdit("edtMinOrderSum")->text();
    page.freeDeliverySum = orderingEdit("edtFreeDeliverySum")->text();

    // The modem's device and numbers are checked with the rest, before anything is saved.
    TModemSettings modem{ui->edtModemDevice->text().trimmed(), {}};
    bool numbersOk = false;
    modem.PhoneNumbers = ParsePhoneNumbers(ui->edtPhoneNumbers->text(), &numbersOk);
    // Device and numbers are required only for connection choice 1. An empty device is reported
    // first, so an empty device together with bad numbers shows the device message. The return
    // comes before anything is stored.
    if (page.connection == 1 && (modem.Device.isEmpty() || !numbersOk)) {
        Ask(modem.Device.isEmpty() ? QStringLiteral("Не указано устройство модема")
                                   : QStringLiteral("Неправильно введены номера телефонов модема"),
            QStringLiteral("Информация"), mbOK, MsgIcon::Information);
        return;
    }

    const BusyScope busy(*this);
    bool stored = false;
    guard([&] {
        // A refusal is shown and the save stops there; stored stays false, so the page stays open
        // with what was typed.
        if (const std::optional<SettingsRefusal> refusal = SaveSettings(dm_, page)) {
            Ask(refusal->text, refusal->caption, mbOK, refusal->icon);
            return;
        }
        // The session records are rebuilt from what has just been stored, with no error handler.
        BuildSessionRecords(ReadStoredConnection(dm_), {});
        const TModemSettings before = StoredModemSettings();
        // The modem settings are stored only when the device is set, the numbers parsed, and the
        // device or numbers differ from what is stored. Only then is the link rebuilt with a fresh
        // dialler and the list of numbers refreshed.
        if (!modem.Device.isEmpty() && numbersOk &&
            (modem.Device != before.Device || modem.PhoneNumbers != before.PhoneNumbers)) {
            StoreModemSettings(modem);
            // The next dial uses them (the environment still goes over them).
            makeModemLink(std::make_unique<PppDialler>(), DialAccountFromEnvironment());
            showPhoneNumbers();
        }
        stored = true;
    });
    // The order page is reopened only after a full save.
    if (stored) OpenOrder(dm_.CurrentOrderID);
}

void TfrmMain::btnCancelCodeClickClick()
{
    // Leaves the settings page without storing; whatever was typed is replaced by
    // tbtnSettingsClick the next time the page is opened.
    OpenOrder(dm_.CurrentOrderID);
}

namespace {

// The check talks to the server only; its log lines go nowhere.
class SilentUi : public OperationUi {
public:
    void AddLogLine(const QString&) override {}
    void AppendToLastLogLine(const QString&) override {}
    // Every question is answered with mbOK and nothing is shown.
    int Ask(const QString&, const QString&, int, MsgIcon) override { return mbOK; }
    // Events are still processed, so the window keeps repainting during the transfer.
    void ProcessMessages() override { QCoreApplication::processEvents(); }
};

}  // namespace

// The stored code tried against the server: the customer's configuration file is fetched
// with it (and dropped), and the answer is said plainly.
void TfrmMain::btnCheckCodeClick()
{
    // The inner block ends the busy scope before either message box appears.
    QString error;
    {
        const BusyScope busy(*this);
        SilentUi silent;
        try {
            FetchClientConfig(AuthInfo.get(), CurrentConnectInfo(), silent);
        } catch (const std::exception& e) {
            // Any exception is kept as text and decides which message follows.
            error = ErrorText(e);
        }
        // Whatever the transfer left in the download folder goes: the check keeps nothing.
        if (AuthInfo) {
            // The files are named from the user ID, e.g. ID 42 gives "42.cfg" in the download
            // folder and "42.cfg.down" beside it; both are removed whether the fetch succeeded or
            // not.
            const QString local = InFolder() + AuthInfo->UserID + QStringLiteral(".cfg");
            QFile::remove(local);
            QFile::remove(local + QStringLiteral(".down"));
        }
    }
    // With no authorisation info, the message shows an empty HTTPID.
    const QString id = AuthInfo ? AuthInfo->UserID : QString();
    if (error.isEmpty())
        Ask(QStringLiteral("Сервер принял код доступа [HTTPID=%1].").arg(id), QStringLiteral("Информация"),
            mbOK, MsgIcon::Information);
    else
        Ask(QStringLiteral("Сервер не принял код доступа [HTTPID=%1]:\r\n%2").arg(id, error),
            QStringLiteral("Внимание"), mbOK, MsgIcon::Warning);
}

void TfrmMain::showPhoneNumbers()
{
    ui->lbxPhoneNumbers->clear();
    // Lists the numbers from the same account source that btnAcceptCodeClick builds the link from,
    // not the page's text field.
    ui->lbxPhoneNumbers->addItems(DialAccountFromEnvironment().PhoneNumbers);
}
