#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <memory>

namespace reception_test {

// The distributor simulator (orvik-distributor serve) on a free loopback port, serving a
// generated server tree. ORVIK_SERVER points at it while it lives.
class Simulator {
public:
    explicit Simulator(const QString& root);
    ~Simulator();
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    QString address() const { return address_; }
    // Switches a fault of the simulator on or off through its control request.
    void setFault(const QString& name, bool on);
    // The request log so far (stderr): "METHOD /path STATUS bytes" lines.
    QString requestLog();

private:
    QProcess process_;
    QString address_;
    QByteArray previousServer_;
    bool hadServer_ = false;
    QString log_;
};

}  // namespace reception_test
