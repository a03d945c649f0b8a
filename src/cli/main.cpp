#include "CliCommand.h"
#include "common/OrvikError.h"
#include "common/ProgramLocale.h"
#include "common/ProgramVersion.h"
#include "common/uUtils.h"
#include "update/RenewJournal.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <cstdio>
#include <cstring>
#include <memory>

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

// The command word of the raw arguments: the first word after the common options and their values.
const CliCommand* commandOf(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--", 2) != 0) {
            for (const CliCommand& c : registry())
                if (c.name == QString::fromLocal8Bit(argv[i])) return &c;
            return nullptr;
        }
        if (std::strcmp(argv[i], "--version") != 0 && std::strcmp(argv[i], "--help") != 0) ++i;
    }
    return nullptr;
}

// Text is drawn by the GUI library, which needs its application object (fonts); every other
// command stays without one. No window is shown, so no display is needed either.
std::unique_ptr<QCoreApplication> makeApplication(int& argc, char** argv)
{
    const CliCommand* command = commandOf(argc, argv);
    if (!command || !command->gui) return std::make_unique<QCoreApplication>(argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    return std::make_unique<QGuiApplication>(argc, argv);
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
    const std::unique_ptr<QCoreApplication> app = makeApplication(argc, argv);
    // What orvik writes (the exported files, the printed order) is in Russian formats, as the
    // window writes it, whatever locale the shell that runs it has.
    UseProgramLocale();
    QStringList args = app->arguments().mid(1);

    // Common options come before the command.
    bool showVersion = false;
    bool showHelp = false;
    while (!args.isEmpty() && args.first().startsWith(QLatin1String("--")) && !showVersion && !showHelp) {
        const QString option = args.takeFirst();
        if (option == QLatin1String("--version")) {
            showVersion = true;
            continue;
        }
        if (option == QLatin1String("--help")) {
            showHelp = true;
            continue;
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
    // An updater stopped half-way left its journal: the folder's old files come back before
    // anything of the folder runs, as at the window's start.
    RecoverInterruptedRenewal(ProgramFolder());
    if (showVersion) {
        cliOut(ProgramVersionText());
        return 0;
    }
    if (showHelp) {
        printUsage();
        return 0;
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
