#pragma once

#include "common/DelphiDate.h"
#include "database/datMain.h"
#include "reception/ReceptionDb.h"

// Reception's view of the main data module.
class DataModuleReceptionDb : public ReceptionDb {
public:
    explicit DataModuleReceptionDb(TdmlMain& dm) : dm_(dm) {}
    NamedQueries& Queries() override { return dm_; }
    bool InTransaction() override { return dm_.tranOrvikClient.InTransaction(); }
    void CommitRetaining() override { dm_.tranOrvikClient.CommitRetaining(); }
    void RollbackRetaining() override { dm_.tranOrvikClient.RollbackRetaining(); }
    void PlaceTitles() override { dm_.PlaceTitles(); }
    void LockPriceReception() override { dm_.LockPriceReception(); }
    void RefreshIndexStatistics() override
    {
        if (dm_.IndexStatisticsOutdated()) dm_.RecomputeIndexStatistics();
    }
    void SetPriceListDate(const QDateTime& dateTime) override
    {
        dm_.PriceListDate = DateTimeToDelphi(dateTime);
    }

private:
    TdmlMain& dm_;
};
