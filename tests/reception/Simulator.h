#pragma once

#include "SimulatorProcess.h"

#include <QByteArray>
#include <QString>

namespace reception_test {

// The distributor simulator serving a generated server tree; ORVIK_SERVER points at it while
// it lives. Raises std::runtime_error when it does not come up.
class Simulator {
public:
    explicit Simulator(const QString& root);
    ~Simulator();
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    QString address() const { return process_.address(); }
    // Switches a fault of the simulator on or off through its control request.
    void setFault(const QString& name, bool on);
    // The request log so far (stderr): "METHOD /path STATUS bytes" lines.
    QString requestLog() { return QString::fromUtf8(process_.log()); }

private:
    testsupport::SimulatorProcess process_;
    QByteArray previousServer_;
    bool hadServer_ = false;
};

}  // namespace reception_test
