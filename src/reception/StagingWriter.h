#pragma once

#include "database/fb/FbRowBatch.h"
#include "reception/TPriceList.h"

#include <optional>

class Query;

// The eighteen values of a price row, as a RowBatch takes them: named as the price tables'
// columns and declared as they are, in the order SetPriceRow writes them.
QList<fb::RowBatch::Value> PriceRowValues();
// Writes `row` into the row under way of `batch`, its values from the value `first` on; an empty
// value is NULL. The life-drug mark is given apart (a list of layout 20 takes it from the drugs).
void SetPriceRow(fb::RowBatch& batch, int first, const StagedPriceRow& row, std::optional<qint16> lifeDrug);

// Writes staged price rows with the staging insert (qryTmpPriceInsert), a few rows to a call
// into the engine, in the order they are written. flush() writes the rows still held; a failure
// raises the engine's error.
class StagingWriter {
public:
    explicit StagingWriter(Query& insert);
    void write(const StagedPriceRow& row);
    void flush();

private:
    fb::RowBatch batch_;
};
