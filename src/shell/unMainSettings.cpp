// The settings page: filled from the settings record, checked and stored step by step, and
// the connection records every transfer reads.
#include "shell/unMain.h"

#include "common/OrvikError.h"
#include "database/AccessCode.h"
#include "database/datMain.h"
#include "orders/OrderLifecycle.h"
#include "shell/UiPrompt.h"
#include "transport/HttpRecords.h"
#include "ui_unMain.h"

#include <QButtonGroup>
#include <QDir>

namespace {

// The stored network choice (0 direct, 1 the system's settings, 2 named proxy) as the
// transfers' access type.
qint32 accessTypeFor(int proxyEnabled)
{
    switch (proxyEnabled) {
    case 1:
        return kAccessPreconfig;
    case 2:
        return kAccessNamedProxy;
    default:
        return kAccessDirect;
    }
}

QString proxyAddress(const QString& host, int port) { return QStringLiteral("%1:%2").arg(host).arg(port); }

QString withoutBlanks(QString text)
{
    text.remove(QLatin1Char(' '));
    return text;
}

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
    if (!dm_)
        return;
    Query& s = dm_->qrySettings;
    const QString code = s.FieldByName(QStringLiteral("CLIENT_CODE")).AsString();
    if (code.size() > 10) {
        AuthInfo = std::make_unique<TAuthInfo>();
        try {
            const TDecodedAccessCode decoded = DecodeAccessCode(code);
            AuthInfo->UserID = decoded.UserID;
            AuthInfo->Password = decoded.Password;
        } catch (const OrvikError& e) {
            // The record stays, empty: the transfers then present no valid credentials.
            showError(e.message());
        }
    }
    const int proxyEnabled = s.FieldByName(QStringLiteral("PROXYENABLED")).AsInteger();
    if (proxyEnabled == 2) {
        ProxyInfo = std::make_unique<THttpProxyInfo>();
        ProxyInfo->Address = proxyAddress(s.FieldByName(QStringLiteral("PROXYADDRESS")).AsString(),
                                          s.FieldByName(QStringLiteral("PROXYPORT")).AsInteger());
        ProxyInfo->UserName = s.FieldByName(QStringLiteral("PROXYUSERNAME")).AsString();
        ProxyInfo->Password = s.FieldByName(QStringLiteral("PROXYUSERPASS")).AsString();
    } else {
        ProxyInfo.reset();
    }
    ConnectInfo = std::make_unique<THttpConnectInfo>();
    ConnectInfo->AccessType = accessTypeFor(proxyEnabled);
    ConnectInfo->Proxy = ProxyInfo.get();
}

void TfrmMain::tbtnSettingsClick()
{
    if (!dm_)
        return;
    guard([&] {
        if (lifecycle_)
            lifecycle_->CloseOrderViews();
        Query& s = dm_->qrySettings;
        s.Close();
        s.Open();

        const QString code = s.FieldByName(QStringLiteral("CLIENT_CODE")).AsString().trimmed();
        ui->lblCodeSaveStatus->setVisible(false);
        ui->lblHttpID->setVisible(false);
        if (code.size() > 9) {
            try {
                const TDecodedAccessCode decoded = DecodeAccessCode(code);
                ui->lblHttpID->setText(QStringLiteral("[HTTPID=%1]").arg(decoded.UserID));
                ui->lblCodeSaveStatus->setVisible(true);
                ui->lblHttpID->setVisible(true);
            } catch (const OrvikError& e) {
                showError(e.message());
            }
        }

        checkRadio(rgConnection, s.FieldByName(QStringLiteral("RASENABLED")).AsInteger());
        checkRadio(rgDialType, s.FieldByName(QStringLiteral("RASPULSE")).AsInteger());
        rgConnectionClick();
        ui->edtRASATSCode->setText(s.FieldByName(QStringLiteral("RASATSCODE")).AsString());

        checkRadio(rgTypeConnect, s.FieldByName(QStringLiteral("PROXYENABLED")).AsInteger());
        rgTypeConnectClick();
        ui->edtProxyPort->setText(QString::number(s.FieldByName(QStringLiteral("PROXYPORT")).AsInteger()));
        ui->edtProxyAddress->setText(s.FieldByName(QStringLiteral("PROXYADDRESS")).AsString());
        ui->edtProxyUserName->setText(s.FieldByName(QStringLiteral("PROXYUSERNAME")).AsString());
        ui->edtProxyUserPass->setText(s.FieldByName(QStringLiteral("PROXYUSERPASS")).AsString());

        ui->chbSettExportPriceUseDefault->setChecked(
            s.FieldByName(QStringLiteral("EXPORTPRICE_USEDEFAULT")).AsInteger() != 0);
        chbSettExportPriceUseDefaultClick();
        const Field format = s.FieldByName(QStringLiteral("EXPORTPRICE_FORMAT"));
        ui->cbSettExportPriceFormat->setCurrentIndex(format.IsNull() ? -1 : format.AsInteger());
        QString folder = s.FieldByName(QStringLiteral("EXPORTPRICE_FOLDER")).AsString();
        QString fileName = s.FieldByName(QStringLiteral("EXPORTPRICE_FILENAME")).AsString();
        // Shown, not stored, until the page is saved: the home folder stands where the
        // original showed the system drive.
        if (folder.isEmpty())
            folder = QDir::toNativeSeparators(QDir::homePath());
        if (fileName.isEmpty())
            fileName = QStringLiteral("tarvel_price");
        ui->edtSettExportPriceFolder->setText(folder);
        ui->edtSettExportPriceFileName->setText(fileName);
        s.Close();
    });
    ShowPage(ui->tabSettings);
}

