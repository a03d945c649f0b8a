#pragma once

// Records of the price-list member price.dat and its version member info.dat, as the
// distributor writes them: fixed-size little-endian records, four layouts chosen by the
// format version (20, 21, 22, 23). Used by the catalogue generator and by tests and
// benchmarks that need price archives of a given layout.

#include <QByteArray>
#include <QString>
#include <cstdint>

namespace distributor {

// A currency value as stored in the file: the amount times 10000 in a signed 64-bit integer.
using Currency = std::int64_t;
Currency toCurrency(double amount);  // rounded to the nearest ten-thousandth
double fromCurrency(Currency value);

// One price position, a superset of the fields of all four layouts. A layout writes the
// fields it has and ignores the others.
struct PriceRecord {
    std::int32_t DrugID = 0;
    std::int32_t OutFormID = 0;
    std::int32_t MakerID = 0;
    double DrugOCostR = 0;  // price with VAT, before any discount
    std::int32_t RemStock = 0;
    std::int32_t RemExtra = 0;
    double OutDateMin = 0;  // days since 1899-12-30
    double OutDateMax = 0;
    QByteArray Pack;       // cp1251 bytes; cut to what the layout's field holds
    std::int32_t NDS = 0;  // VAT percent
    std::int32_t IsLimitLife = 0;
    std::int32_t GoodsID = 0;
    std::uint8_t IsLifeDrug = 0;  // layouts 21..23
    std::uint8_t NoCostInfo = 0;  // layouts 21..23
    Currency MarkupPercent = 0;   // layout 21
    Currency MakerCost = 0;       // layouts 22, 23
    Currency ReestrCost = 0;      // layouts 22, 23
    Currency ReestrCostR = 0;     // layout 23
    Currency CostCapR = 0;        // layouts 22, 23
    std::uint8_t CurrencyID = 0;  // layouts 22, 23
};

// Record size of a format version: 96 for 20 and 21, 104 for 22, 112 for every other version.
int priceRecordSize(int version);
// Characters the Pack field of a version can hold (35, 19 or 10).
int packCapacity(int version);

// Appends one record in the layout of `version` to `out`. Bytes no field covers are zero.
void appendPriceRecord(QByteArray& out, const PriceRecord& record, int version);
QByteArray priceRecordBytes(const PriceRecord& record, int version);

// info.dat: major and minor as two little-endian 32-bit integers (version = major*10 + minor).
QByteArray infoDatBytes(int major, int minor);
QByteArray infoDatForVersion(int version);  // 23 -> (2, 3)

// Days since 1899-12-30 for a calendar date given as year, month, day.
double delphiDate(int year, int month, int day);

}  // namespace distributor
