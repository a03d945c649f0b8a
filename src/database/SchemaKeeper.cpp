#include "database/SchemaKeeper.h"

#include "database/ScriptRunner.h"
#include "database/SqlScripts.h"
#include "database/fb/FbDatabase.h"
#include "database/fb/FbStatement.h"

#include <QRegularExpression>

#include <algorithm>
#include <tuple>

namespace {

const QString kStaging = QStringLiteral("TBLTMPINVITEMS");
const QString kStagingRowNumber = QStringLiteral("TMPINVITEMID");
const QString kPriceMerge = QStringLiteral("SP_PRICEIMPORT");

QRegularExpression pattern(const char* re)
{
    return QRegularExpression(QString::fromLatin1(re), QRegularExpression::CaseInsensitiveOption);
}

// The name a statement of the creation script makes ("CREATE INDEX X ON ..." gives X), with the
// kind of object; empty for statements that make nothing by name.
struct Made {
    QString kind;  // GENERATOR, TABLE, CONSTRAINT, INDEX, TRIGGER, PROCEDURE
    QString name;
    QString table;  // the table an index, trigger or constraint belongs to
};

Made madeBy(const QString& statement)
{
    static const QRegularExpression generator = pattern("^CREATE\\s+(GENERATOR|SEQUENCE)\\s+(\\w+)");
    static const QRegularExpression table = pattern("^CREATE\\s+TABLE\\s+(\\w+)");
    static const QRegularExpression constraint =
        pattern("^ALTER\\s+TABLE\\s+(\\w+)\\s+ADD\\s+CONSTRAINT\\s+(\\w+)");
    static const QRegularExpression index = pattern(
        "^CREATE\\s+(UNIQUE\\s+)?((ASC|ASCENDING|DESC|DESCENDING)\\s+)?INDEX\\s+(\\w+)\\s+ON\\s+(\\w+)");
    static const QRegularExpression trigger = pattern("^CREATE\\s+TRIGGER\\s+(\\w+)\\s+FOR\\s+(\\w+)");
    static const QRegularExpression procedure = pattern("^CREATE\\s+PROCEDURE\\s+(\\w+)");
    static const QRegularExpression column =
        pattern("^ALTER\\s+TABLE\\s+(\\w+)\\s+ADD\\s+(?!CONSTRAINT\\b)(\\w+)");
    QRegularExpressionMatch m;
    if ((m = generator.match(statement)).hasMatch())
        return {QStringLiteral("GENERATOR"), m.captured(2).toUpper(), {}};
    if ((m = table.match(statement)).hasMatch())
        return {QStringLiteral("TABLE"), m.captured(1).toUpper(), m.captured(1).toUpper()};
    if ((m = constraint.match(statement)).hasMatch())
        return {QStringLiteral("CONSTRAINT"), m.captured(2).toUpper(), m.captured(1).toUpper()};
    if ((m = index.match(statement)).hasMatch())
        return {QStringLiteral("INDEX"), m.captured(4).toUpper(), m.captured(5).toUpper()};
    if ((m = trigger.match(statement)).hasMatch())
        return {QStringLiteral("TRIGGER"), m.captured(1).toUpper(), m.captured(2).toUpper()};
    if ((m = procedure.match(statement)).hasMatch())
        return {QStringLiteral("PROCEDURE"), m.captured(1).toUpper(), {}};
    if ((m = column.match(statement)).hasMatch())
        return {QStringLiteral("COLUMN"), m.captured(2).toUpper(), m.captured(1).toUpper()};
    return {};
}

const QStringList& creationStatements()
{
    static const QStringList statements = ScriptRunner::Split(CreateDatabaseScript());
    return statements;
}

// The column names of a CREATE TABLE statement, in order.
QStringList columnsOf(const QString& createTable)
{
    QStringList columns;
    const qsizetype open = createTable.indexOf(QLatin1Char('('));
    static const QRegularExpression line = pattern("^\\s*(\\w+)\\s+\\w");
    for (const QString& l : createTable.mid(open + 1).split(QLatin1Char('\n'))) {
        const auto m = line.match(l);
        if (m.hasMatch() && m.captured(1).compare(QLatin1String("CONSTRAINT"), Qt::CaseInsensitive) != 0)
            columns << m.captured(1).toUpper();
    }
    return columns;
}

// A procedure's body as the catalogue keeps it: what follows the header's "AS".
QString bodyOf(const QString& createProcedure)
{
    static const QRegularExpression as =
        pattern("\\)\\s*\\n\\s*AS\\s*\\n|^CREATE\\s+PROCEDURE\\s+\\w+\\s*\\n\\s*AS\\s*\\n");
    const auto m = as.match(createProcedure);
    return m.hasMatch() ? createProcedure.mid(m.capturedEnd()) : QString();
}

// A trigger's source as the catalogue keeps it: the header's "AS" and what follows.
QString triggerSourceOf(const QString& createTrigger)
{
    static const QRegularExpression as = pattern("\\n\\s*AS\\s*\\n");
    const auto m = as.match(createTrigger);
    return m.hasMatch() ? createTrigger.mid(m.capturedStart()) : QString();
}

QString createOrAlterTrigger(const QString& createTrigger)
{
    static const QRegularExpression create = pattern("^CREATE\\s+TRIGGER");
    QString s = createTrigger;
    return s.replace(create, QStringLiteral("CREATE OR ALTER TRIGGER"));
}

QString createOrAlter(const QString& createProcedure)
{
    static const QRegularExpression create = pattern("^CREATE\\s+PROCEDURE");
    QString s = createProcedure;
    return s.replace(create, QStringLiteral("CREATE OR ALTER PROCEDURE"));
}

// The statement of `script` that alters or creates the price merge procedure, empty if none.
QString priceMergeIn(const QString& script)
{
    static const QRegularExpression re = pattern("^(ALTER|CREATE)\\s+PROCEDURE\\s+SP_PRICEIMPORT\\b");
    for (const QString& s : ScriptRunner::Split(script))
        if (re.match(s).hasMatch()) return s;
    return {};
}

}  // namespace

