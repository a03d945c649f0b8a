#pragma once

#include <QString>
#include <QStringList>
#include <functional>

// One sub-command of the `orvik` program. Each command lives in its own cmd_*.cpp and
// registers itself with a static CliRegistrar; main() parses the common options
// (--home, --server) and dispatches on the first remaining word.
struct CliContext {
    QStringList args;  // the words after the command name
};

struct CliCommand {
    QString name;
    QString usage;  // one line for the help text, e.g. "receive"
    std::function<int(const CliContext&)> run;
    bool gui = false;  // draws text (printing): runs in a GUI application without a window
};

class CliRegistrar {
public:
    explicit CliRegistrar(CliCommand command);
};

const QList<CliCommand>& cliCommands();

// Output helpers: UTF-8 on stdout/stderr, one line each.
void cliOut(const QString& line);
void cliErr(const QString& line);
