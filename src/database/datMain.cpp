#include "database/datMain.h"

#include "common/OrvikError.h"
#include "database/DatabaseFile.h"
#include "database/PriceFilter.h"
#include "database/SchemaKeeper.h"
#include "database/ScriptRunner.h"
#include "database/SqlScripts.h"
#include "database/datMainSql.h"
#include "database/fb/FbApi.h"
#include "database/fb/FbStatement.h"

#include <QElapsedTimer>
#include <QSysInfo>
#include <QThread>

#include <pwd.h>
#include <unistd.h>

namespace {

const char* const kUpgradeFailed =
    "При обновлении структуры базы произошли ошибки, обратитесь к Вашему менеджеру\r\n";
const char* const kVersionTooOld = "Обновление базы версии ниже \"VerID < 8\" не поддерживается";

}  // namespace

DataModuleConnection::DataModuleConnection(const fb::ConnectParams& params)
    : dbsOrvikClient(params), tranOrvikClient(dbsOrvikClient)
{
}

TdmlMain::TdmlMain(MessageSink showMessage) : TdmlMain(DatabaseConnectParams(), std::move(showMessage)) {}

TdmlMain::TdmlMain(const fb::ConnectParams& params, MessageSink showMessage)
    : DataModuleConnection(params), NamedQueries(tranOrvikClient), showMessage_(std::move(showMessage))
{
    setDefaults();
    DataModuleCreate();
}

TdmlMain::~TdmlMain()
{
    closeAll();
    try {
        dbsOrvikClient.Close();  // the transaction's default action: rollback
    } catch (...) {
    }
}

void TdmlMain::setDefaults()
{
    // Parameter defaults of the statements that have them.
    qryFixOrder.SetParam(QStringLiteral("FULLPRICE"), 1);
    qryGetRem.SetParam(QStringLiteral("FULLPRICE"), 1);
    for (Query* q : {&qryOImLst, &qryDrugSearch}) {
        q->SetParam(QStringLiteral("FullPrice"), 1);
        q->SetParam(QStringLiteral("ViewOrder"), 0);
        SetPriceFilter(*q, PriceFilter::All);
        q->SetParam(QStringLiteral("MakerID"), 0);
    }
    qryDrugList.SetParam(QStringLiteral("FULLPRICE"), 1);

    qryOrders.CachedUpdates = true;
    qryOrders.SetUpdateSql({QString::fromUtf8(sql::usqOrdersModify), QString::fromUtf8(sql::usqOrdersInsert),
                            QString::fromUtf8(sql::usqOrdersDelete)});
    qryFixOrder.CachedUpdates = true;
    // The corrections are already made by SP_FIXORDER; applying the cache only commits them.
    qryFixOrder.OnUpdateRecord = [](Dataset&, UpdateKind) { return UpdateAction::Applied; };
    qryOImLst.CachedUpdates = true;
    // Order lines reach the database only through SP_OIMUPDRECORD.
    qryOImLst.OnUpdateRecord = [](Dataset&, UpdateKind) { return UpdateAction::Applied; };
    // Both read the price list along the positions' sort keys; whoever wrote positions last
    // (the import, another program, a test) may have left some without one.
    qryOImLst.BeforeOpen = [this](Dataset&) {
        PlaceTitles();
        bindCustomerDiscount(qryOImLst);
    };
    qryDrugSearch.BeforeOpen = [this](Dataset&) {
        PlaceTitles();
        const QVariant title = qryDrugSearch.Param(QStringLiteral("Title"));
        const bool whole = title.isNull() || title.toString() == QLatin1String("%");
        const QString text = QString::fromUtf8(whole ? sql::qryDrugSearch : sql::qryDrugSearchFragment);
        if (qryDrugSearch.SQL() != text) qryDrugSearch.SetSQL(text);
        bindCustomerDiscount(qryDrugSearch);
    };
    qryDrugSearch.CachedUpdates = true;
    qryDrugSearch.OnUpdateRecord = [](Dataset&, UpdateKind) { return UpdateAction::Applied; };
}

void TdmlMain::closeAll()
{
    for (Query* q : AllQueries()) q->Close();
}

void TdmlMain::ApplyUpdates(std::initializer_list<Dataset*> datasets)
{
    for (Dataset* d : datasets) d->ApplyUpdates();
    tranOrvikClient.CommitRetaining();
    for (Dataset* d : datasets) d->CommitUpdates();
}

