#pragma once

#include "exchange/ExportColumns.h"

#include <QVariant>
#include <memory>
#include <vector>

namespace fb {
class Transaction;
class Statement;
}  // namespace fb

// The rows of the price export: every position in stock with a goods code and a normal shelf
// life, in the price grid's order (Russian dictionary order of drug, form and maker).
//
// FULLPRICE null admits every position; 0 (the main-warehouse price list) admits only the
// positions without extra stock. A missing remainder counts as none.
namespace sql {
extern const char* const qryExportPriceData;
extern const char* const qryExportPriceCount;
}  // namespace sql

// FULLPRICE for a price-list type (CurrentFullPrice): null for the full price list, else 0.
QVariant ExportFullPriceParam(int currentFullPrice);

// Reads qryExportPriceData with its own statement on the program's transaction, one row at a
// time. Made and prepared on the thread that owns the connection; Open and Next may then run
// on the export's worker while that thread waits.
class ExportRowReader {
public:
    ExportRowReader(fb::Transaction& transaction, const QVariant& fullPrice);
    ~ExportRowReader();

    // Rows the select will give (a separate count, for the progress and the empty check).
    qint64 Count();
    void Open();
    bool Next(ExportRow& row);

private:
    std::unique_ptr<fb::Statement> select_, count_;
    std::vector<int> exportedToSelected_;  // per exported column, its place in the select
    QVariantList fetched_;
};