SchemaKeeper::SchemaKeeper(fb::Transaction& transaction) : transaction_(transaction) {}

QVariant SchemaKeeper::scalar(const QString& sql, const QString& name)
{
    fb::Statement st(transaction_, sql);
    if (st.HasParam(QStringLiteral("N"))) st.SetParam(QStringLiteral("N"), name.toUpper());
    const QList<QVariantList> rows = st.FetchAll();
    return rows.isEmpty() || rows.first().isEmpty() ? QVariant() : rows.first().first();
}

void SchemaKeeper::run(const QString& statement)
{
    fb::Statement st(transaction_, statement, fb::Statement::RawText);
    st.Prepare();
    st.Execute();
    // DDL takes effect for the statements after it only once committed, and a generator set
    // anew (not DDL to the engine) would be undone by the reconnect that follows the upgrade.
    transaction_.CommitRetaining();
}

bool SchemaKeeper::named(const char* catalogue, const char* nameColumn, const QString& name)
{
    return scalar(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2 = :N")
                      .arg(QLatin1String(catalogue), QLatin1String(nameColumn)),
                  name)
               .toInt() > 0;
}

bool SchemaKeeper::TableExists(const QString& table)
{
    return named("RDB$RELATIONS", "RDB$RELATION_NAME", table);
}

bool SchemaKeeper::ColumnExists(const QString& table, const QString& column)
{
    return Columns(table).contains(column.toUpper());
}

bool SchemaKeeper::IndexExists(const QString& index)
{
    return named("RDB$INDICES", "RDB$INDEX_NAME", index);
}

bool SchemaKeeper::TriggerExists(const QString& trigger)
{
    return named("RDB$TRIGGERS", "RDB$TRIGGER_NAME", trigger);
}