void RunRetryingConflicts(const std::function<void()>& statement)
{
    constexpr int kAttempts = 4;
    for (int attempt = 1;; ++attempt) {
        QElapsedTimer waited;
        waited.start();
        try {
            statement();
            return;
        } catch (const fb::FbError& e) {
            // A statement that waited out the whole lock timeout met a connection that is not
            // finishing: tell the user rather than wait again.
            const bool timedOut =
                waited.elapsed() >= (fb::TransactionOptions::kDefaultLockTimeout - 1) * 1000;
            if (!e.IsConflict() || timedOut || attempt == kAttempts) throw;
        }
        QThread::msleep(50 * attempt);
    }
}

QString TdmlMain::ReceivingElsewhereText()
{
    return QStringLiteral("Прайс-лист уже принимается на другом рабочем месте");
}

void TdmlMain::LockPriceReception()
{
    // The version row is written only by an upgrade, so nothing else ever waits for it.
    const QString lockRow = QStringLiteral("SELECT VERID FROM TBLVERSIONS WITH LOCK");
    const auto refused = [](const fb::FbError& e) {
        if (e.IsConflict()) throw OrvikError(ReceivingElsewhereText());
        throw;
    };
    // The shared transaction would wait its lock timeout for the other receive; a probe that
    // does not wait tells at once. It keeps nothing: its rollback frees the row again.
    {
        fb::Transaction probe(dbsOrvikClient, fb::TransactionOptions::NoWait());
        try {
            fb::Statement(probe, lockRow).FetchAll();
        } catch (const fb::FbError& e) {
            refused(e);
        }
        probe.Rollback();
    }
    try {
        fb::Statement(tranOrvikClient, lockRow).FetchAll();
    } catch (const fb::FbError& e) {
        refused(e);
    }
}

void TdmlMain::bindCustomerDiscount(Query& priceQuery)
{
    // The discount the grid's prices are reduced by, as SP_GETCOST reads it (none without settings).
    const QVariant discount =
        fb::Statement(tranOrvikClient, QStringLiteral("SELECT COALESCE(MAX(CUSTOMERDISCOUNT), 0) "
                                                      "FROM TBLSETTINGS"))
            .FetchAll()
            .value(0)
            .value(0);
    priceQuery.SetParam(QStringLiteral("Discount"), discount.isNull() ? QVariant(0.0) : discount);
}

void TdmlMain::PlaceTitles()
{
    fb::Statement(tranOrvikClient, QString::fromUtf8(sql::SP_TITLEORDER)).Execute();
}

bool TdmlMain::IndexStatisticsOutdated()
{
    // The primary key's selectivity is one over the rows counted; the key generator tells how
    // many positions there are now, as positions are never deleted.
    const QList<QVariantList> rows =
        fb::Statement(tranOrvikClient,
                      QStringLiteral("SELECT (SELECT RDB$STATISTICS FROM RDB$INDICES I "
                                     "JOIN RDB$RELATION_CONSTRAINTS C ON C.RDB$INDEX_NAME = I.RDB$INDEX_NAME "
                                     "WHERE C.RDB$RELATION_NAME = 'TBLINVITEMS' "
                                     "AND C.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY'), "
                                     "GEN_ID(GEN_INVITEMID, 0) FROM RDB$DATABASE"))
            .FetchAll();
    if (rows.isEmpty()) return true;
    const double selectivity = rows.first().value(0).toDouble();
    const double positions = rows.first().value(1).toDouble();
    if (selectivity <= 0 || positions <= 0) return true;
    const double counted = 1 / selectivity;
    return positions > counted * 1.1 || positions < counted * 0.9;
}

void TdmlMain::RecomputeIndexStatistics()
{
    // Every index of the large tables, whatever its name (a database made by another program
    // keeps its own); the staging table is left alone, it is empty between imports.
    fb::Statement list(
        tranOrvikClient,
        QStringLiteral("SELECT TRIM(RDB$INDEX_NAME) FROM RDB$INDICES WHERE RDB$RELATION_NAME IN "
                       "('TBLINVITEMS', 'TBLORDERITEMS', 'TBLORDERS', 'TBLDRUGS', 'TBLOUTFORMS', "
                       "'TBLMAKERS') AND COALESCE(RDB$INDEX_INACTIVE, 0) = 0"));
    QStringList indexes;
    for (const QVariantList& r : list.FetchAll()) indexes << r.value(0).toString();
    for (const QString& index : indexes) {
        // Quoted as the catalogue spells it: another program may have made lower-case or
        // otherwise delimited names, which an unquoted statement would not find.
        QString quoted = index;
        quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
        fb::Statement set(tranOrvikClient, QStringLiteral("SET STATISTICS INDEX \"%1\"").arg(quoted),
                          fb::Statement::RawText);
        set.Execute();
    }
    tranOrvikClient.CommitRetaining();
}

