#pragma once

#include <QString>
#include <QStringList>

#include <functional>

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
    // Tells whether a statement's effect is already in the database; such a statement is
    // skipped, so that a script interrupted half-way can be run again from its start.
    using DonePredicate = std::function<bool(const QString& statement)>;

    explicit ScriptRunner(fb::Transaction& transaction, DonePredicate alreadyDone = {})
        : transaction_(transaction), alreadyDone_(std::move(alreadyDone))
    {
    }

    void Run(const QString& script);

    // The statements as the runner sees them (terminators stripped), for tests and tools.
    static QStringList Split(const QString& script);

private:
    fb::Transaction& transaction_;
    DonePredicate alreadyDone_;
};
