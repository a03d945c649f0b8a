#pragma once

#include "orders/OrderSend.h"

#include <memory>

class TdmlMain;
class TModemLink;
struct OperationUi;

// The send's dial-up on the window's modem state: each run reads RASENABLED, RASATSCODE and
// RASPULSE from the settings and hands them to TModemLink::ModemConnect.
class ModemLinkOrderModem : public OrderModem {
public:
    ModemLinkOrderModem(TModemLink& link, TdmlMain& dm, OperationUi& ui) : link_(link), dm_(dm), ui_(ui) {}
    void ModemConnect() override;
    int RasResult() const override;
    bool RasConnected() const override;
    void ModemHangUp() override;

private:
    TModemLink& link_;
    TdmlMain& dm_;
    OperationUi& ui_;
};

// A modem of its own (pppd on the configured device, the dial account of the environment or
// the built-in one), for runs without a window.
std::unique_ptr<OrderModem> MakeSettingsOrderModem(TdmlMain& dm, OperationUi& ui);
