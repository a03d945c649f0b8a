#include "CliCommand.h"
#include "common/OrvikError.h"
#include "database/DatabaseFile.h"

#include <cstdio>
#include <string>

namespace {

const QString kUsage =
    QStringLiteral("connect-database host[/port]:/path/DB.gdb|- [USER] [--no-check] < password");

// orvik [--home DIR] connect-database DATABASE [USER] [--no-check]: points the program folder at
// a database, "host[/port]:/path/DB.gdb" on a server or "-" for the folder's own file. The
// server password is read from the first line of standard input, never taken from the
// command line, which every user of the machine can read. The connection is tried before it
// is stored: a server that refuses the user or password, or does not answer, and a missing
// file are said and nothing is written. --no-check stores it untried (a workstation prepared
// before its server is up).
int runConnectDatabase(const CliContext& context)
{
    QStringList args = context.args;
    const bool check = args.removeAll(QStringLiteral("--no-check")) == 0;
    if (args.isEmpty() || args.size() > 2) {
        cliErr(QStringLiteral("usage: orvik [--home DIR] ") + kUsage);
        return 2;
    }
    DatabaseSettings settings;
    if (args.first() != QLatin1String("-")) {
        settings.database = args.first();
        const DatabaseLocation location = ParseDatabaseLocation(settings.database);
        settings.user = args.value(1);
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
    if (check) {
        try {
            TryDatabaseSettings(settings);
        } catch (const std::exception& e) {
            cliErr(ErrorText(e));
            cliErr(QStringLiteral("Подключение не сохранено (--no-check: сохранить без проверки)"));
            return 1;
        }
    }
    WriteDatabaseSettings(settings);
    cliOut(DatabaseSettingsFileName());
    return 0;
}

const CliRegistrar registrar(CliCommand{QStringLiteral("connect-database"), kUsage, runConnectDatabase});

}  // namespace