void TfrmMain::btnAcceptCodeClick()
{
    if (!dm_)
        return;
    const QString code = withoutBlanks(ui->edtPassCode->text());
    if (code.size() >= 10 && code.size() <= 35) {
        Ask(QStringLiteral("Неправильно введен код"), QStringLiteral("Информация"), mbOK, MsgIcon::Information);
        return;
    }
    const int port = ui->edtProxyPort->text().toInt();
    const int network = qMax(0, rgTypeConnect->checkedId());
    if (network == 2 && port < 1) {
        Ask(QStringLiteral("Неправильно введен порт прокси"), QStringLiteral("Информация"), mbOK,
            MsgIcon::Information);
        return;
    }
    const bool autoExport = ui->chbSettExportPriceUseDefault->isChecked();
    const int format = ui->cbSettExportPriceFormat->currentIndex();
    if (autoExport && format < 0) {
        Ask(QStringLiteral("Параметр \"формат экспорта\" для прайса должен быть выбран"), QStringLiteral("Внимание"),
            mbOK, MsgIcon::Warning);
        return;
    }

    bool stored = false;
    guard([&] {
        fb::Transaction& tr = dm_->tranOrvikClient;
        if (code.size() > 9) {
            dm_->qrySettingsUpdClientCode.SetParam(QStringLiteral("CLIENT_CODE"), code);
            dm_->qrySettingsUpdClientCode.ExecSQL();
            tr.CommitRetaining();
            if (!AuthInfo)
                AuthInfo = std::make_unique<TAuthInfo>();
            const TDecodedAccessCode decoded = DecodeAccessCode(code);
            AuthInfo->UserID = decoded.UserID;
            AuthInfo->Password = decoded.Password;
        }
        dm_->qrySettingsUpdRAS.SetParam(QStringLiteral("RASEnabled"), qMax(0, rgConnection->checkedId()));
        dm_->qrySettingsUpdRAS.ExecSQL();
        tr.CommitRetaining();
        const QString ats = ui->edtRASATSCode->text().trimmed();
        dm_->qrySettingsUpdRasATSCode.SetParam(QStringLiteral("RasATSCode"), ats.isEmpty() ? QVariant() : ats);
        dm_->qrySettingsUpdRasATSCode.ExecSQL();
        tr.CommitRetaining();
        dm_->qrySettingsUpdRASPulse.SetParam(QStringLiteral("RASPulse"), qMax(0, rgDialType->checkedId()));
        dm_->qrySettingsUpdRASPulse.ExecSQL();
        tr.CommitRetaining();

        Query& proxy = dm_->qrySettingsUpdProxy;
        proxy.SetParam(QStringLiteral("ProxyEnabled"), network);
        proxy.SetParam(QStringLiteral("ProxyPort"), port);
        proxy.SetParam(QStringLiteral("ProxyAddress"), ui->edtProxyAddress->text());
        proxy.SetParam(QStringLiteral("ProxyUserName"), ui->edtProxyUserName->text());
        proxy.SetParam(QStringLiteral("ProxyUserPass"), ui->edtProxyUserPass->text());
        proxy.ExecSQL();
        tr.CommitRetaining();

        Query& exp = dm_->qryUpdExportSettings;
        exp.SetParam(QStringLiteral("EXPORTPRICE_USEDEFAULT"), autoExport ? 1 : 0);
        exp.SetParam(QStringLiteral("EXPORTPRICE_FORMAT"), format);
        exp.SetParam(QStringLiteral("EXPORTPRICE_FOLDER"), ui->edtSettExportPriceFolder->text());
        exp.SetParam(QStringLiteral("EXPORTPRICE_FILENAME"), ui->edtSettExportPriceFileName->text());
        exp.ExecSQL();
        tr.CommitRetaining();

        Query& s = dm_->qrySettings;
        s.Close();
        s.Open();
        if (!ConnectInfo)
            ConnectInfo = std::make_unique<THttpConnectInfo>();
        ConnectInfo->AccessType = accessTypeFor(s.FieldByName(QStringLiteral("PROXYENABLED")).AsInteger());
        if (ConnectInfo->AccessType == kAccessNamedProxy) {
            if (!ProxyInfo)
                ProxyInfo = std::make_unique<THttpProxyInfo>();
            ProxyInfo->Address = proxyAddress(ui->edtProxyAddress->text(), port);
            ProxyInfo->UserName = ui->edtProxyUserName->text();
            ProxyInfo->Password = ui->edtProxyUserPass->text();
            ConnectInfo->Proxy = ProxyInfo.get();
        } else {
            ConnectInfo->Proxy = nullptr;
            ProxyInfo.reset();
        }
        stored = true;
    });
    if (stored)
        OpenOrder(dm_->CurrentOrderID);
}

void TfrmMain::btnCancelCodeClickClick()
{
    if (dm_)
        OpenOrder(dm_->CurrentOrderID);
}
