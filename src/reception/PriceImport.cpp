#include "reception/PriceImport.h"

#include "archive/uZipFiles.h"
#include "common/Clock.h"
#include "common/OrvikError.h"
#include "database/NamedQueries.h"
#include "reception/DotProgress.h"
#include "reception/PriceChanges.h"
#include "reception/ReceptionDb.h"
#include "reception/ReceptionLog.h"
#include "reception/StagingWriter.h"
#include "reception/TPriceList.h"
#include "database/fb/FbApi.h"
#include "database/fb/FbRowBatch.h"

#include <QHash>
#include <algorithm>
#include <limits>
#include <vector>

#include <QFileInfo>

namespace {

void clearStaging(ReceptionDb& db)
{
    db.Queries().qryClearTmpPrice.ExecSQL();
    db.Queries().qryGenTmpInvItemsSetZero.ExecSQL();
}

int readVersion(const QString& archive)
{
    const QString archiveName = QFileInfo(archive).fileName();
    bool found = false;
    if (UnZipFileExists(archive, QStringLiteral("info.dat"), found) != 0)
        throw OrvikError(
            QStringLiteral("UnZipFileExists: При поиске файла \"info.dat\" в архиве \"%1\" произошли ошибки")
                .arg(archiveName));
    if (!found) return 20;
    QByteArray info;
    if (UnZipFileToBuffer(archive, QStringLiteral("info.dat"), info) < 1)
        throw OrvikError(
            QStringLiteral(
                "UnZipFileToStream: При распаковке файла \"info.dat\" из архива \"%1\" произошли ошибки")
                .arg(archiveName));
    return PriceVersionFromInfo(info);
}

}  // namespace

namespace {

// price.dat of an archive, extracted into memory, with its layout.
struct PriceSource {
    PriceFormat format;
    QByteArray data;
};

// The steps every load of price.dat starts with: the staging table emptied, the layout read,
// the configuration checked against it, price.dat extracted.
PriceSource openPriceData(const QString& archive, const TClientConfig* config, OperationUi& ui, ReceptionDb& db)
{
    AddLogLine(ui, QStringLiteral(" - подготовка таблицы для импорта: "));
    clearStaging(db);
    AppendToLastLogLine(ui, kLogOk);

    PriceSource source{PriceFormatForVersion(readVersion(archive)), {}};
    const PriceFormat& format = source.format;
    // Layouts C and D price a capped position at CostCapR / (1 - discount / 100): a discount of
    // 100 leaves no price to compute, so such a configuration cannot load them.
    if (config && config->CustomerDiscount == 100 * 10000 &&
        (format.layout == PriceLayout::C || format.layout == PriceLayout::D))
        throw OrvikError(
            QStringLiteral("Ошибка в данных файла \"price.dat\": при скидке клиента 100% цены не могут "
                           "быть рассчитаны"));

    AddLogLine(ui, QStringLiteral(" - извлечение из архива: "));
    if (UnZipFileToBuffer(archive, QStringLiteral("price.dat"), source.data) < 1)
        throw OrvikError(
            QStringLiteral(
                "UnZipFileToStream: При распаковке файла \"price.dat\" из архива \"%1\" произошли ошибки")
                .arg(QFileInfo(archive).fileName()));
    AppendToLastLogLine(ui, kLogOk);
    if (source.data.isEmpty()) throw OrvikError(QStringLiteral("Список с ценами и остатками пуст \"price.dat\""));
    return source;
}

// Decodes every whole record in the order of the file and gives each, as its row, to `each`,
// with dots following the bytes read. A record that cannot give a sound row raises.
template <class Each>
void readRecords(const PriceSource& source, const TClientConfig* config, OperationUi& ui, Each&& each)
{
    // The row loop writes to the panel directly and gives the window no time.
    ui.AddLogLine(QStringLiteral(" - чтение данных из файла:"));
    ui.AddLogLine(QString());
    {
        DotProgress progress(ui);
        const char* const base = source.data.constData();
        const qint64 size = source.data.size();
        const qint64 recordSize = source.format.recordSize;
        TPriceList record;
        qint64 recordNo = 0;
        for (qint64 offset = 0; offset + recordSize <= size; offset += recordSize) {
            ++recordNo;
            DecodePriceRecord(source.format.layout, base + offset, recordNo, record);
            each(recordNo, WritePriceRow(source.format.layout, record, config, recordNo));
            progress.bytesRead(offset + recordSize);
        }
    }
    ui.AddLogLine(QString());
}

}  // namespace

