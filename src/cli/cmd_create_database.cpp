#include "CliCommand.h"
#include "common/uUtils.h"
#include "database/DatabaseFile.h"

namespace {

// orvik [--home DIR] create-database: a new, empty version-14 database for the program
// folder (or for ORVIK_DB), made by the program's own script runner. The program folder's
// Data/, In/ and Out/ are made too when missing.
int runCreateDatabase(const CliContext& context)
{
    if (!context.args.isEmpty()) {
        cliErr(QStringLiteral("usage: orvik [--home DIR] create-database"));
        return 2;
    }
    EnsureProgramFolders();
    const fb::ConnectParams params = DatabaseConnectParams();
    CreateDatabase(params);
    cliOut(params.databaseName);
    return 0;
}

const CliRegistrar registrar(CliCommand{QStringLiteral("create-database"), QStringLiteral("create-database"),
                                        runCreateDatabase});

}  // namespace
