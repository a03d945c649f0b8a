#include "CliCommand.h"
#include "database/datMain.h"

namespace {

// orvik [--home DIR] upgrade: opens the database as the program does at start (bringing
// its schema up to date) and prints the version it ends at.
int runUpgrade(const CliContext& context)
{
    if (!context.args.isEmpty()) {
        cliErr(QStringLiteral("usage: orvik [--home DIR] upgrade"));
        return 2;
    }
    TdmlMain dm([](const QString& message) { cliErr(message); });
    if (dm.UpgradeFailed()) return 1;
    cliOut(QString::number(dm.SchemaVersion()));
    return 0;
}

const CliRegistrar registrar(CliCommand{QStringLiteral("upgrade"), QStringLiteral("upgrade"), runUpgrade});

}  // namespace
