#pragma once

#include "database/fb/FbRowBatch.h"
#include "reception/TPriceList.h"

class Query;

// Writes staged price rows with the staging insert (qryTmpPriceInsert), a few rows to a call
// into the engine, in the order they are written: all eighteen values on every row, an empty
// value as NULL. flush() writes the rows still held; a failure raises the engine's error.
class StagingWriter {
public:
    explicit StagingWriter(Query& insert);
    void write(const StagedPriceRow& row);
    void flush();

private:
    fb::RowBatch batch_;
};
