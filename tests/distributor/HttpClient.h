#pragma once

// A small libcurl client for talking to the simulator (started as testsupport::SimulatorProcess).

#include "SimulatorProcess.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <map>

namespace testdist {

using Simulator = testsupport::SimulatorProcess;

struct HttpResult {
    int curlCode = 0;
    long status = 0;
    std::map<std::string, std::string> headers;  // lower-case names
    QByteArray body;
    bool hasHeader(const char* name) const { return headers.count(name) > 0; }
};

struct HttpRequest {
    HttpRequest(QString target) : url(std::move(target)) {}
    QString url;
    QByteArray method = "GET";  // GET, HEAD, POST
    QByteArray userPassword;    // Authorization: Basic, sent at once
    QByteArray proxyHeader;     // a Proxy-Authorization header value, sent as is
    QByteArray contentType;
    QByteArray body;
    QString viaProxy;  // talk to this proxy URL instead of the server directly
};

HttpResult http(const HttpRequest& request);

}  // namespace testdist
