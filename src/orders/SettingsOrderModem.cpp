/*
 * Adapts TModemLink to the OrderModem interface that the send uses. ModemLinkOrderModem reads the
 * dial settings afresh on each connect and forwards the RAS state and the hang-up to a link it
 * borrows, while OwnModem owns a PppDialler, a TModemLink built on it and an adapter over that
 * link. The members are declared dialler_, link_, modem_, so each is built after what it refers to
 * and destroyed before it.
 */
#include "orders/SettingsOrderModem.h"

#include "database/datMain.h"
#include "transport/PppDialler.h"
#include "transport/RASUnit.h"

void ModemLinkOrderModem::ModemConnect()
{
    Query& settings = dm_.qrySettings;
    settings.Close();
    settings.Open();
    TRasSettings ras;
    // With no settings row the dial uses a default-constructed TRasSettings.
    if (!settings.IsEmpty()) {
        ras.RASEnabled = settings.FieldByName(QStringLiteral("RASENABLED")).AsInteger();
        ras.RASATSCode = settings.FieldByName(QStringLiteral("RASATSCODE")).AsString();
        ras.RASPulse = settings.FieldByName(QStringLiteral("RASPULSE")).AsInteger();
    }
    // The settings query is closed before dialling, so it is not held open for the length of the
    // connection.
    settings.Close();
    link_.ModemConnect(ras, ui_);
}

int ModemLinkOrderModem::RasResult() const
{
    return link_.FRasResult;
}
bool ModemLinkOrderModem::RasConnected() const
{
    return link_.FRasConnected;
}
void ModemLinkOrderModem::ModemHangUp()
{
    link_.ModemHangUp();
}

namespace {

class OwnModem : public OrderModem {
public:
    OwnModem(TdmlMain& dm, OperationUi& ui)
        : link_(dialler_, DialAccountFromEnvironment()), modem_(link_, dm, ui)
    {
    }
    void ModemConnect() override { modem_.ModemConnect(); }
    int RasResult() const override { return modem_.RasResult(); }
    bool RasConnected() const override { return modem_.RasConnected(); }
    void ModemHangUp() override { modem_.ModemHangUp(); }

private:
    PppDialler dialler_;
    TModemLink link_;
    ModemLinkOrderModem modem_;
};

}  // namespace

std::unique_ptr<OrderModem> MakeSettingsOrderModem(TdmlMain& dm, OperationUi& ui)
{
    return std::make_unique<OwnModem>(dm, ui);
}
