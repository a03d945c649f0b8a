#pragma once

#include "reception/ReceptionHooks.h"

#include <memory>

class TdmlMain;
struct OperationUi;

// Runs without a window need the process-wide connection records the window builds at start:
// AuthInfo from a stored access code of more than 10 characters (left empty when the code does
// not decode), ProxyInfo for a named proxy, ConnectInfo with the access type of PROXYENABLED.
// Records that already exist are replaced.
void PrepareReceptionSession(TdmlMain& dm);

// The modem link of the settings: dials through pppd when RASENABLED is 1, otherwise does
// nothing (result -1). Log lines of the dialling go to `ui`.
std::unique_ptr<ModemLink> MakeReceptionModem(TdmlMain& dm, OperationUi& ui);
