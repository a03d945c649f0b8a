#include "CliCommand.h"
#include "common/OrvikError.h"
#include "database/DatabaseFile.h"

#include <cstdio>
#include <string>

namespace {

// orvik [--home DIR] connect-database DATABASE [USER]: points the program folder at a
// database, "host[/port]:/path/DB.gdb" on a server or "-" for the folder's own file. The
// server password is read from the first line of standard input, never taken from the
// command line, which every user of the machine can read.
int runConnectDatabase(const CliContext& context)
{
    if (context.args.isEmpty() || context.args.size() > 2) {
        cliErr(
            QStringLiteral("usage: orvik [--home DIR] connect-database host[/port]:/path/DB.gdb|- [USER] "
                           "< password"));
        return 2;
    }
    DatabaseSettings settings;
    if (context.args.first() != QLatin1String("-")) {
        settings.database = context.args.first();
        const DatabaseLocation location = ParseDatabaseLocation(settings.database);
        settings.user = context.args.value(1);
        if (location.server) {
            std::string line;
            for (int c = std::getchar(); c != EOF && c != '\n'; c = std::getchar()) line.push_back(char(c));
            settings.password = QString::fromUtf8(line.data(), qsizetype(line.size()));
            if (settings.password.endsWith(QLatin1Char('\r'))) settings.password.chop(1);
        }
        try {
            CheckDatabaseSettings(settings);
        } catch (const OrvikError& e) {
            cliErr(location.server ? e.message() + QStringLiteral(" (пароль: первая строка ввода)")
                                   : e.message());
            return 2;
        }
    }
    WriteDatabaseSettings(settings);
    cliOut(DatabaseSettingsFileName());
    return 0;
}

const CliRegistrar registrar(CliCommand{
    QStringLiteral("connect-database"),
    QStringLiteral("connect-database host[/port]:/path/DB.gdb|- [USER] < password"), runConnectDatabase});

}  // namespace
