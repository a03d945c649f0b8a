#include "CliCommand.h"
#include "database/DatabaseAdmin.h"
#include "database/DatabaseFile.h"

namespace {

// orvik [--home DIR] backup FILE: a backup of the program folder's database (embedded file
// or server) by the engine's backup program, written to FILE on this machine.
int runBackup(const CliContext& context)
{
    if (context.args.size() != 1) {
        cliErr(QStringLiteral("usage: orvik [--home DIR] backup FILE"));
        return 2;
    }
    BackupDatabase(DatabaseConnectParams(), context.args.first());
    cliOut(context.args.first());
    return 0;
}

const CliRegistrar registrar(CliCommand{QStringLiteral("backup"), QStringLiteral("backup FILE"), runBackup});

}  // namespace
