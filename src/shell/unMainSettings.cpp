// The settings page: filled from the settings record, checked and stored step by step, and
// the connection records every transfer reads.
#include "shell/unMain.h"

#include "database/Settings.h"
#include "database/datMain.h"
#include "orders/OrderLifecycle.h"
#include "shell/UiPrompt.h"
#include "transport/HttpRecords.h"
#include "ui_unMain.h"

#include <QButtonGroup>
#include <QDir>

namespace {

void checkRadio(QButtonGroup* group, int id)
{
    if (QAbstractButton* b = group->button(id))
        b->setChecked(true);
    else if (QAbstractButton* first = group->button(0))
        first->setChecked(true);
}

}  // namespace

void TfrmMain::BuildSessionRecordsFromSettings()
{
    BuildSessionRecords(ReadStoredConnection(dm_), [this](const QString& text) { showError(text); });
}

void TfrmMain::tbtnSettingsClick()
{
    guard([&] {
        lifecycle_->CloseOrderViews();
        const SettingsPageView view = LoadSettingsPage(dm_);
        ui->lblCodeSaveStatus->setVisible(view.codeSaved);
        ui->lblHttpID->setText(view.httpIdLabel);
        ui->lblHttpID->setVisible(!view.httpIdLabel.isEmpty());
        if (!view.decodeError.isEmpty()) showError(view.decodeError);

        const SettingsPageValues& v = view.values;
        checkRadio(rgConnection, v.connection);
        checkRadio(rgDialType, v.dialType);
        rgConnectionClick();
        ui->edtRASATSCode->setText(v.rasAtsCode);

        checkRadio(rgTypeConnect, v.typeConnect);
        rgTypeConnectClick();
        ui->edtProxyPort->setText(v.proxyPort);
        ui->edtProxyAddress->setText(v.proxyAddress);
        ui->edtProxyUserName->setText(v.proxyUserName);
        ui->edtProxyUserPass->setText(v.proxyUserPass);

        ui->chbSettExportPriceUseDefault->setChecked(v.exportUseDefault);
        chbSettExportPriceUseDefaultClick();
        ui->cbSettExportPriceFormat->setCurrentIndex(v.exportFormat);
        ui->edtSettExportPriceFolder->setText(QDir::toNativeSeparators(v.exportFolder));
        ui->edtSettExportPriceFileName->setText(v.exportFileName);
    });
    ShowPage(ui->tabSettings);
}

void TfrmMain::btnAcceptCodeClick()
{
    SettingsPageValues page;
    page.passCode = ui->edtPassCode->text();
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

    bool stored = false;
    guard([&] {
        if (const std::optional<SettingsRefusal> refusal = SaveSettings(dm_, page)) {
            Ask(refusal->text, refusal->caption, mbOK, refusal->icon);
            return;
        }
        BuildSessionRecords(ReadStoredConnection(dm_), {});
        stored = true;
    });
    if (stored) OpenOrder(dm_.CurrentOrderID);
}

void TfrmMain::btnCancelCodeClickClick()
{
    OpenOrder(dm_.CurrentOrderID);
}
