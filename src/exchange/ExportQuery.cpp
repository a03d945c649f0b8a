#include "exchange/ExportQuery.h"

#include "database/fb/FbStatement.h"

// The tables and filters of the export, shared by the rows and their count. Nearly every position
// has a goods code: the price list is read once in storage order ("+ 0" keeps the engine off the
// goods-code index, whose range would cover the whole table), the titles by their keys.
#define ORVIK_EXPORT_TABLES                            \
    " FROM TBLINVITEMS I "                             \
    "JOIN TBLDRUGS D ON D.DRUGID = I.DRUGID "          \
    "JOIN TBLOUTFORMS F ON F.OUTFORMID = I.OUTFORMID " \
    "JOIN TBLMAKERS M ON M.MAKERID = I.MAKERID "
#define ORVIK_EXPORT_FILTERS                                                                \
    "WHERE I.ISLIMITLIFE = 0 AND (I.REMSTOCK > 0 OR I.REMEXTRA > 0) AND I.GOODSID + 0 > 0 " \
    "AND (CAST(:FULLPRICE AS INTEGER) IS NULL OR COALESCE(I.REMEXTRA, 0) = :FULLPRICE) "

namespace sql {

// The sort runs on the stored sort keys of the titles, as the price grid's does; the discount is
// read once beside the rows.
const char* const qryExportPriceData =
    "SELECT I.GOODSID, CAST(D.DRUGTITLE || ' ' || F.OUTFORMTITLE AS VARCHAR(105)) AS DRUGNAME, "
    "M.MAKERTITLE, "
    "CAST(I.DRUGOCOSTR - I.DRUGOCOSTR * S.DISCOUNT / 100 AS DOUBLE PRECISION) AS DRUGOCOSTR, "
    "I.NDS, I.REMSTOCK, I.REMEXTRA, I.OUTDATEMIN, I.PACK, "
    "CAST(I.MARGINPERCENT AS DOUBLE PRECISION) AS MARGINPERCENT, "
    "CAST(I.MAKERCOST AS DOUBLE PRECISION) AS MAKERCOST, "
    "CAST(I.REESTRCOST AS DOUBLE PRECISION) AS RCOSTC, "
    "CAST(I.REESTRCOSTR AS DOUBLE PRECISION) AS RCOSTR, "
    "CAST(CASE I.CURRENCYID WHEN 1 THEN 'руб' WHEN 2 THEN 'дол' WHEN 3 THEN 'евр' END AS VARCHAR(3)) "
    "AS CURTITLE, "
    "CAST(IIF(COALESCE(I.REMSTOCK, 0) <> 0, I.REMSTOCK, I.REMEXTRA) AS INTEGER) AS "
    "REMAINDER" ORVIK_EXPORT_TABLES
    "CROSS JOIN (SELECT COALESCE(MAX(CUSTOMERDISCOUNT), 0) AS DISCOUNT FROM TBLSETTINGS) "
    "S " ORVIK_EXPORT_FILTERS
    "ORDER BY D.DRUGTITLEKEY, D.DRUGID, F.OUTFORMTITLEKEY, F.OUTFORMID, M.MAKERTITLEKEY, M.MAKERID, "
    "I.INVITEMID";

const char* const qryExportPriceCount = "SELECT COUNT(*)" ORVIK_EXPORT_TABLES ORVIK_EXPORT_FILTERS;

}  // namespace sql

#undef ORVIK_EXPORT_TABLES
#undef ORVIK_EXPORT_FILTERS

QVariant ExportFullPriceParam(int currentFullPrice)
{
    return currentFullPrice == 1 ? QVariant() : QVariant(0);
}

ExportRowReader::ExportRowReader(fb::Transaction& transaction, const QVariant& fullPrice)
    : select_(std::make_unique<fb::Statement>(transaction, QString::fromUtf8(sql::qryExportPriceData))),
      count_(std::make_unique<fb::Statement>(transaction, QString::fromUtf8(sql::qryExportPriceCount)))
{
    select_->SetParam(QStringLiteral("FULLPRICE"), fullPrice);
    count_->SetParam(QStringLiteral("FULLPRICE"), fullPrice);
    select_->Prepare();
    const QList<fb::Column>& columns = select_->Columns();
    for (const ExportColumn& c : ExportColumns()) {
        int place = -1;
        for (int i = 0; i < columns.size(); ++i)
            if (columns[i].name == QLatin1String(c.name)) place = i;
        exportedToSelected_.push_back(place);
    }
}

ExportRowReader::~ExportRowReader() = default;

qint64 ExportRowReader::Count()
{
    const QList<QVariantList> rows = count_->FetchAll();
    return rows.isEmpty() ? 0 : rows.first().value(0).toLongLong();
}

void ExportRowReader::Open()
{
    select_->Open();
}

bool ExportRowReader::Next(ExportRow& row)
{
    if (!select_->Fetch(fetched_)) return false;
    for (int i = 0; i < kExportColumnCount; ++i) {
        const QVariant& v = fetched_.at(exportedToSelected_[size_t(i)]);
        // Integers of every width reach the writers as one type.
        row[size_t(i)] =
            (ExportColumns()[i].kind == ExportKind::Integer && !v.isNull()) ? QVariant(v.toLongLong()) : v;
    }
    return true;
}
