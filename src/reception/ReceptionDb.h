#pragma once

#include <QDateTime>
#include <QString>

class NamedQueries;

// The part of the main data module that reception uses: the named queries, the shared
// transaction and the stored price-list date.
class ReceptionDb {
public:
    virtual ~ReceptionDb() = default;
    virtual NamedQueries& Queries() = 0;
    virtual bool InTransaction() = 0;
    virtual void CommitRetaining() = 0;
    virtual void RollbackRetaining() = 0;
    virtual void SetPriceListDate(const QDateTime& dateTime) = 0;
    // The folder of the database file on this machine; empty for a database on a server.
    virtual QString LocalDatabaseFolder() { return {}; }
    // Before the first write of a load: makes this the only receive under way on the database
    // until the load's commit or rollback; raises when another workstation is receiving.
    virtual void LockPriceReception() {}
    // After the price merge, inside its unit of work: new and renamed positions get their key
    // for the price grid's order (only these are written).
    virtual void PlaceTitles() {}
    // After a committed load: the database recounts its index statistics when the price list
    // grew or shrank enough for the counts to mislead the plans (a recount reads every index).
    virtual void RefreshIndexStatistics() {}
};
