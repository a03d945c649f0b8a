#pragma once

#include <QString>
#include <QStringList>

namespace fb {
class Transaction;
}

// Splits an SQL script into statements and runs them on one transaction, the way the
// program's creation and upgrade scripts are written:
//  - ";" ends a statement until "SET TERM ^ ;" switches the terminator (so procedure
//    bodies stay whole) and "SET TERM ; ^" switches it back;
//  - "COMMIT;" commits the transaction (retaining it);
//  - each DDL statement is committed as soon as it has run, so later statements see it;
//  - "SET SQL DIALECT" and "SET NAMES" lines are accepted and ignored (the connection
//    already fixes both).
// A failing statement raises the database's error; what ran before it and was committed
// stays committed.
class ScriptRunner {
public:
    explicit ScriptRunner(fb::Transaction& transaction) : transaction_(transaction) {}

    void Run(const QString& script);

    // The statements as the runner sees them (terminators stripped), for tests and tools.
    static QStringList Split(const QString& script);

private:
    fb::Transaction& transaction_;
};
