#pragma once

#include "reception/ReceptionHooks.h"

#include <QString>
#include <functional>
#include <memory>

class TdmlMain;
class TModemLink;
struct OperationUi;

// Runs without a window need the process-wide connection records the window builds at start
// (AuthInfo, ProxyInfo, ConnectInfo from the stored settings); a stored code that does not
// decode is reported through showError and leaves AuthInfo empty.
void PrepareReceptionSession(TdmlMain& dm, const std::function<void(const QString&)>& showError);

// The modem link of the settings: dials through pppd when RASENABLED is 1, otherwise does
// nothing (result -1). Log lines of the dialling go to `ui`.
std::unique_ptr<ModemLink> MakeReceptionModem(TdmlMain& dm, OperationUi& ui);
// The same over the window's own modem state (its break button sets link.FRasStop).
std::unique_ptr<ModemLink> MakeReceptionModem(TdmlMain& dm, TModemLink& link, OperationUi& ui);
