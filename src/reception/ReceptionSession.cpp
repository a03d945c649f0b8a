#include "reception/ReceptionSession.h"

#include "common/OperationUi.h"
#include "common/OrvikError.h"
#include "database/Settings.h"
#include "database/datMain.h"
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

void PrepareReceptionSession(TdmlMain& dm, const std::function<void(const QString&)>& showError)
{
    BuildSessionRecords(dm, showError);
}

std::unique_ptr<ModemLink> MakeReceptionModem(TdmlMain& dm, OperationUi& ui)
{
    return std::make_unique<SettingsModemLink>(dm, ui);
}
