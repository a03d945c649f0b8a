#include "CliCommand.h"
#include "database/DatabaseAdmin.h"
#include "database/DatabaseFile.h"

namespace {

// orvik [--home DIR] restore FILE: makes the program folder's database (embedded file or
// server) anew from a backup FILE.
int runRestore(const CliContext& context)
{
    if (context.args.size() != 1) {
        cliErr(QStringLiteral("usage: orvik [--home DIR] restore FILE"));
        return 2;
    }
    const fb::ConnectParams params = DatabaseConnectParams();
    RestoreDatabase(params, context.args.first());
    cliOut(params.databaseName);
    return 0;
}

const CliRegistrar registrar(CliCommand{QStringLiteral("restore"), QStringLiteral("restore FILE"),
                                        runRestore});

}  // namespace
