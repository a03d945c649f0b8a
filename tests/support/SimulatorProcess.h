#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace testsupport {

// The distributor simulator, `orvik-distributor serve --root ROOT --port 0 EXTRA...`, on a free
// loopback port; stopped when it goes. Every test that needs the simulator as a process starts
// it through this class.
class SimulatorProcess {
public:
    // Starts it and reads the port from its first line ("listening on 127.0.0.1:PORT"). When
    // it does not come up, running() is false and startError() holds what it said.
    explicit SimulatorProcess(const QString& root, const QStringList& extraArgs = {});
    ~SimulatorProcess();
    SimulatorProcess(const SimulatorProcess&) = delete;
    SimulatorProcess& operator=(const SimulatorProcess&) = delete;

    bool running() const { return port_ > 0; }
    int port() const { return port_; }
    QString address() const;                 // "127.0.0.1:PORT"
    QString url(const QString& path) const;  // "http://127.0.0.1:PORT" + path
    QByteArray startError() const { return startError_; }

    // Ends it with SIGTERM (stop) or SIGINT (interrupt), killing it when it does not end in
    // time; the exit code, -1 when it had to be killed or crashed.
    int stop();
    int interrupt();
    // What it wrote to stderr so far (its request log: "METHOD /path STATUS bytes" lines).
    QByteArray log();
    // GET /__control?query straight over the loopback; true when it answered 200.
    bool control(const QString& query) const;

private:
    int finish(bool interrupted);

    QProcess process_;
    int port_ = 0;
    QByteArray log_;
    QByteArray startError_;
};

}  // namespace testsupport
