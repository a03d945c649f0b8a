#include "reception/ReceptionSession.h"

#include "common/OperationUi.h"
#include "common/OrvikError.h"
#include "database/AccessCode.h"
#include "database/datMain.h"
#include "transport/HttpRecords.h"
#include "transport/PppDialler.h"
#include "transport/RASUnit.h"

namespace {

Query& reopenSettings(TdmlMain& dm)
{
    dm.qrySettings.Close();
    dm.qrySettings.Open();
    return dm.qrySettings;
}

// TModemLink driven by the stored dial settings.
class SettingsModemLink : public ModemLink {
public:
    SettingsModemLink(TdmlMain& dm, OperationUi& ui)
        : dm_(dm), ui_(ui), link_(dialler_, DialAccountFromEnvironment())
    {
    }

    void ModemConnect() override
    {
        Query& settings = reopenSettings(dm_);
        TRasSettings ras;
        ras.RASEnabled = settings.FieldByName(QStringLiteral("RASENABLED")).AsInteger();
        ras.RASATSCode = settings.FieldByName(QStringLiteral("RASATSCODE")).AsString();
        ras.RASPulse = settings.FieldByName(QStringLiteral("RASPULSE")).AsInteger();
        settings.Close();
        link_.ModemConnect(ras, ui_);
    }
    int RasResult() const override { return link_.FRasResult; }
    bool RasConnected() const override { return link_.FRasConnected; }
    bool RasStop() const override { return link_.FRasStop; }
    void ModemHangUp() override { link_.ModemHangUp(); }

private:
    TdmlMain& dm_;
    OperationUi& ui_;
    PppDialler dialler_;
    TModemLink link_;
};

}  // namespace

void PrepareReceptionSession(TdmlMain& dm)
{
    Query& settings = reopenSettings(dm);
    const QString code = settings.FieldByName(QStringLiteral("CLIENT_CODE")).AsString();
    const int proxyEnabled = settings.FieldByName(QStringLiteral("PROXYENABLED")).AsInteger();
    const QString proxyAddress = settings.FieldByName(QStringLiteral("PROXYADDRESS")).AsString();
    const int proxyPort = settings.FieldByName(QStringLiteral("PROXYPORT")).AsInteger();
    const QString proxyUser = settings.FieldByName(QStringLiteral("PROXYUSERNAME")).AsString();
    const QString proxyPassword = settings.FieldByName(QStringLiteral("PROXYUSERPASS")).AsString();
    settings.Close();

    AuthInfo.reset();
    if (code.size() > 10) {
        AuthInfo = std::make_unique<TAuthInfo>();
        try {
            const TDecodedAccessCode decoded = DecodeAccessCode(code);
            AuthInfo->UserID = decoded.UserID;
            AuthInfo->Password = decoded.Password;
        } catch (const OrvikError&) {
            // A code stored before the code format changed: the record stays empty and the
            // server refuses it, which the receive reports.
        }
    }
    ProxyInfo.reset();
    if (proxyEnabled == 2)
        ProxyInfo = std::make_unique<THttpProxyInfo>(
            THttpProxyInfo{QStringLiteral("%1:%2").arg(proxyAddress).arg(proxyPort), proxyUser, proxyPassword});
    ConnectInfo = std::make_unique<THttpConnectInfo>();
    ConnectInfo->AccessType = proxyEnabled == 2 ? kAccessNamedProxy : proxyEnabled == 1 ? kAccessPreconfig : kAccessDirect;
    ConnectInfo->Proxy = ProxyInfo.get();
}

std::unique_ptr<ModemLink> MakeReceptionModem(TdmlMain& dm, OperationUi& ui)
{
    return std::make_unique<SettingsModemLink>(dm, ui);
}
