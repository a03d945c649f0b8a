#pragma once

// The simulator as a separate process on a free loopback port, and a small libcurl client
// for talking to it.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <map>
#include <memory>

namespace testdist {

class Simulator {
public:
    // Starts `orvik-distributor serve --root root --port 0 extraArgs...` and reads the port.
    Simulator(const QString& root, const QStringList& extraArgs = {});
    ~Simulator();  // SIGTERM, then waits
    bool running() const { return port_ > 0; }
    int port() const { return port_; }
    QString url(const QString& path) const;
    // Stops the process; returns its exit code (-1 when it did not stop in time) and keeps stderr.
    int stop();
    // Stops it with SIGINT (Ctrl+C) instead; same result as stop().
    int interrupt();
    QByteArray log() const { return log_; }
    QByteArray startError() const { return startError_; }
    // GET /__control?query; true on 200.
    bool control(const QString& query) const;

private:
    std::unique_ptr<QProcess> process_;
    int port_ = 0;
    QByteArray log_;
    QByteArray startError_;
};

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