bool SchemaKeeper::GeneratorExists(const QString& generator)
{
    return named("RDB$GENERATORS", "RDB$GENERATOR_NAME", generator);
}

bool SchemaKeeper::ProcedureExists(const QString& procedure)
{
    return named("RDB$PROCEDURES", "RDB$PROCEDURE_NAME", procedure);
}

bool SchemaKeeper::ConstraintExists(const QString& constraint)
{
    return named("RDB$RELATION_CONSTRAINTS", "RDB$CONSTRAINT_NAME", constraint);
}

QStringList SchemaKeeper::namesOf(const QString& sql, const QString& table)
{
    fb::Statement st(transaction_, sql);
    st.SetParam(QStringLiteral("N"), table.toUpper());
    QStringList names;
    for (const QVariantList& r : st.FetchAll()) names << r.value(0).toString();
    return names;
}

QStringList SchemaKeeper::Columns(const QString& table)
{
    return namesOf(QStringLiteral("SELECT TRIM(RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS "
                                  "WHERE RDB$RELATION_NAME = :N ORDER BY RDB$FIELD_POSITION"),
                   table);
}

QStringList SchemaKeeper::TriggersOn(const QString& table)
{
    return namesOf(QStringLiteral("SELECT TRIM(RDB$TRIGGER_NAME) FROM RDB$TRIGGERS "
                                  "WHERE RDB$RELATION_NAME = :N AND COALESCE(RDB$SYSTEM_FLAG, 0) = 0"),
                   table);
}

bool SchemaKeeper::EffectPresent(const QString& statement)
{
    const QString s = statement.simplified();
    static const QRegularExpression addColumns =
        pattern("^ALTER\\s+TABLE\\s+(\\w+)\\s+ADD\\s+(?!CONSTRAINT\\b)");
    static const QRegularExpression addColumn = pattern("\\bADD\\s+(\\w+)");
    static const QRegularExpression drop =
        pattern("^DROP\\s+(PROCEDURE|TABLE|INDEX|TRIGGER|GENERATOR|SEQUENCE)\\s+(\\w+)");
    QRegularExpressionMatch m;
    if ((m = addColumns.match(s)).hasMatch()) {
        const QStringList existing = Columns(m.captured(1));
        for (auto it = addColumn.globalMatch(s); it.hasNext();)
            if (!existing.contains(it.next().captured(1).toUpper())) return false;
        return true;
    }
    if ((m = drop.match(s)).hasMatch()) {
        const QString kind = m.captured(1).toUpper();
        const QString name = m.captured(2);
        if (kind == QLatin1String("PROCEDURE")) return !ProcedureExists(name);
        if (kind == QLatin1String("TABLE")) return !TableExists(name);
        if (kind == QLatin1String("INDEX")) return !IndexExists(name);
        if (kind == QLatin1String("TRIGGER")) return !TriggerExists(name);
        return !GeneratorExists(name);
    }
    const Made made = madeBy(s);
    if (made.kind == QLatin1String("GENERATOR")) return GeneratorExists(made.name);
    if (made.kind == QLatin1String("TABLE")) return TableExists(made.name);
    if (made.kind == QLatin1String("CONSTRAINT")) return ConstraintExists(made.name);
    if (made.kind == QLatin1String("INDEX")) return IndexExists(made.name);
    if (made.kind == QLatin1String("TRIGGER")) return TriggerExists(made.name);
    if (made.kind == QLatin1String("PROCEDURE")) return ProcedureExists(made.name);
    return false;
}

bool SchemaKeeper::stagingInProgramForm()
{
    const QStringList columns = Columns(kStaging);
    if (!columns.contains(kStagingRowNumber)) return false;
    QStringList known;
    for (const QString& s : creationStatements()) {
        const Made made = madeBy(s);
        if (made.kind == QLatin1String("TABLE") && made.name == kStaging) known = columnsOf(s);
    }
    for (const QString& c : columns)
        if (!known.contains(c)) return false;
    const QStringList triggers = TriggersOn(kStaging);
    return triggers == QStringList{QStringLiteral("TBLTMPINVITEMS_BI")};
}

