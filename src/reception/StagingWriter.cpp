/*
 * Maps a staged price row onto the positional values of a row batch, and writes staged rows
 * through the staging insert. The Value enumerators give each field its index. PriceRowValues
 * names and types the values in that same order, and SetPriceRow fills them starting from an
 * optional offset. StagingWriter builds its batch from the insert's transaction and SQL, then
 * feeds it one row per write.
 */
#include "reception/StagingWriter.h"

#include "database/Query.h"

namespace {

// The values, in this order (a pack longer than its column stops the load with a message that
// shows it).
enum Value {
    // Each enumerator is the index of its entry in PriceRowValues, from Drug 0 for DRUGID to
    // ReestrCostR 17 for REESTRCOSTR; reordering either one alone binds values to the wrong
    // columns.
    Drug,
    Form,
    Maker,
    Price,
    Stock,
    Extra,
    DateMin,
    DateMax,
    Pack,
    Nds,
    LimitLife,
    Goods,
    LifeDrug,
    Margin,
    MakerCost,
    ReestrCost,
    Currency,
    ReestrCostR
};

// Rows to a block: wide rows go fastest a few at a time.
constexpr int kRowsPerBlock = 8;

}  // namespace

QList<fb::RowBatch::Value> PriceRowValues()
{
    // DRUGOCOSTR is passed as FLOAT, while the four cost and margin values are DECIMAL(10, 4),
    // which keeps four decimals.
    return {{QStringLiteral("DRUGID"), QStringLiteral("INTEGER")},
            {QStringLiteral("OUTFORMID"), QStringLiteral("INTEGER")},
            {QStringLiteral("MAKERID"), QStringLiteral("INTEGER")},
            {QStringLiteral("DRUGOCOSTR"), QStringLiteral("FLOAT")},
            {QStringLiteral("REMSTOCK"), QStringLiteral("INTEGER")},
            {QStringLiteral("REMEXTRA"), QStringLiteral("INTEGER")},
            {QStringLiteral("OUTDATEMIN"), QStringLiteral("DATE")},
            {QStringLiteral("OUTDATEMAX"), QStringLiteral("DATE")},
            {QStringLiteral("PACK"), QStringLiteral("VARCHAR(10)")},
            {QStringLiteral("NDS"), QStringLiteral("SMALLINT")},
            {QStringLiteral("ISLIMITLIFE"), QStringLiteral("SMALLINT")},
            {QStringLiteral("GOODSID"), QStringLiteral("INTEGER")},
            {QStringLiteral("ISLIFEDRUG"), QStringLiteral("SMALLINT")},
            {QStringLiteral("MARGINPERCENT"), QStringLiteral("DECIMAL(10, 4)")},
            {QStringLiteral("MAKERCOST"), QStringLiteral("DECIMAL(10, 4)")},
            {QStringLiteral("REESTRCOST"), QStringLiteral("DECIMAL(10, 4)")},
            {QStringLiteral("CURRENCYID"), QStringLiteral("SMALLINT")},
            {QStringLiteral("REESTRCOSTR"), QStringLiteral("DECIMAL(10, 4)")}};
}

void SetPriceRow(fb::RowBatch& b, int first, const StagedPriceRow& row, std::optional<qint16> lifeDrug)
{
    // `first` shifts every index, so the eighteen values can sit anywhere in a longer value list.
    b.SetInt(first + Drug, row.DrugID);
    b.SetInt(first + Form, row.OutFormID);
    b.SetInt(first + Maker, row.MakerID);
    b.SetDouble(first + Price, row.DrugOCostR);
    b.SetInt(first + Stock, row.RemStock);
    b.SetInt(first + Extra, row.RemExtra);
    // An optional without a value is not set at all, so its value stays empty and is written as
    // NULL.
    if (row.OutDateMin) b.SetDate(first + DateMin, *row.OutDateMin);
    if (row.OutDateMax) b.SetDate(first + DateMax, *row.OutDateMax);
    b.SetText(first + Pack, row.Pack);
    b.SetInt(first + Nds, row.NDS);
    b.SetInt(first + LimitLife, row.IsLimitLife);
    b.SetInt(first + Goods, row.GoodsID);
    // The mark comes from the parameter rather than from row.IsLifeDrug, so a caller can supply
    // another value.
    if (lifeDrug) b.SetInt(first + LifeDrug, *lifeDrug);
    if (row.MarginPercent) b.SetDouble(first + Margin, *row.MarginPercent);
    if (row.MakerCost) b.SetDouble(first + MakerCost, *row.MakerCost);
    if (row.ReestrCost) b.SetDouble(first + ReestrCost, *row.ReestrCost);
    if (row.CurrencyID) b.SetInt(first + Currency, *row.CurrencyID);
    if (row.ReestrCostR) b.SetDouble(first + ReestrCostR, *row.ReestrCostR);
}

// The staging insert names its values as the columns are named (in other letter case).
StagingWriter::StagingWriter(Query& insert)
    : batch_(insert.transaction(), PriceRowValues(), insert.SQL(), kRowsPerBlock)
{
}

void StagingWriter::write(const StagedPriceRow& row)
{
    // Offset 0: this batch holds only the eighteen price values.
    SetPriceRow(batch_, 0, row, row.IsLifeDrug);
    batch_.EndRow();
}

void StagingWriter::flush()
{
    // Sends the rows written since the last full block of eight; call it after the last write.
    batch_.Flush();
}
