/*
 * Adapts the main data module to ReceptionDb: each override forwards to the module's transaction,
 * its database connection parameters or one of its own methods.
 */
#pragma once

#include "common/DelphiDate.h"
#include "database/DatabaseFile.h"
#include "database/datMain.h"
#include "reception/ReceptionDb.h"

#include <QFileInfo>

// Reception's view of the main data module.
class DataModuleReceptionDb : public ReceptionDb {
public:
    explicit DataModuleReceptionDb(TdmlMain& dm) : dm_(dm) {}
    NamedQueries& Queries() override { return dm_; }
    bool InTransaction() override { return dm_.tranOrvikClient.InTransaction(); }
    void CommitRetaining() override { dm_.tranOrvikClient.CommitRetaining(); }
    void RollbackRetaining() override { dm_.tranOrvikClient.RollbackRetaining(); }
    QString LocalDatabaseFolder() override
    {
        const QString name = dm_.dbsOrvikClient.params().databaseName;
        // A database on a server yields an empty folder, which callers take as no local disk to
        // check; otherwise the result is the folder of the database file.
        return ParseDatabaseLocation(name).server ? QString() : QFileInfo(name).absolutePath();
    }
    void PlaceTitles() override { dm_.PlaceTitles(); }
    void LockPriceReception() override { dm_.LockPriceReception(); }
    void RefreshIndexStatistics() override
    {
        // Statistics are recomputed only when the module reports them as outdated.
        if (dm_.IndexStatisticsOutdated()) dm_.RecomputeIndexStatistics();
    }
    void SetPriceListDate(const QDateTime& dateTime) override
    {
        // The module keeps the date as a Delphi date-time value.
        dm_.PriceListDate = DateTimeToDelphi(dateTime);
    }

private:
    TdmlMain& dm_;
};
