#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

namespace fb {
class Transaction;
}

// Keeps a database file in the form this program's statements rely on, whatever program made
// it. A database installed by an older program carries the tables and the named objects every
// version shares, but the parts each implementation chose for itself (the staging table's row
// number, the triggers and generators that assign keys, secondary indexes, procedure bodies)
// may have other names or be missing. The creation script is the one description of this
// program's own objects: every check here takes its statements from it.
class SchemaKeeper {
public:
    explicit SchemaKeeper(fb::Transaction& transaction);

    // Before any upgrade step: rebuilds the staging table in this program's form when it has
    // another (a row-number column of another name, triggers of its own, columns unknown
    // here). The table holds nothing between imports, so nothing is lost. A price merge
    // procedure that refers to the old table is replaced first: by the form of `version` when
    // one is known here, otherwise by an empty body that the next upgrade step replaces.
    void EnsureStagingTable(int version);

    // After the last step, and at every start: the generators, triggers, indexes, procedures
    // and this program's own tables of the creation script exist in its form; what is missing
    // is created, a
    // procedure whose body differs is replaced, and the key generators stand at or above the
    // highest key already in their tables. Costs a few catalogue reads when all is in place.
    void EnsureProgramObjects();

    // True when `statement`'s effect is already in the database (a column or an index that
    // exists, an object to drop that is gone), so that a step interrupted half-way can be run
    // again from its start. Statements of other kinds are never taken as done.
    bool EffectPresent(const QString& statement);

    // Names of what EnsureProgramObjects created or replaced in its last run (for the log of
    // tests and the command line).
    const QStringList& Repaired() const { return repaired_; }

    bool TableExists(const QString& table);
    bool ColumnExists(const QString& table, const QString& column);
    bool IndexExists(const QString& index);
    bool TriggerExists(const QString& trigger);
    bool GeneratorExists(const QString& generator);
    bool ProcedureExists(const QString& procedure);
    bool ConstraintExists(const QString& constraint);
    QStringList Columns(const QString& table);
    QStringList TriggersOn(const QString& table);

private:
    bool stagingInProgramForm();
    void rebuildStaging(int version);
    void syncKeyGenerator(const QString& generator, const QString& table, const QString& column);
    bool procedureBodyDiffers(const QString& procedure, const QString& createStatement);
    bool triggerBodyDiffers(const QString& trigger, const QString& createStatement);
    QVariant scalar(const QString& sql, const QString& name);
    bool named(const char* catalogue, const char* nameColumn, const QString& name);
    QStringList namesOf(const QString& sql, const QString& table);
    void run(const QString& statement);

    fb::Transaction& transaction_;
    QStringList repaired_;
};
