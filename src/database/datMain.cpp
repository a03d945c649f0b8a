#include "database/datMain.h"

#include "common/OrvikError.h"
#include "database/DatabaseFile.h"
#include "database/SchemaKeeper.h"
#include "database/ScriptRunner.h"
#include "database/SqlScripts.h"
#include "database/datMainSql.h"
#include "database/fb/FbStatement.h"

namespace {

const char* const kUpgradeFailed =
    "При обновлении структуры базы произошли ошибки, обратитесь к Вашему менеджеру\r\n";
const char* const kVersionTooOld = "Обновление базы версии ниже \"VerID < 8\" не поддерживается";

}  // namespace

#define ORVIK_Q(name) name(tranOrvikClient, QStringLiteral(#name), QString::fromUtf8(sql::name))

TdmlMain::TdmlMain(MessageSink showMessage) : TdmlMain(DatabaseConnectParams(), std::move(showMessage)) {}

TdmlMain::TdmlMain(const fb::ConnectParams& params, MessageSink showMessage)
    : dbsOrvikClient(params),
      tranOrvikClient(dbsOrvikClient),
      ORVIK_Q(qryCheckDrug),
      ORVIK_Q(qryDrugInsert),
      ORVIK_Q(qryDrugUpdate),
      ORVIK_Q(qryCheckOutForm),
      ORVIK_Q(qryOutFormInsert),
      ORVIK_Q(qryOutFormUpdate),
      ORVIK_Q(qryCheckMaker),
      ORVIK_Q(qryMakerInsert),
      ORVIK_Q(qryMakerUpdate),
      ORVIK_Q(qryClearTmpPrice),
      ORVIK_Q(qryGenTmpInvItemsSetZero),
      ORVIK_Q(qryTmpPriceInsert),
      ORVIK_Q(qryTmpPriceUpdLifeDrug),
      ORVIK_Q(SP_PRICEIMPORT),
      ORVIK_Q(qrySettings),
      ORVIK_Q(qrySettingsUpdDiscount),
      ORVIK_Q(qrySettingsUpdMargin),
      ORVIK_Q(qrySettingsUpdTime),
      ORVIK_Q(qrySettingsUpdExeTime),
      ORVIK_Q(qrySettingsUpdRAS),
      ORVIK_Q(qrySettingsUpdRasATSCode),
      ORVIK_Q(qrySettingsUpdRASPulse),
      ORVIK_Q(qrySettingsUpdProxy),
      ORVIK_Q(qrySettingsUpdClientCode),
      ORVIK_Q(qryUpdExportSettings),
      ORVIK_Q(qryGetVerID),
      ORVIK_Q(qryUpdVerID),
      ORVIK_Q(qryOrders),
      ORVIK_Q(qryOrdIdent),
      ORVIK_Q(qryGetOrderSum),
      ORVIK_Q(qryLastOrder),
      ORVIK_Q(qryFindEmptyOrder),
      ORVIK_Q(qryLastFullPrice),
      ORVIK_Q(qryCheckForNotSent),
      ORVIK_Q(qryFixOrder),
      ORVIK_Q(qryOrderDetail),
      ORVIK_Q(qryOImLstSend),
      ORVIK_Q(qryGetCost),
      ORVIK_Q(qryGetRem),
      ORVIK_Q(SP_OIMUPDRECORD),
      ORVIK_Q(SP_DELETEORDER),
      ORVIK_Q(SP_CLONEORDER),
      ORVIK_Q(qryOImLst),
      ORVIK_Q(qryDrugSearch),
      ORVIK_Q(qryDrugList),
      ORVIK_Q(qryMakerList),
      ORVIK_Q(qryPrtOrder),
      ORVIK_Q(qryPrtOrderItems),
      showMessage_(std::move(showMessage))
{
    registerQueries();
    setDefaults();
    DataModuleCreate();
}

#undef ORVIK_Q

TdmlMain::~TdmlMain()
{
    closeAll();
    try {
        dbsOrvikClient.Close();  // the transaction's default action: rollback
    } catch (...) {
    }
}

