/*
 * Starts the distributor simulator process on a server tree, and for the object's lifetime points
 * the ORVIK_SERVER environment variable at the simulator's address. The destructor puts back the
 * earlier value, or unsets the variable if it had none. setFault switches named faults through the
 * process's control request.
 */
#include "Simulator.h"

#include <stdexcept>

namespace reception_test {

Simulator::Simulator(const QString& root) : process_(root)
{
    if (!process_.running())
        throw std::runtime_error("orvik-distributor did not come up: " + process_.startError().toStdString());
    // Records whether the variable was set at all, so the destructor can tell an unset variable
    // from one set to empty.
    hadServer_ = qEnvironmentVariableIsSet("ORVIK_SERVER");
    previousServer_ = qgetenv("ORVIK_SERVER");
    qputenv("ORVIK_SERVER", process_.address().toUtf8());
}

Simulator::~Simulator()
{
    if (hadServer_)
        qputenv("ORVIK_SERVER", previousServer_);
    else
        qunsetenv("ORVIK_SERVER");
}

void Simulator::setFault(const QString& name, bool on)
{
    // Sends a query of the form "fault=NAME&on=1" (or on=0), and throws when the control request
    // fails.
    if (!process_.control(
            QStringLiteral("fault=%1&on=%2").arg(name, on ? QStringLiteral("1") : QStringLiteral("0"))))
        throw std::runtime_error("simulator control request failed");
}

}  // namespace reception_test