void SchemaKeeper::EnsureStagingTable(int version)
{
    if (TableExists(kStaging) && stagingInProgramForm()) return;
    rebuildStaging(version);
}

void SchemaKeeper::rebuildStaging(int version)
{
    // The merge procedure refers to the table: it is emptied first so the table can go. So does
    // the recording of the price-list changes, which EnsureProgramObjects makes again.
    if (ProcedureExists(kPriceMerge))
        run(QStringLiteral("ALTER PROCEDURE SP_PRICEIMPORT AS BEGIN EXIT; END"));
    if (ProcedureExists(QStringLiteral("SP_PRICECHANGES")))
        run(QStringLiteral("DROP PROCEDURE SP_PRICECHANGES"));
    if (TableExists(kStaging)) run(QStringLiteral("DROP TABLE TBLTMPINVITEMS"));
    for (const QString& s : creationStatements()) {
        const Made made = madeBy(s);
        const bool staging = made.table == kStaging || made.name == QLatin1String("GEN_TMPINVITEMID");
        if (staging && !EffectPresent(s)) run(s);
    }
    repaired_ << kStaging;
    // The merge in the form the upgrade step of the version the database is at gave it; before
    // version 9 the next upgrade step gives it its form. The program's own form, which reads the
    // program's own columns (a database of another program may not have them yet), follows in
    // EnsureProgramObjects, which every start runs after the upgrade steps.
    for (int v = std::min(version, kSchemaVersion); v >= 9; --v) {
        const QString merge = priceMergeIn(UpgradeScript(v));
        if (merge.isEmpty()) continue;
        run(merge);
        break;
    }
}

bool SchemaKeeper::procedureBodyDiffers(const QString& procedure, const QString& createStatement)
{
    const QVariant source =
        scalar(QStringLiteral("SELECT CAST(RDB$PROCEDURE_SOURCE AS VARCHAR(30000) CHARACTER SET "
                              "WIN1251) FROM RDB$PROCEDURES WHERE RDB$PROCEDURE_NAME = :N"),
               procedure);
    if (source.isNull()) return true;
    return source.toString().simplified() != bodyOf(createStatement).simplified();
}

bool SchemaKeeper::triggerBodyDiffers(const QString& trigger, const QString& createStatement)
{
    const QVariant source =
        scalar(QStringLiteral("SELECT CAST(RDB$TRIGGER_SOURCE AS VARCHAR(30000) CHARACTER SET "
                              "WIN1251) FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME = :N"),
               trigger);
    if (source.isNull()) return true;
    return source.toString().simplified() != triggerSourceOf(createStatement).simplified();
}

void SchemaKeeper::syncKeyGenerator(const QString& generator, const QString& table, const QString& column)
{
    // Keys written by another program's generator: new keys continue above the highest one.
    // This runs at every start: a key above the generator is looked for through the key's
    // index first (MAX would read the whole table, the index being ascending).
    const qint64 current =
        scalar(QStringLiteral("SELECT GEN_ID(%1, 0) FROM RDB$DATABASE").arg(generator), QString())
            .toLongLong();
    const QVariant above = scalar(
        QStringLiteral("SELECT FIRST 1 %1 FROM %2 WHERE %1 > %3").arg(column, table).arg(current), QString());
    if (above.isNull()) return;
    const QVariant highest = scalar(QStringLiteral("SELECT MAX(%1) FROM %2").arg(column, table), QString());
    if (highest.isNull() || current >= highest.toLongLong()) return;
    run(QStringLiteral("SET GENERATOR %1 TO %2").arg(generator).arg(highest.toLongLong()));
    repaired_ << generator;
}