void TdmlMain::registerQueries()
{
    for (Query* q : {&qryCheckDrug,
                     &qryDrugInsert,
                     &qryDrugUpdate,
                     &qryCheckOutForm,
                     &qryOutFormInsert,
                     &qryOutFormUpdate,
                     &qryCheckMaker,
                     &qryMakerInsert,
                     &qryMakerUpdate,
                     &qryClearTmpPrice,
                     &qryGenTmpInvItemsSetZero,
                     &qryTmpPriceInsert,
                     &qryTmpPriceUpdLifeDrug,
                     &SP_PRICEIMPORT,
                     &qrySettings,
                     &qrySettingsUpdDiscount,
                     &qrySettingsUpdMargin,
                     &qrySettingsUpdTime,
                     &qrySettingsUpdExeTime,
                     &qrySettingsUpdRAS,
                     &qrySettingsUpdRasATSCode,
                     &qrySettingsUpdRASPulse,
                     &qrySettingsUpdProxy,
                     &qrySettingsUpdClientCode,
                     &qryUpdExportSettings,
                     &qryGetVerID,
                     &qryUpdVerID,
                     &qryOrders,
                     &qryOrdIdent,
                     &qryGetOrderSum,
                     &qryLastOrder,
                     &qryFindEmptyOrder,
                     &qryLastFullPrice,
                     &qryCheckForNotSent,
                     &qryFixOrder,
                     &qryOrderDetail,
                     &qryOImLstSend,
                     &qryGetCost,
                     &qryGetRem,
                     &SP_OIMUPDRECORD,
                     &SP_DELETEORDER,
                     &SP_CLONEORDER,
                     &qryOImLst,
                     &qryDrugSearch,
                     &qryDrugList,
                     &qryMakerList,
                     &qryPrtOrder,
                     &qryPrtOrderItems})
        queries_.insert(q->Name(), q);
}

void TdmlMain::setDefaults()
{
    // Parameter defaults of the statements that have them.
    qryFixOrder.SetParam(QStringLiteral("FULLPRICE"), 1);
    qryGetRem.SetParam(QStringLiteral("FULLPRICE"), 1);
    for (Query* q : {&qryOImLst, &qryDrugSearch}) {
        q->SetParam(QStringLiteral("FullPrice"), 1);
        q->SetParam(QStringLiteral("ViewOrder"), 0);
        for (const char* name :
             {"FilterNDS18", "FilterNDS10", "FilterNDS0", "FilterLifeDrug", "FilterLimitLife", "MakerID"})
            q->SetParam(QString::fromLatin1(name), 0);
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
    // Both read the price list in the order SP_TITLEORDER keeps; whoever wrote positions last
    // (the import, another program, a test) may have left some unplaced.
    for (Query* q : {&qryOImLst, &qryDrugSearch}) q->BeforeOpen = [this](Dataset&) { PlaceTitles(); };
    qryDrugSearch.CachedUpdates = true;
    qryDrugSearch.OnUpdateRecord = [](Dataset&, UpdateKind) { return UpdateAction::Applied; };
}

Query& TdmlMain::query(const QString& name)
{
    Query* q = queries_.value(name);
    if (!q) throw OrvikError(QStringLiteral("Запрос %1 не найден").arg(name));
    return *q;
}

void TdmlMain::closeAll()
{
    for (Query* q : std::as_const(queries_)) q->Close();
}

void TdmlMain::ApplyUpdates(std::initializer_list<Dataset*> datasets)
{
    for (Dataset* d : datasets) d->ApplyUpdates();
    tranOrvikClient.CommitRetaining();
    for (Dataset* d : datasets) d->CommitUpdates();
}

void TdmlMain::PlaceTitles()
{
    fb::Statement(tranOrvikClient, QString::fromUtf8(sql::SP_TITLEORDER)).Execute();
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
        fb::Statement set(tranOrvikClient, QStringLiteral("SET STATISTICS INDEX %1").arg(index),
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
    upgradeMessage_.clear();
    try {
        runUpgrade();
    } catch (const OrvikError& e) {
        upgradeFailed_ = true;
        upgradeMessage_ = QString::fromUtf8(kUpgradeFailed) + e.message();
    } catch (const std::exception& e) {
        upgradeFailed_ = true;
        upgradeMessage_ = QString::fromUtf8(kUpgradeFailed) + QString::fromUtf8(e.what());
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

    SavingDescription = false;
    TypingQuantity = false;
    Locating = false;
    CurrentFullPrice = 1;

    for (Query* q : {&qryOrders, &qryOImLst, &qryDrugList, &qryMakerList, &qryCheckDrug, &qryCheckOutForm,
                     &qryCheckMaker, &qryDrugInsert, &qryOutFormInsert, &qryMakerInsert, &qryDrugUpdate,
                     &qryOutFormUpdate, &qryMakerUpdate, &qryTmpPriceInsert, &qryGetCost, &qryGetRem})
        q->Prepare();
    return true;
}