void LoadPriceData(const QString& archive, const TClientConfig* config, OperationUi& ui, ReceptionDb& db)
{
    PriceSource source = openPriceData(archive, config, ui, db);
    {
        StagingWriter writer(db.Queries().qryTmpPriceInsert);
        readRecords(source, config, ui, [&](qint64, const StagedPriceRow& row) { writer.write(row); });
        writer.flush();
    }
    source.data = QByteArray();
    if (source.format.version == 20) db.Queries().qryTmpPriceUpdLifeDrug.ExecSQL();
}

std::optional<int> MergePriceData(OperationUi& ui, ReceptionDb& db, bool recordChanges)
{
    AddLogLine(ui, QStringLiteral("Загрузка прайс листа в основную таблицу:"));
    const std::optional<int> receive =
        recordChanges ? RecordPriceChanges(db, Clock::now()) : std::optional<int>();
    db.Queries().SP_PRICEIMPORT.ExecSQL();
    if (receive) CompletePriceChanges(db, *receive);
    db.PlaceTitles();
    AppendToLastLogLine(ui, QStringLiteral(" OK"));
    clearStaging(db);
    return receive;
}

namespace {

// The ten digits of an id in a position's sort key: counted from the least integer, so that
// their order is the ids' order.
QByteArray keyDigits(qint64 id)
{
    return QByteArray::number(id + 2147483648LL).rightJustified(10, '0');
}

// A reference list (drugs, forms or makers) as a position's sort key and search title take it:
// for each id, its part of the key (its title's sort key without trailing blanks, closed by a
// blank and the character 2, or the character 1 alone for a missing title, then the id's
// digits), its title upper-cased, and its place in the grid's order. These are the values
// SP_TITLEORDER computes in the database; they are made here for a whole list at once.
class TitleList {
public:
    explicit TitleList(Query& titles)
    {
        titles.Close();
        titles.Open();
        entries_.reserve(titles.RecordCount());
        for (titles.First(); !titles.Eof(); titles.Next()) {
            const qint32 id = titles.Fields(0).AsInteger();
            Entry e;
            const QVariant key = titles.Fields(1).Value();
            if (key.isNull()) {
                e.part = QByteArray(1, '\x01');
            } else {
                e.part = fb::toDb(key.toString());
                qsizetype n = e.part.size();
                while (n > 0 && e.part[n - 1] == ' ') --n;
                e.part.truncate(n);
                e.part += QByteArray(" \x02", 2);
            }
            e.part += keyDigits(id);
            const QVariant upper = titles.Fields(2).Value();
            e.hasTitle = !upper.isNull();
            if (e.hasTitle) e.upperTitle = fb::toDb(upper.toString());
            if (titles.FieldCount() > 3) e.extra = titles.Fields(3).Value();
            entries_.insert(id, e);
        }
        titles.Close();
    }

    // Makes sure `id` has an entry (one missing from the list sorts before every title).
    void see(qint32 id)
    {
        if (!entries_.contains(id)) entries_.insert(id, Entry{QByteArray(1, '\x01') + keyDigits(id), {}, false, {}, 0});
    }
    // Gives every entry its place in the order of the parts (bytes compared unsigned, as the
    // database compares the key).
    void placeAll()
    {
        std::vector<std::pair<const QByteArray*, Entry*>> order;
        order.reserve(size_t(entries_.size()));
        for (auto it = entries_.begin(); it != entries_.end(); ++it) order.push_back({&it->part, &it.value()});
        std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return *a.first < *b.first; });
        qint32 place = 0;
        for (auto& [part, entry] : order) entry->place = place++;
    }
    const QByteArray& part(qint32 id) const { return entries_.find(id)->part; }
    qint32 place(qint32 id) const { return entries_.find(id)->place; }
    const QByteArray* upperTitle(qint32 id) const
    {
        const auto it = entries_.find(id);
        return it->hasTitle ? &it->upperTitle : nullptr;
    }
    QVariant extra(qint32 id) const { return entries_.find(id)->extra; }