void SchemaKeeper::EnsureProgramObjects()
{
    repaired_.clear();
    // Positions keyed before they kept a search title or the grid's titles are keyed again,
    // which gives them these.
    const QStringList positionColumns = Columns(QStringLiteral("TBLINVITEMS"));
    const bool keptTitlesMissing = !positionColumns.contains(QStringLiteral("SEARCHTITLE")) ||
                                   !positionColumns.contains(QStringLiteral("GRIDTITLE")) ||
                                   !positionColumns.contains(QStringLiteral("GRIDMAKER"));
    const bool sortKeysMissing = !positionColumns.contains(QStringLiteral("TITLESORTKEY"));
    for (const QString& s : creationStatements()) {
        const Made made = madeBy(s);
        // The shared tables and their keys are kept by the upgrade steps; a table of this
        // program's own that a database lacks (made by another program or before the table
        // existed) is created with its key.
        if (made.kind.isEmpty() || made.kind == QLatin1String("CONSTRAINT")) continue;
        if (made.kind == QLatin1String("TABLE")) {
            if (TableExists(made.name)) continue;
            run(s);
        } else if (made.kind == QLatin1String("PROCEDURE")) {
            if (!procedureBodyDiffers(made.name, s)) continue;
            run(createOrAlter(s));
        } else if (made.kind == QLatin1String("TRIGGER")) {
            // A trigger of an earlier form (or another program's body under our name) is
            // brought to the form this program's queries rely on.
            if (!triggerBodyDiffers(made.name, s)) continue;
            run(createOrAlterTrigger(s));
        } else {
            if (EffectPresent(s)) continue;
            run(s);
        }
        repaired_ << made.name;
    }
    // Rows written before their table kept a sort key (or by another program) get theirs.
    for (const auto& [table, title, key] : {std::tuple{"TBLDRUGS", "DRUGTITLE", "DRUGTITLEKEY"},
                                            std::tuple{"TBLOUTFORMS", "OUTFORMTITLE", "OUTFORMTITLEKEY"},
                                            std::tuple{"TBLMAKERS", "MAKERTITLE", "MAKERTITLEKEY"}}) {
        fb::Statement fill(transaction_,
                           QStringLiteral("UPDATE %1 SET %2 = %2 WHERE %3 IS NULL AND %2 IS NOT NULL")
                               .arg(QLatin1String(table), QLatin1String(title), QLatin1String(key)));
        fill.Execute();
    }
    // The dense places of the grid's order that came before the sort keys: their triggers and
    // procedure have the key's bodies by now, so the column and its index can go.
    if (Columns(QStringLiteral("TBLINVITEMS")).contains(QStringLiteral("TITLEORDER"))) {
        if (IndexExists(QStringLiteral("IDX_TBLINVITEMS_TITLEORDER")))
            run(QStringLiteral("DROP INDEX IDX_TBLINVITEMS_TITLEORDER"));
        run(QStringLiteral("ALTER TABLE TBLINVITEMS DROP TITLEORDER"));
        repaired_ << QStringLiteral("TITLEORDER");
    }
    if (keptTitlesMissing)
        fb::Statement(transaction_, QStringLiteral("UPDATE TBLINVITEMS SET TITLESORTKEY = NULL")).Execute();
    // A database new to the sort keys gets them now rather than at the first open of the grid
    // (later, positions left without one are keyed by the receive and before each open).
    if (keptTitlesMissing || sortKeysMissing)
        fb::Statement(transaction_, QStringLiteral("EXECUTE PROCEDURE SP_TITLEORDER")).Execute();
    transaction_.CommitRetaining();
    syncKeyGenerator(QStringLiteral("GEN_INVITEMID"), QStringLiteral("TBLINVITEMS"),
                     QStringLiteral("INVITEMID"));
    syncKeyGenerator(QStringLiteral("GEN_ORDERITEMID"), QStringLiteral("TBLORDERITEMS"),
                     QStringLiteral("ORDERITEMID"));
    syncKeyGenerator(QStringLiteral("GEN_ORDERID"), QStringLiteral("TBLORDERS"), QStringLiteral("ORDERID"));
}
