/*
 * Connects the stored dial settings to the ModemLink interface the receive operation uses, and
 * builds the connection records for runs without a window. SettingsModemLink reads RASENABLED,
 * RASATSCODE and RASPULSE again on every ModemConnect and passes the other calls to a TModemLink.
 * OwnModemLink gives it its own dialler and link, while the second factory borrows the window's.
 */
#include "reception/ReceptionSession.h"

#include "common/OperationUi.h"
#include "common/OrvikError.h"
#include "database/Settings.h"
#include "database/datMain.h"
#include "transport/HttpRecords.h"
#include "transport/PppDialler.h"
#include "transport/RASUnit.h"

namespace {

Query& reopenSettings(TdmlMain& dm)
{
    // Closing first means a query already open is opened again, so its fields come from a new
    // read.
    dm.qrySettings.Close();
    dm.qrySettings.Open();
    return dm.qrySettings;
}

// A TModemLink driven by the stored dial settings.
class SettingsModemLink : public ModemLink {
public:
    SettingsModemLink(TdmlMain& dm, TModemLink& link, OperationUi& ui) : dm_(dm), ui_(ui), link_(link) {}

    void ModemConnect() override
    {
        Query& settings = reopenSettings(dm_);
        TRasSettings ras;
        ras.RASEnabled = settings.FieldByName(QStringLiteral("RASENABLED")).AsInteger();
        ras.RASATSCode = settings.FieldByName(QStringLiteral("RASATSCODE")).AsString();
        ras.RASPulse = settings.FieldByName(QStringLiteral("RASPULSE")).AsInteger();
        // The settings query is closed before dialling, so it is not left open while the
        // connection runs.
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
    TModemLink& link_;
};

// Its own pppd dialler and modem state, made before the link that uses them.
struct OwnedModem {
    PppDialler dialler;
    // Declared after dialler because it takes it: members are built in declaration order.
    TModemLink link{dialler, DialAccountFromEnvironment()};
};

// The settings' modem link without a window.
class OwnModemLink : private OwnedModem, public SettingsModemLink {
public:
    // OwnedModem is the first base, so its dialler and link exist before SettingsModemLink keeps a
    // reference to link, and are destroyed after it.
    OwnModemLink(TdmlMain& dm, OperationUi& ui) : SettingsModemLink(dm, OwnedModem::link, ui) {}
};

}  // namespace

void PrepareReceptionSession(TdmlMain& dm, const std::function<void(const QString&)>& showError)
{
    BuildSessionRecords(ReadStoredConnection(dm), showError);
}

std::unique_ptr<ModemLink> MakeReceptionModem(TdmlMain& dm, OperationUi& ui)
{
    return std::make_unique<OwnModemLink>(dm, ui);
}

// The returned link keeps references to dm, link and ui, so all three must outlive it.
std::unique_ptr<ModemLink> MakeReceptionModem(TdmlMain& dm, TModemLink& link, OperationUi& ui)
{
    return std::make_unique<SettingsModemLink>(dm, link, ui);
}
