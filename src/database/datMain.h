#pragma once

#include "common/ReentryFlag.h"
#include "database/NamedQueries.h"
#include "database/Query.h"
#include "database/fb/FbDatabase.h"

#include <QString>
#include <functional>

// The main data module: the one connection, the one transaction, every named statement
// the program runs, the schema upgrade at creation and the open-order state.
//
// Usage:
//   TdmlMain dm;                        // opens Data/DB.gdb of the program folder, upgrades
//   Query& q = dm.qryGetRem;            // every statement of NamedQueries.h is a member
//   q.Close(); q.SetParam("InvItemID", 5); q.Open();
//   qint64 r = q.FieldByName("REMAINDER").AsLargeInt();
//   dm.tranOrvikClient.CommitRetaining();

// The connection and its one transaction, made before the statements that run on them.
struct DataModuleConnection {
    explicit DataModuleConnection(const fb::ConnectParams& params);
    fb::Database dbsOrvikClient;
    fb::Transaction tranOrvikClient;
};

// Runs one statement of a unit of work that another workstation may be writing at the same
// moment. The transaction waits for a row another connection holds; when that connection then
// commits, the engine refuses the statement with an update conflict (the row changed under
// it) and undoes the statement alone: it is run again, a few times, against the committed
// row. A conflict that remains, or a wait that timed out, is raised with fb::ConflictText().
void RunRetryingConflicts(const std::function<void()>& statement);

class TdmlMain;

// Names the cause of the journal entries of the order lines written while it lives; the writers'
// own again at its end, also when a write failed.
class LineCauseScope {
public:
    LineCauseScope(TdmlMain& dm, const QString& cause);
    ~LineCauseScope();
    LineCauseScope(const LineCauseScope&) = delete;
    LineCauseScope& operator=(const LineCauseScope&) = delete;

private:
    TdmlMain& dm_;
};

class TdmlMain : public DataModuleConnection, public NamedQueries {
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

    // Connection, schema check and upgrade, reconnect, state reset, preparation of the frequent
    // statements. Returns false when the database could not be opened or the upgrade failed
    // (the message has been shown).
    bool DataModuleCreate();
    // The module is not ready: the database could not be opened, or its upgrade failed.
    bool UpgradeFailed() const { return upgradeFailed_; }
    // The database could not be opened at all (DatabaseOpenFailureText).
    bool ConnectionFailed() const { return connectionFailed_; }
    const QString& UpgradeMessage() const { return upgradeMessage_; }
    int SchemaVersion() const { return schemaVersion_; }  // as read/reached by DataModuleCreate

    // Recounts the selectivity of the indexes the price grid, the maker list and the price
    // merge use, so that plans chosen on a database that grew from empty stay right. Commits
    // retaining (the statistics are metadata): run it after a unit of work is committed.
    void RecomputeIndexStatistics();

    // Whether the counts the plans are chosen on no longer fit the price list: none counted
    // yet, or the positions (never deleted) grew or shrank by a tenth since the last recount.
    // Two reads of the catalogue and a generator, whatever the size of the list.
    bool IndexStatisticsOutdated();

    // Gives every position without its sort key (new, moved, or one of its titles changed) the
    // key of its place in the Russian title order the price grid and the search read the price
    // list by (SP_TITLEORDER). Writes only those positions; one index probe when all have one.
    // Writes in the open transaction without committing.
    void PlaceTitles();

    // Takes the price list for this workstation's receive: locks the one row of TBLVERSIONS in
    // the shared transaction, so the lock lasts until the receive's one commit (or rollback)
    // and goes with the connection when the process dies. Another workstation receiving at
    // the same time holds it already: OrvikError ReceivingElsewhereText(), at once, without waiting.
    void LockPriceReception();
    static QString ReceivingElsewhereText();

    // Writes the cached changes of each dataset and commits retaining.
    void ApplyUpdates(std::initializer_list<Dataset*> datasets);

    // The journal of order lines (TBLORDERJOURNAL). The cause its trigger records for the writes
    // of lines that follow on this connection ("typed", "imported", "suggested", ...; empty: the
    // writers' own, "typed" for SP_OIMUPDRECORD). LineCauseScope sets it for a block.
    void SetLineCause(const QString& cause);
    // Starts a new typed quantity: the writes of its digits make one journal entry per line
    // until the next call. One statement, run once per number, not per digit.
    void StartTypingRun();
    // This workstation as the journal names it: the OS user and the host name ("user@host").
    static QString WorkstationName();

    // Open-order state (the order rules give these their meaning).
    int CurrentOrderID = 0;
    int CurrentFullPrice = 1;
    double PriceListDate = 0;  // day count from 1899-12-30 with the time as fraction; 0 = none
    double CurrentMargin = 0;
    double CurrentMarginPrice = 0;
    bool TypingQuantity = false;  // digits typed on the price grid build one quantity
    // Steps under way, raised by a ReentryFlag::Hold for their extent:
    ReentryFlag RefreshingOrderRow;  // the open order's row is rewritten in the client's copy
    ReentryFlag SavingDescription;   // the order description is being written
    ReentryFlag Locating;            // the price cursor is moved by the search, not the clerk

private:
    void setDefaults();
    void bindCustomerDiscount(Query& priceQuery);
    void closeAll();
    void runUpgrade();

    MessageSink showMessage_;
    int typingRun_ = 0;
    bool upgradeFailed_ = false;
    bool connectionFailed_ = false;
    QString upgradeMessage_;
    int schemaVersion_ = 0;
};
