#pragma once

#include "database/Query.h"
#include "database/fb/FbDatabase.h"

#include <QMap>
#include <QString>
#include <functional>

// The main data module: the one connection, the one transaction, every named statement
// the program runs, the schema upgrade at creation and the open-order state.
//
// Usage:
//   TdmlMain dm;                        // opens Data/DB.gdb of the program folder, upgrades
//   Query& q = dm.query("qryGetRem");   // or dm.qryGetRem
//   q.Close(); q.SetParam("InvItemID", 5); q.Open();
//   qint64 r = q.FieldByName("REMAINDER").AsLargeInt();
//   dm.tranOrvikClient.CommitRetaining();
class TdmlMain {
public:
    // Shows the upgrade failure message; the program's window gives a message box, the
    // command line writes to stderr. Without one, the message is only kept.
    using MessageSink = std::function<void(const QString&)>;

    // Creates the module on the program's database (DatabaseConnectParams) and runs
    // DataModuleCreate.
    explicit TdmlMain(MessageSink showMessage = {});
    TdmlMain(const fb::ConnectParams& params, MessageSink showMessage = {});
    ~TdmlMain();
    TdmlMain(const TdmlMain&) = delete;
    TdmlMain& operator=(const TdmlMain&) = delete;

    fb::Database dbsOrvikClient;
    fb::Transaction tranOrvikClient;

    // Schema check and upgrade, reconnect, state reset, preparation of the frequent
    // statements. Returns false when the upgrade failed (the message has been shown).
    bool DataModuleCreate();
    bool UpgradeFailed() const { return upgradeFailed_; }
    const QString& UpgradeMessage() const { return upgradeMessage_; }
    int SchemaVersion() const { return schemaVersion_; }  // as read/reached by DataModuleCreate

    // Recounts the selectivity of the indexes the price grid, the maker list and the price
    // merge use, so that plans chosen on a database that grew from empty stay right. Commits
    // retaining (the statistics are metadata): run it after a unit of work is committed.
    void RecomputeIndexStatistics();

    // Gives every position not placed yet (new, or its title changed) its place in the Russian
    // title order the price grid and the search read the price list by (SP_TITLEORDER). Costs
    // one index probe when all are placed. Writes in the open transaction without committing.
    void PlaceTitles();

    // Writes the cached changes of each dataset and commits retaining.
    void ApplyUpdates(std::initializer_list<Dataset*> datasets);

    // Every named statement by its name; throws OrvikError for an unknown name.
    Query& query(const QString& name);
    QStringList queryNames() const { return queries_.keys(); }

    // Open-order state (the order rules give these their meaning).
    int CurrentOrderID = 0;
    int CurrentFullPrice = 1;
    double PriceListDate = 0;  // day count from 1899-12-30 with the time as fraction; 0 = none
    double CurrentMargin = 0;
    double CurrentMarginPrice = 0;
    bool RefreshingOrderRow = false;
    bool SavingDescription = false;
    bool TypingQuantity = false;
    bool Locating = false;

    // Reference lists and price import.
    Query qryCheckDrug, qryDrugInsert, qryDrugUpdate;
    Query qryCheckOutForm, qryOutFormInsert, qryOutFormUpdate;
    Query qryCheckMaker, qryMakerInsert, qryMakerUpdate;
    Query qryClearTmpPrice, qryGenTmpInvItemsSetZero, qryTmpPriceInsert, qryTmpPriceUpdLifeDrug,
        SP_PRICEIMPORT;
    // Settings.
    Query qrySettings, qrySettingsUpdDiscount, qrySettingsUpdMargin, qrySettingsUpdTime,
        qrySettingsUpdExeTime;
    Query qrySettingsUpdRAS, qrySettingsUpdRasATSCode, qrySettingsUpdRASPulse, qrySettingsUpdProxy;
    Query qrySettingsUpdClientCode, qryUpdExportSettings;
    // Schema version.
    Query qryGetVerID, qryUpdVerID;
    // Orders.
    Query qryOrders, qryOrdIdent, qryGetOrderSum, qryLastOrder, qryFindEmptyOrder, qryLastFullPrice;
    Query qryCheckForNotSent, qryFixOrder, qryOrderDetail, qryOImLstSend, qryGetCost, qryGetRem;
    Query SP_OIMUPDRECORD, SP_DELETEORDER, SP_CLONEORDER;
    // Price grid and search.
    Query qryOImLst, qryDrugSearch;
    // Lists and printing.
    Query qryDrugList, qryMakerList, qryPrtOrder, qryPrtOrderItems;

private:
    void registerQueries();
    void setDefaults();
    void closeAll();
    void runUpgrade();

    MessageSink showMessage_;
    QMap<QString, Query*> queries_;
    bool upgradeFailed_ = false;
    QString upgradeMessage_;
    int schemaVersion_ = 0;
};
