/*
 * Holds the process-wide connection records and rebuilds them in place from stored settings; a
 * missing ConnectInfo reads as a direct connection. The named proxy's record exists only while the
 * settings choose it, and ConnectInfo's pointer follows it.
 */
#include "transport/HttpRecords.h"

#include "common/AccessCode.h"
#include "common/OrvikError.h"
#include "common/StoredConnection.h"

std::unique_ptr<TAuthInfo> AuthInfo;
std::unique_ptr<THttpProxyInfo> ProxyInfo;
std::unique_ptr<THttpConnectInfo> ConnectInfo;

const THttpConnectInfo& CurrentConnectInfo()
{
    static const THttpConnectInfo direct;
    // The static default has direct access and no proxy, so callers need no null check.
    return ConnectInfo ? *ConnectInfo : direct;
}

int AccessTypeForProxyEnabled(int proxyEnabled)
{
    switch (proxyEnabled) {
        case 1:
            return kAccessPreconfig;
        case 2:
            return kAccessNamedProxy;
        default:
            // Any other stored value, 0 included, means direct.
            return kAccessDirect;
    }
}

QString ProxyAddressText(const QString& host, int port)
{
    return QStringLiteral("%1:%2").arg(host).arg(port);
}

void BuildSessionRecords(const StoredConnection& stored, const std::function<void(const QString&)>& showError)
{
    // A code of ten characters or fewer leaves the credentials untouched. A longer one creates the
    // record before decoding, so the record exists even when decoding fails.
    if (stored.clientCode.size() > 10) {
        if (!AuthInfo) AuthInfo = std::make_unique<TAuthInfo>();
        try {
            const TDecodedAccessCode decoded = DecodeAccessCode(stored.clientCode);
            AuthInfo->UserID = decoded.UserID;
            AuthInfo->Password = decoded.Password;
        } catch (const OrvikError& e) {
            if (showError) showError(e.message());
        }
    }
    // Changed in place: an operation under way may hold the records.
    if (!ConnectInfo) ConnectInfo = std::make_unique<THttpConnectInfo>();
    ConnectInfo->AccessType = AccessTypeForProxyEnabled(stored.proxyEnabled);
    if (stored.proxyEnabled == 2) {
        if (!ProxyInfo) ProxyInfo = std::make_unique<THttpProxyInfo>();
        ProxyInfo->Address = ProxyAddressText(stored.proxyAddress, stored.proxyPort);
        ProxyInfo->UserName = stored.proxyUserName;
        ProxyInfo->Password = stored.proxyUserPass;
    } else {
        // The pointer is cleared before the record is freed, so it never points at freed memory;
        // the assignment after the branch then copies the now empty pointer.
        ConnectInfo->Proxy = nullptr;
        ProxyInfo.reset();
    }
    ConnectInfo->Proxy = ProxyInfo.get();
}
