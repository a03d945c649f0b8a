#pragma once

#include "SimulatorProcess.h"

#include <QByteArray>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

// Real peers started by a test on free loopback ports and stopped with it.

// The project's distributor simulator serving a generated catalogue.
class SimulatorPeer {
public:
    // Generates a small catalogue (common archive; customers 0042:secret12, 0077:password and
    // 0099:пароль12, each with a .cfg) and serves it.
    explicit SimulatorPeer(const QStringList& serveOptions = {});
    ~SimulatorPeer();

    bool ok() const { return port_ > 0; }
    QString error() const { return error_; }
    QByteArray address() const { return "127.0.0.1:" + QByteArray::number(port_); }
    QString root() const { return dir_.path(); }
    // Switches a fault at run time through the simulator's control request.
    bool control(const QByteArray& query);

private:
    QTemporaryDir dir_;
    std::unique_ptr<testsupport::SimulatorProcess> server_;
    int port_ = 0;
    QString error_;
};

// tinyproxy with Basic authentication, its own configuration in a temporary folder.
class TinyproxyPeer {
public:
    TinyproxyPeer(const QByteArray& user, const QByteArray& password);
    ~TinyproxyPeer();

    bool ok() const { return port_ > 0; }
    QString error() const { return error_; }
    QByteArray address() const { return "127.0.0.1:" + QByteArray::number(port_); }

private:
    QTemporaryDir dir_;
    QProcess process_;
    int port_ = 0;
    QString error_;
};

int freeLoopbackPort();
bool waitForPort(int port, int ms);
