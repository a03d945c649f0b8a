#pragma once

#include <QString>
#include <QtGlobal>
#include <functional>
#include <memory>

struct StoredConnection;

// The connection records every transfer reads. They are built from the settings at start
// and again after each save of the settings; the transport only reads them.

// Access types of THttpConnectInfo (the values the settings store and the transfers understand).
enum : qint32 {
    kAccessPreconfig = 0,  // the environment's proxy settings (http_proxy / no_proxy)
    kAccessDirect = 1,     // no proxy, even when the environment names one
    kAccessNamedProxy = 3  // the proxy of THttpProxyInfo
};

// Server credentials decoded from the customer's access code.
struct TAuthInfo {
    QString UserID;  // the HTTPID
    QString Password;
};

// The named proxy: address as "host:port", and its Basic credentials.
struct THttpProxyInfo {
    QString Address;
    QString UserName;
    QString Password;
};

struct THttpConnectInfo {
    qint32 AccessType = kAccessDirect;
    const THttpProxyInfo* Proxy = nullptr;  // none unless a named proxy is configured
};

// Process-wide records; empty pointers mean "does not exist".
extern std::unique_ptr<TAuthInfo> AuthInfo;
extern std::unique_ptr<THttpProxyInfo> ProxyInfo;
extern std::unique_ptr<THttpConnectInfo> ConnectInfo;

// The connection of the records, or a direct one while there are none.
const THttpConnectInfo& CurrentConnectInfo();

// The records from the stored settings, at start and after each save of the settings page.
// A stored code that does not decode is reported through showError (when given) and leaves
// the credentials as they were (present, empty at start).
void BuildSessionRecords(const StoredConnection& stored,
                         const std::function<void(const QString&)>& showError);

// The WinInet-style access type for a stored PROXYENABLED: 0 -> 1 direct, 1 -> 0 the
// system's settings, 2 -> 3 named proxy.
int AccessTypeForProxyEnabled(int proxyEnabled);

// The proxy address as the records hold it: host, a colon and the port.
QString ProxyAddressText(const QString& host, int port);
