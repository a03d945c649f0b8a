#include "transport/HttpRecords.h"

std::unique_ptr<TAuthInfo> AuthInfo;
std::unique_ptr<THttpProxyInfo> ProxyInfo;
std::unique_ptr<THttpConnectInfo> ConnectInfo;
