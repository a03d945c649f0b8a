#pragma once

#include "reception/ClientConfig.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <optional>

// price.dat: fixed-size little-endian records, one price position each. The layout (and the
// record size) follows from the format version named by info.dat.

enum class PriceLayout { A, B, C, D };

struct PriceFormat {
    int version = 20;
    PriceLayout layout = PriceLayout::A;
    int recordSize = 96;
};

// 20 -> A (96 bytes), 21 -> B (96), 22 -> C (104), anything else -> D (112).
PriceFormat PriceFormatForVersion(int version);

// The version an info.dat names: major x 10 + minor, taken from the low 16 bits of each value in
// 16-bit unsigned arithmetic. Bytes after the first 8 are ignored. Fewer than 8 bytes raise
// OrvikError "Неверный формат файла "info.dat"".
int PriceVersionFromInfo(const QByteArray& info);

// One record, decoded in place: the pack text points into the record.
struct TPriceList {
    qint32 DrugID = 0;
    qint32 OutFormID = 0;
    qint32 MakerID = 0;
    double DrugOCostR = 0;
    qint32 RemStock = 0;
    qint32 RemExtra = 0;
    double OutDateMin = 0;
    double OutDateMax = 0;
    const char* PackData = nullptr;  // cp1251, PackLength bytes
    int PackLength = 0;              // as the length byte says
    qint32 NDS = 0;
    qint32 IsLimitLife = 0;
    qint32 GoodsID = 0;
    quint8 IsLifeDrug = 0;
    quint8 NoCostInfo = 0;
    quint8 CurrencyID = 0;
    qint64 MarkupPercent = 0;  // currency: value x 10000
    qint64 MakerCost = 0;
    qint64 ReestrCost = 0;
    qint64 ReestrCostR = 0;
    qint64 CostCapR = 0;
};

// Decodes the record at `record` (recordSize bytes of the layout). Raises OrvikError naming
// price.dat and `recordNo` (1-based) when the pack's length byte is larger than its field.
void DecodePriceRecord(PriceLayout layout, const char* record, qint64 recordNo, TPriceList& out);

// One row of the staging table TBLTMPINVITEMS; an empty optional is bound as NULL.
struct StagedPriceRow {
    qint32 DrugID = 0;
    qint32 OutFormID = 0;
    qint32 MakerID = 0;
    double DrugOCostR = 0;
    qint32 RemStock = 0;
    qint32 RemExtra = 0;
    std::optional<QDate> OutDateMin;
    std::optional<QDate> OutDateMax;
    QString Pack;
    qint16 NDS = 0;
    qint16 IsLimitLife = 0;
    qint32 GoodsID = 0;
    std::optional<qint16> IsLifeDrug;
    std::optional<double> MarginPercent;
    std::optional<double> MakerCost;
    std::optional<double> ReestrCost;
    std::optional<qint16> CurrencyID;
    std::optional<double> ReestrCostR;
};

// The row writers: the staged row of one decoded record under the customer's configuration
// (none for a customer without a personal configuration). They raise OrvikError naming
// price.dat and the record when the record's values cannot give a sound row (a price that is not
// a finite number, a VAT rate outside the column, a margin base of 0, a price rule that would
// divide by 1 - 100/100).
StagedPriceRow WritePriceRow20(const TPriceList& r, const TClientConfig* config, qint64 recordNo);
StagedPriceRow WritePriceRow21(const TPriceList& r, const TClientConfig* config, qint64 recordNo);
StagedPriceRow WritePriceRow22(const TPriceList& r, const TClientConfig* config, qint64 recordNo);
StagedPriceRow WritePriceRow23(const TPriceList& r, const TClientConfig* config, qint64 recordNo);

// The row writer of a layout.
StagedPriceRow WritePriceRow(PriceLayout layout, const TPriceList& r, const TClientConfig* config,
                             qint64 recordNo);

// A date of the record as staged: the date when 0 < d < 65537, else none (NaN included).
std::optional<QDate> StagedPriceDate(double d);