void TdmlMain::runUpgrade()
{
    qryGetVerID.Close();
    qryGetVerID.Open();
    int version = qryGetVerID.FieldByName(QStringLiteral("VERID")).AsInteger();
    qryGetVerID.Close();
    schemaVersion_ = version;
    if (version < 8) throw OrvikError(QString::fromUtf8(kVersionTooOld));
    SchemaKeeper keeper(tranOrvikClient);
    keeper.EnsureStagingTable(version);
    for (int target = 9; target <= kSchemaVersion; ++target) {
        if (version >= target) continue;
        // A step that stopped half-way at an earlier start goes on where it stopped.
        ScriptRunner(tranOrvikClient, [&keeper](const QString& s) {
            return keeper.EffectPresent(s);
        }).Run(UpgradeScript(target));
        qryUpdVerID.SetParam(QStringLiteral("VerID"), target);
        qryUpdVerID.ExecSQL();
        tranOrvikClient.CommitRetaining();
        version = target;
        schemaVersion_ = version;
    }
    keeper.EnsureProgramObjects();
}

bool TdmlMain::DataModuleCreate()
{
    upgradeFailed_ = false;
    connectionFailed_ = false;
    upgradeMessage_.clear();
    // A database that cannot be opened never got as far as its structure: the user reads which
    // database and why, not the upgrade's message.
    try {
        OpenDatabase(dbsOrvikClient);
    } catch (const std::exception& e) {
        upgradeFailed_ = connectionFailed_ = true;
        upgradeMessage_ = ErrorText(e);
        if (showMessage_) showMessage_(upgradeMessage_);
        return false;
    }
    try {
        runUpgrade();
    } catch (const std::exception& e) {
        upgradeFailed_ = true;
        upgradeMessage_ = QString::fromUtf8(kUpgradeFailed) + ErrorText(e);
    }
    if (upgradeFailed_) {
        if (showMessage_) showMessage_(upgradeMessage_);
        try {
            if (tranOrvikClient.InTransaction()) tranOrvikClient.RollbackRetaining();
        } catch (...) {
            // the connection may be the thing that failed
        }
        return false;
    }

    // The rest of the run sees the upgraded metadata.
    closeAll();
    dbsOrvikClient.Close();
    dbsOrvikClient.Open();

    TypingQuantity = false;
    CurrentFullPrice = 1;
    PrepareFrequent();
    // The journal of order lines names this workstation for every write of this connection.
    fb::Statement station(tranOrvikClient, QString::fromUtf8(sql::qrySetStation));
    station.SetParam(QStringLiteral("Station"), WorkstationName().left(100));
    station.FetchAll();
    return true;
}

QString TdmlMain::WorkstationName()
{
    QString user;
    if (const passwd* pw = getpwuid(geteuid()); pw && pw->pw_name) user = QString::fromLocal8Bit(pw->pw_name);
    if (user.isEmpty()) user = qEnvironmentVariable("USER");
    return user + QLatin1Char('@') + QSysInfo::machineHostName();
}

void TdmlMain::SetLineCause(const QString& cause)
{
    qrySetLineCause.Close();
    qrySetLineCause.SetParam(QStringLiteral("Cause"), cause.isEmpty() ? QVariant() : QVariant(cause));
    qrySetLineCause.Open();
    qrySetLineCause.Close();
}

void TdmlMain::StartTypingRun()
{
    qrySetTypingRun.Close();
    qrySetTypingRun.SetParam(QStringLiteral("Run"), ++typingRun_);
    qrySetTypingRun.Open();
    qrySetTypingRun.Close();
}

LineCauseScope::LineCauseScope(TdmlMain& dm, const QString& cause) : dm_(dm)
{
    dm_.SetLineCause(cause);
}

LineCauseScope::~LineCauseScope()
{
    try {
        dm_.SetLineCause(QString());
    } catch (...) {
        // the connection that failed the writes may fail this too; it ends the session anyway
    }
}
