#pragma once

#include <QString>
#include <QtGlobal>
#include <memory>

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
