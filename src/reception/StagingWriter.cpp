#include "reception/StagingWriter.h"

#include "database/Query.h"

namespace {

// The staging insert's values, in this order, as the staging table declares them (a pack longer
// than its column stops the load with a message that shows it).
enum Value {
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

QList<fb::RowBatch::Value> stagedValues()
{
    return {{QStringLiteral("DrugID"), QStringLiteral("INTEGER")},
            {QStringLiteral("OutFormID"), QStringLiteral("INTEGER")},
            {QStringLiteral("MakerID"), QStringLiteral("INTEGER")},
            {QStringLiteral("DrugOCostR"), QStringLiteral("FLOAT")},
            {QStringLiteral("RemStock"), QStringLiteral("INTEGER")},
            {QStringLiteral("RemExtra"), QStringLiteral("INTEGER")},
            {QStringLiteral("OutDateMin"), QStringLiteral("DATE")},
            {QStringLiteral("OutDateMax"), QStringLiteral("DATE")},
            {QStringLiteral("Pack"), QStringLiteral("VARCHAR(10)")},
            {QStringLiteral("NDS"), QStringLiteral("SMALLINT")},
            {QStringLiteral("IsLimitLife"), QStringLiteral("SMALLINT")},
            {QStringLiteral("GoodsID"), QStringLiteral("INTEGER")},
            {QStringLiteral("IsLifeDrug"), QStringLiteral("SMALLINT")},
            {QStringLiteral("MarginPercent"), QStringLiteral("DECIMAL(10, 4)")},
            {QStringLiteral("MakerCost"), QStringLiteral("DECIMAL(10, 4)")},
            {QStringLiteral("ReestrCost"), QStringLiteral("DECIMAL(10, 4)")},
            {QStringLiteral("CurrencyID"), QStringLiteral("SMALLINT")},
            {QStringLiteral("ReestrCostR"), QStringLiteral("DECIMAL(10, 4)")}};
}

// Rows to a block: wide rows go fastest a few at a time.
constexpr int kRowsPerBlock = 8;

}  // namespace

StagingWriter::StagingWriter(Query& insert)
    : batch_(insert.transaction(), stagedValues(), insert.SQL(), kRowsPerBlock)
{
}

void StagingWriter::write(const StagedPriceRow& row)
{
    fb::RowBatch& b = batch_;
    b.SetInt(Drug, row.DrugID);
    b.SetInt(Form, row.OutFormID);
    b.SetInt(Maker, row.MakerID);
    b.SetDouble(Price, row.DrugOCostR);
    b.SetInt(Stock, row.RemStock);
    b.SetInt(Extra, row.RemExtra);
    if (row.OutDateMin) b.SetDate(DateMin, *row.OutDateMin);
    if (row.OutDateMax) b.SetDate(DateMax, *row.OutDateMax);
    b.SetText(Pack, row.Pack);
    b.SetInt(Nds, row.NDS);
    b.SetInt(LimitLife, row.IsLimitLife);
    b.SetInt(Goods, row.GoodsID);
    if (row.IsLifeDrug) b.SetInt(LifeDrug, *row.IsLifeDrug);
    if (row.MarginPercent) b.SetDouble(Margin, *row.MarginPercent);
    if (row.MakerCost) b.SetDouble(MakerCost, *row.MakerCost);
    if (row.ReestrCost) b.SetDouble(ReestrCost, *row.ReestrCost);
    if (row.CurrencyID) b.SetInt(Currency, *row.CurrencyID);
    if (row.ReestrCostR) b.SetDouble(ReestrCostR, *row.ReestrCostR);
    b.EndRow();
}

void StagingWriter::flush()
{
    batch_.Flush();
}
