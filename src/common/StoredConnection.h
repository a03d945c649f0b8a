#pragma once

#include <QString>

// How the settings say to reach the distributor: the customer's access code and the proxy
// choice, as stored. The database reads it, the transport makes its connection records of it.
struct StoredConnection {
    QString clientCode;    // CLIENT_CODE as stored (empty when none)
    int proxyEnabled = 0;  // PROXYENABLED: 0 direct, 1 the system's settings, 2 named proxy
    QString proxyAddress;
    int proxyPort = 0;
    QString proxyUserName;
    QString proxyUserPass;
};
