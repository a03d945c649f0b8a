#include "CliCommand.h"
#include "common/OrvikError.h"
#include "version.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <cstdio>

namespace {
QList<CliCommand>& registry()
{
    static QList<CliCommand> commands;
    return commands;
}

void printUsage()
{
    cliErr(QStringLiteral("usage: orvik [--home DIR] [--server HOST:PORT] COMMAND [ARGS...]"));
    cliErr(QStringLiteral("commands:"));
    for (const CliCommand& c : registry()) cliErr(QStringLiteral("  ") + c.usage);
}
}  // namespace

CliRegistrar::CliRegistrar(CliCommand command)
{
    registry().append(std::move(command));
}

const QList<CliCommand>& cliCommands()
{
    return registry();
}

void cliOut(const QString& line)
{
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void cliErr(const QString& line)
{
    std::fputs(line.toUtf8().constData(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);

    // Common options come before the command.
    while (!args.isEmpty() && args.first().startsWith(QLatin1String("--"))) {
        const QString option = args.takeFirst();
        if (option == QLatin1String("--version")) {
            cliOut(QStringLiteral(ORVIK_VERSION_STRING));
            return 0;
        }
        if (option == QLatin1String("--help")) {
            printUsage();
            return 0;
        }
        if (args.isEmpty()) {
            cliErr(QStringLiteral("missing value for ") + option);
            return 2;
        }
        const QString value = args.takeFirst();
        if (option == QLatin1String("--home"))
            qputenv("ORVIK_HOME", QFile::encodeName(QDir(value).absolutePath()));
        else if (option == QLatin1String("--server"))
            qputenv("ORVIK_SERVER", value.toUtf8());
        else {
            cliErr(QStringLiteral("unknown option ") + option);
            return 2;
        }
    }
    if (args.isEmpty()) {
        printUsage();
        return 2;
    }
    const QString name = args.takeFirst();
    for (const CliCommand& c : registry()) {
        if (c.name != name) continue;
        try {
            return c.run(CliContext{args});
        } catch (const std::exception& e) {
            cliErr(ErrorText(e));
            return 1;
        }
    }
    cliErr(QStringLiteral("unknown command ") + name);
    printUsage();
    return 2;
}
