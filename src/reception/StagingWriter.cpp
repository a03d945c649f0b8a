#include "reception/StagingWriter.h"

#include "database/Query.h"

namespace {

template <class T>
QVariant orNull(const std::optional<T>& value)
{
    return value ? QVariant::fromValue(*value) : QVariant();
}

QVariant orNull(const std::optional<qint16>& value)
{
    return value ? QVariant(int(*value)) : QVariant();
}

}  // namespace

StagingWriter::StagingWriter(Query& insert) : insert_(insert)
{
    insert_.Prepare();
}

void StagingWriter::write(const StagedPriceRow& row)
{
    Query& q = insert_;
    q.SetParam(QStringLiteral("DrugID"), row.DrugID);
    q.SetParam(QStringLiteral("OutFormID"), row.OutFormID);
    q.SetParam(QStringLiteral("MakerID"), row.MakerID);
    q.SetParam(QStringLiteral("DrugOCostR"), row.DrugOCostR);
    q.SetParam(QStringLiteral("RemStock"), row.RemStock);
    q.SetParam(QStringLiteral("RemExtra"), row.RemExtra);
    q.SetParam(QStringLiteral("OutDateMin"), orNull(row.OutDateMin));
    q.SetParam(QStringLiteral("OutDateMax"), orNull(row.OutDateMax));
    q.SetParam(QStringLiteral("Pack"), row.Pack);
    q.SetParam(QStringLiteral("NDS"), int(row.NDS));
    q.SetParam(QStringLiteral("IsLimitLife"), int(row.IsLimitLife));
    q.SetParam(QStringLiteral("GoodsID"), row.GoodsID);
    q.SetParam(QStringLiteral("IsLifeDrug"), orNull(row.IsLifeDrug));
    q.SetParam(QStringLiteral("MarginPercent"), orNull(row.MarginPercent));
    q.SetParam(QStringLiteral("MakerCost"), orNull(row.MakerCost));
    q.SetParam(QStringLiteral("ReestrCost"), orNull(row.ReestrCost));
    q.SetParam(QStringLiteral("CurrencyID"), orNull(row.CurrencyID));
    q.SetParam(QStringLiteral("ReestrCostR"), orNull(row.ReestrCostR));
    q.ExecSQL();
}