private:
    struct Entry {
        QByteArray part;
        QByteArray upperTitle;
        bool hasTitle = false;
        QVariant extra;  // a drug's life-drug mark
        qint32 place = 0;
    };
    QHash<qint32, Entry> entries_;
};

// One record of the list on its way into an empty price list.
struct Listed {
    qint32 drug, form, maker;  // places in the grid's order
    qint32 drugId, formId, makerId;
    qint64 lot;  // the expiry date of a short-life lot, else the least value
    qint32 record;  // its number in the file
    qint16 limitLife;
};

bool samePosition(const Listed& a, const Listed& b)
{
    return a.drugId == b.drugId && a.formId == b.formId && a.makerId == b.makerId && a.limitLife == b.limitLife &&
           a.lot == b.lot;
}

// Sets a row's value or leaves it NULL.
template <class T, class Set>
void setOptional(const std::optional<T>& x, Set&& set)
{
    if (x) set(*x);
}

// The list's records into the empty price list, each position once, with its last listing,
// in the grid's order, each with its sort key and search title. The file is read twice: once
// for each record's position, then for the rows of the positions kept, so that no more than a
// few numbers per record are held.
void placeFirstPriceList(const PriceSource& source, const TClientConfig* config, OperationUi& ui, ReceptionDb& db)
{
    NamedQueries& queries = db.Queries();
    TitleList drugs(queries.qryDrugTitleKeys);
    TitleList forms(queries.qryOutFormTitleKeys);
    TitleList makers(queries.qryMakerTitleKeys);

    std::vector<Listed> listed;
    listed.reserve(size_t(source.data.size() / source.format.recordSize));
    readRecords(source, config, ui, [&](qint64 recordNo, const StagedPriceRow& row) {
        Listed l;
        l.drugId = row.DrugID;
        l.formId = row.OutFormID;
        l.makerId = row.MakerID;
        l.limitLife = row.IsLimitLife;
        l.lot = row.IsLimitLife == 1 && row.OutDateMin ? row.OutDateMin->toJulianDay()
                                                       : std::numeric_limits<qint64>::min();
        l.record = qint32(recordNo);
        drugs.see(l.drugId);
        forms.see(l.formId);
        makers.see(l.makerId);
        listed.push_back(l);
    });
    drugs.placeAll();
    forms.placeAll();
    makers.placeAll();
    for (Listed& l : listed) {
        l.drug = drugs.place(l.drugId);
        l.form = forms.place(l.formId);
        l.maker = makers.place(l.makerId);
    }

    // The grid's order; within one drug, form and maker, the kinds and lots apart, each in the
    // order of the file. A position named twice keeps its last listing only.
    std::sort(listed.begin(), listed.end(), [](const Listed& a, const Listed& b) {
        return std::tie(a.drug, a.form, a.maker, a.limitLife, a.lot, a.record) <
               std::tie(b.drug, b.form, b.maker, b.limitLife, b.lot, b.record);
    });
    size_t kept = 0;
    for (size_t i = 0; i < listed.size(); ++i)
        if (i + 1 == listed.size() || !samePosition(listed[i], listed[i + 1])) listed[kept++] = listed[i];
    listed.resize(kept);
    std::sort(listed.begin(), listed.end(), [](const Listed& a, const Listed& b) {
        return std::tie(a.drug, a.form, a.maker, a.record) < std::tie(b.drug, b.form, b.maker, b.record);
    });

    AddLogLine(ui, QStringLiteral("Загрузка прайс листа в основную таблицу:"));
    // The ids, in the grid's order too, are taken at once.
    Query& reserve = queries.qryReserveInvItemIds;
    reserve.Close();
    reserve.SetParam(QStringLiteral("Count"), qlonglong(listed.size()));
    reserve.Open();
    qint64 id = reserve.Fields(0).Value().toLongLong() - qint64(listed.size());
    reserve.Close();

    enum Value { Id, Drug, Form, Maker, Price, Nds, Stock, Extra, DateMin, DateMax, LimitLife, Pack, Goods,
                 LifeDrug, Margin, MakerCost, ReestrCost, Currency, ReestrCostR, SortKey, Search };
    // The positions come with their keys: the trigger that would clear a key written on insert
    // lets these stand (see TBLINVITEMS_TITLEORDER).
    fb::RowBatch batch(
        reserve.transaction(),
        {{QStringLiteral("INVITEMID"), QStringLiteral("INTEGER")},
         {QStringLiteral("DRUGID"), QStringLiteral("INTEGER")},
         {QStringLiteral("OUTFORMID"), QStringLiteral("INTEGER")},
         {QStringLiteral("MAKERID"), QStringLiteral("INTEGER")},
         {QStringLiteral("DRUGOCOSTR"), QStringLiteral("FLOAT")},
         {QStringLiteral("NDS"), QStringLiteral("SMALLINT")},
         {QStringLiteral("REMSTOCK"), QStringLiteral("INTEGER")},
         {QStringLiteral("REMEXTRA"), QStringLiteral("INTEGER")},
         {QStringLiteral("OUTDATEMIN"), QStringLiteral("DATE")},
         {QStringLiteral("OUTDATEMAX"), QStringLiteral("DATE")},
         {QStringLiteral("ISLIMITLIFE"), QStringLiteral("SMALLINT")},
         {QStringLiteral("PACK"), QStringLiteral("VARCHAR(10)")},
         {QStringLiteral("GOODSID"), QStringLiteral("INTEGER")},
         {QStringLiteral("ISLIFEDRUG"), QStringLiteral("SMALLINT")},
         {QStringLiteral("MARGINPERCENT"), QStringLiteral("DECIMAL(10, 4)")},
         {QStringLiteral("MAKERCOST"), QStringLiteral("DECIMAL(10, 4)")},
         {QStringLiteral("REESTRCOST"), QStringLiteral("DECIMAL(10, 4)")},
         {QStringLiteral("CURRENCYID"), QStringLiteral("SMALLINT")},
         {QStringLiteral("REESTRCOSTR"), QStringLiteral("DECIMAL(10, 4)")},
         {QStringLiteral("TITLESORTKEY"), QStringLiteral("VARCHAR(196)")},
         {QStringLiteral("SEARCHTITLE"), QStringLiteral("VARCHAR(101)")}},
        QStringLiteral(
            "INSERT INTO TBLINVITEMS (INVITEMID, DRUGID, OUTFORMID, MAKERID, DRUGOCOSTR, NDS, REMSTOCK, REMEXTRA, "
            "OUTDATEMIN, OUTDATEMAX, ISLIMITLIFE, PACK, GOODSID, ISLIFEDRUG, MARGINPERCENT, MAKERCOST, REESTRCOST, "
            "CURRENCYID, REESTRCOSTR, TITLESORTKEY, SEARCHTITLE) VALUES (:INVITEMID, :DRUGID, :OUTFORMID, :MAKERID, "
            ":DRUGOCOSTR, :NDS, :REMSTOCK, :REMEXTRA, :OUTDATEMIN, :OUTDATEMAX, :ISLIMITLIFE, :PACK, :GOODSID, "
            ":ISLIFEDRUG, :MARGINPERCENT, :MAKERCOST, :REESTRCOST, :CURRENCYID, :REESTRCOSTR, :TITLESORTKEY, "
            ":SEARCHTITLE)"),
        16, QStringLiteral("RDB$SET_CONTEXT('USER_TRANSACTION', 'ORVIK_KEYED_INSERT', '1')"),
        QStringLiteral("RDB$SET_CONTEXT('USER_TRANSACTION', 'ORVIK_KEYED_INSERT', NULL)"));
    const bool lifeDrugOfDrug = source.format.version == 20;
    TPriceList record;
    QByteArray key, search;
    for (const Listed& l : listed) {
        const qint64 recordNo = l.record;
        DecodePriceRecord(source.format.layout, source.data.constData() + (recordNo - 1) * source.format.recordSize,
                          recordNo, record);
        const StagedPriceRow row = WritePriceRow(source.format.layout, record, config, recordNo);
        ++id;
        batch.SetInt(Id, qint32(id));
        batch.SetInt(Drug, row.DrugID);
        batch.SetInt(Form, row.OutFormID);
        batch.SetInt(Maker, row.MakerID);
        batch.SetDouble(Price, row.DrugOCostR);
        batch.SetInt(Nds, row.NDS);
        batch.SetInt(Stock, row.RemStock);
        batch.SetInt(Extra, row.RemExtra);
        setOptional(row.OutDateMin, [&](const QDate& d) { batch.SetDate(DateMin, d); });
        setOptional(row.OutDateMax, [&](const QDate& d) { batch.SetDate(DateMax, d); });
        batch.SetInt(LimitLife, row.IsLimitLife);
        batch.SetText(Pack, row.Pack);
        batch.SetInt(Goods, row.GoodsID);
        if (lifeDrugOfDrug) {
            const QVariant mark = drugs.extra(row.DrugID);
            if (!mark.isNull()) batch.SetInt(LifeDrug, mark.toInt());
        } else {
            setOptional(row.IsLifeDrug, [&](qint16 x) { batch.SetInt(LifeDrug, x); });
        }
        setOptional(row.MarginPercent, [&](double x) { batch.SetDouble(Margin, x); });
        setOptional(row.MakerCost, [&](double x) { batch.SetDouble(MakerCost, x); });
        setOptional(row.ReestrCost, [&](double x) { batch.SetDouble(ReestrCost, x); });
        setOptional(row.CurrencyID, [&](qint16 x) { batch.SetInt(Currency, x); });
        setOptional(row.ReestrCostR, [&](double x) { batch.SetDouble(ReestrCostR, x); });
        key = drugs.part(row.DrugID);
        key += forms.part(row.OutFormID);
        key += makers.part(row.MakerID);
        key += keyDigits(id);
        batch.SetBytes(SortKey, key);
        const QByteArray* drugTitle = drugs.upperTitle(row.DrugID);
        const QByteArray* formTitle = forms.upperTitle(row.OutFormID);
        if (drugTitle && formTitle) {
            search = *drugTitle;
            search += ' ';
            search += *formTitle;
            batch.SetBytes(Search, search);
        }
        batch.EndRow();
    }
    batch.Flush();
    // Orders typed before any list was received are priced like after any other receive.
    queries.qryPriceOrderLines.ExecSQL();
    db.PlaceTitles();
    AppendToLastLogLine(ui, QStringLiteral(" OK"));
}

bool priceListEmpty(ReceptionDb& db)
{
    Query& q = db.Queries().qryPriceListEmpty;
    q.Close();
    q.Open();
    const bool empty = !q.IsEmpty();
    q.Close();
    return empty;
}

}  // namespace

std::optional<int> ReceivePriceData(const QString& archive, const TClientConfig* config, OperationUi& ui,
                                    ReceptionDb& db)
{
    if (!priceListEmpty(db)) {
        LoadPriceData(archive, config, ui, db);
        return MergePriceData(ui, db);
    }
    const PriceSource source = openPriceData(archive, config, ui, db);
    placeFirstPriceList(source, config, ui, db);
    // The first list has nothing to be compared with: no receive is recorded.
    return std::nullopt;
}
