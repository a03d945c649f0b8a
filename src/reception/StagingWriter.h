#pragma once

#include "reception/TPriceList.h"

class Query;

// Writes staged price rows through the prepared staging insert (qryTmpPriceInsert): all
// eighteen parameters bound on every row, an empty value as NULL.
class StagingWriter {
public:
    explicit StagingWriter(Query& insert);
    void write(const StagedPriceRow& row);
    void flush() {}

private:
    Query& insert_;
};
