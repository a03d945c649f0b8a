#include "reception/PriceImport.h"

#include "archive/uZipFiles.h"
#include "common/Clock.h"
#include "common/OrvikError.h"
#include "database/NamedQueries.h"
#include "database/fb/FbApi.h"
#include "database/fb/FbRowBatch.h"
#include "database/fb/FbStatement.h"
#include "reception/DotProgress.h"
#include "reception/PriceChanges.h"
#include "reception/ReceptionDb.h"
#include "reception/ReceptionLog.h"
#include "reception/StagingWriter.h"
#include "reception/TPriceList.h"

#include <malloc.h>
#include <algorithm>
#include <cstring>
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
PriceSource openPriceData(const QString& archive, const TClientConfig* config, OperationUi& ui,
                          ReceptionDb& db)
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
    if (source.data.isEmpty())
        throw OrvikError(QStringLiteral("Список с ценами и остатками пуст \"price.dat\""));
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

// A reference list (drugs, forms or makers) as a position's sort key, search title and shown
// titles take it: for each id, its part of the key (its title's sort key without trailing
// blanks, closed by a blank and the character 2, or the character 1 alone for a missing key,
// then the id's digits), its title upper-cased and as it is, and its place in the grid's order.
// These are the values SP_TITLEORDER computes in the database; they are made here for a whole
// list at once, read row by row and kept compact: a key once, a title only where it differs
// from its key or from its upper-cased form.
class TitleList {
public:
    explicit TitleList(Query& titles)
    {
        fb::Statement st(titles.transaction(), titles.SQL());
        st.Open();
        QVariantList row;
        while (st.Fetch(row)) {
            Entry e;
            e.id = row[0].toInt();
            e.known = true;
            if (!row[1].isNull()) {
                QByteArray key = fb::toDb(row[1].toString());
                qsizetype n = key.size();
                while (n > 0 && key[n - 1] == ' ') --n;
                key.truncate(n);
                e.keyed = true;
                e.key = qint32(bytes_.size());
                e.keyLength = quint8(key.size());
                bytes_ += key;
            }
            if (!row[2].isNull()) {
                const QByteArray upper = fb::toDb(row[2].toString());
                if (e.keyed && upper == QByteArrayView(bytes_.constData() + e.key, e.keyLength)) {
                    e.title = e.key;  // most titles are their own key
                    e.titleLength = e.keyLength;
                } else {
                    e.title = qint32(bytes_.size());
                    e.titleLength = quint8(upper.size());
                    bytes_ += upper;
                }
            }
            if (!row[3].isNull()) {
                const QByteArray shown = fb::toDb(row[3].toString());
                if (e.title >= 0 && shown == QByteArrayView(bytes_.constData() + e.title, e.titleLength)) {
                    e.shown = e.title;
                    e.shownLength = e.titleLength;
                } else {
                    e.shown = qint32(bytes_.size());
                    e.shownLength = quint8(shown.size());
                    bytes_ += shown;
                }
            }
            if (row.size() > 4 && !row[4].isNull()) e.extra = qint16(row[4].toInt());
            entries_.push_back(e);
        }
        sortById();
        entries_.shrink_to_fit();
        bytes_.squeeze();
    }

    // Makes sure `id` has an entry (one the list does not know sorts before every title).
    void see(qint32 id)
    {
        if (id != last_ && find(id) == nullptr) missing_.push_back(id);
        last_ = id;
    }
    // Gives every entry its place in the order of the key parts (bytes compared unsigned, as the
    // database compares the keys).
    void placeAll()
    {
        std::sort(missing_.begin(), missing_.end());
        missing_.erase(std::unique(missing_.begin(), missing_.end()), missing_.end());
        for (const qint32 id : missing_) entries_.push_back(Entry{id});
        missing_ = {};
        sortById();
        entries_.shrink_to_fit();
        std::vector<qint32> order(entries_.size());
        for (size_t i = 0; i < order.size(); ++i) order[i] = qint32(i);
        std::sort(order.begin(), order.end(),
                  [&](qint32 a, qint32 b) { return partBefore(entries_[size_t(a)], entries_[size_t(b)]); });
        for (size_t i = 0; i < order.size(); ++i) entries_[size_t(order[i])].place = qint32(i);
    }
    qint32 place(qint32 id) const { return find(id)->place; }
    void appendPart(qint32 id, QByteArray& out) const
    {
        char buffer[kLongestPart];
        out.append(buffer, part(*find(id), buffer));
    }
    // Empty for a missing title.
    std::optional<QByteArrayView> upperTitle(qint32 id) const
    {
        const Entry* e = find(id);
        if (e->title < 0) return std::nullopt;
        return QByteArrayView(bytes_.constData() + e->title, e->titleLength);
    }
    // The title as the grid shows it; empty for a missing one.
    std::optional<QByteArrayView> shownTitle(qint32 id) const
    {
        const Entry* e = find(id);
        if (e->shown < 0) return std::nullopt;
        return QByteArrayView(bytes_.constData() + e->shown, e->shownLength);
    }
    // Whether the list has a row for `id` (an id only the price list names has none).
    bool known(qint32 id) const { return find(id)->known; }
    std::optional<qint16> extra(qint32 id) const
    {
        const Entry* e = find(id);
        return e && e->extra != kNone ? std::optional<qint16>(e->extra) : std::nullopt;
    }

private:
    static constexpr qint16 kNone = std::numeric_limits<qint16>::min();
    static constexpr int kLongestPart = 255 + 2 + 10;
    struct Entry {
        qint32 id = 0;
        qint32 place = 0;
        // where they lie in bytes_ (a title may be its key's bytes, a shown title its upper-cased
        // title's)
        qint32 key = 0, title = -1, shown = -1;
        quint8 keyLength = 0, titleLength = 0, shownLength = 0;
        bool keyed = false, known = false;
        qint16 extra = kNone;  // a drug's life-drug mark
    };
    // The entry's whole part of a position's key, written into `buffer`; its length.
    int part(const Entry& e, char* buffer) const
    {
        int n = 0;
        if (e.keyed) {
            std::memcpy(buffer, bytes_.constData() + e.key, e.keyLength);
            n = e.keyLength;
            buffer[n++] = ' ';
            buffer[n++] = '\x02';
        } else {
            buffer[n++] = '\x01';
        }
        const QByteArray digits = keyDigits(e.id);
        std::memcpy(buffer + n, digits.constData(), size_t(digits.size()));
        return n + int(digits.size());
    }
    bool partBefore(const Entry& a, const Entry& b) const
    {
        // Most keys differ within the shorter one's bytes; the rest are compared whole.
        if (a.keyed && b.keyed) {
            const int n = std::min(a.keyLength, b.keyLength);
            const int c = std::memcmp(bytes_.constData() + a.key, bytes_.constData() + b.key, size_t(n));
            if (c != 0) return c < 0;
        }
        char x[kLongestPart], y[kLongestPart];
        return QByteArrayView(x, part(a, x)) < QByteArrayView(y, part(b, y));
    }
    void sortById()
    {
        std::sort(entries_.begin(), entries_.end(),
                  [](const Entry& a, const Entry& b) { return a.id < b.id; });
    }
    const Entry* find(qint32 id) const
    {
        const auto it = std::lower_bound(entries_.begin(), entries_.end(), id,
                                         [](const Entry& e, qint32 x) { return e.id < x; });
        return it != entries_.end() && it->id == id ? &*it : nullptr;
    }

    std::vector<Entry> entries_;
    std::vector<qint32> missing_;
    qint32 last_ = std::numeric_limits<qint32>::min();
    QByteArray bytes_;
};

// One record of the list on its way into an empty price list.
struct Listed {
    qint32 drug, form, maker;  // places in the grid's order (one place, one id)
    qint32 record;             // its number in the file
};

bool sameTitles(const Listed& a, const Listed& b)
{
    return a.drug == b.drug && a.form == b.form && a.maker == b.maker;
}

// The rows of one drug, form and maker, in the order of the file: one per position (the
// shelf-life kind, and a short-life lot's expiry date), with its last listing.
void keepLastListings(const PriceSource& source, const TClientConfig* config, const Listed* first,
                      const Listed* end, std::vector<Listed>& out)
{
    struct Position {
        qint16 limitLife;
        qint64 lot;  // Julian day of a short-life lot's expiry date, else the least value
        Listed listed;
    };
    std::vector<Position> positions;
    TPriceList record;
    for (const Listed* l = first; l != end; ++l) {
        DecodePriceRecord(source.format.layout,
                          source.data.constData() + qint64(l->record - 1) * source.format.recordSize,
                          l->record, record);
        const StagedPriceRow row = WritePriceRow(source.format.layout, record, config, l->record);
        positions.push_back({row.IsLimitLife,
                             row.IsLimitLife == 1 && row.OutDateMin ? row.OutDateMin->toJulianDay()
                                                                    : std::numeric_limits<qint64>::min(),
                             *l});
    }
    std::stable_sort(positions.begin(), positions.end(), [](const Position& a, const Position& b) {
        return std::tie(a.limitLife, a.lot) < std::tie(b.limitLife, b.lot);
    });
    const size_t from = out.size();
    for (size_t i = 0; i < positions.size(); ++i)
        if (i + 1 == positions.size() || positions[i].limitLife != positions[i + 1].limitLife ||
            positions[i].lot != positions[i + 1].lot)
            out.push_back(positions[i].listed);
    std::sort(out.begin() + qsizetype(from), out.end(),
              [](const Listed& a, const Listed& b) { return a.record < b.record; });
}

// A position of the first receive, with its id, its sort key, its search title and the titles
// the grid shows.
const char* const kPlacePosition =
    "INSERT INTO TBLINVITEMS (INVITEMID, DRUGID, OUTFORMID, MAKERID, DRUGOCOSTR, NDS, REMSTOCK, REMEXTRA, "
    "OUTDATEMIN, OUTDATEMAX, ISLIMITLIFE, PACK, GOODSID, ISLIFEDRUG, MARGINPERCENT, MAKERCOST, REESTRCOST, "
    "CURRENCYID, REESTRCOSTR, TITLESORTKEY, SEARCHTITLE, GRIDTITLE, GRIDMAKER) VALUES (:INVITEMID, :DRUGID, "
    ":OUTFORMID, :MAKERID, :DRUGOCOSTR, :NDS, :REMSTOCK, :REMEXTRA, :OUTDATEMIN, :OUTDATEMAX, :ISLIMITLIFE, "
    ":PACK, :GOODSID, :ISLIFEDRUG, :MARGINPERCENT, :MAKERCOST, :REESTRCOST, :CURRENCYID, :REESTRCOSTR, "
    ":TITLESORTKEY, :SEARCHTITLE, :GRIDTITLE, :GRIDMAKER)";

// The list's records into the empty price list, each position once, with its last listing,
// in the grid's order, each with its sort key and search title. The file is read twice: once
// for each record's position, then for the rows of the positions kept, so that no more than a
// few numbers per record are held.
void placeFirstPriceList(const QString& archive, const TClientConfig* config, OperationUi& ui,
                         ReceptionDb& db)
{
    // The titles before price.dat: what reading them takes in the engine is free again for the
    // writing.
    NamedQueries& queries = db.Queries();
    TitleList drugs(queries.qryDrugTitleKeys);
    TitleList forms(queries.qryOutFormTitleKeys);
    TitleList makers(queries.qryMakerTitleKeys);
    // The rows read for them were many small blocks: their room goes back to the system before
    // price.dat takes its own (the peak of a large first receive is what a pharmacy's machine
    // must have).
    malloc_trim(0);
    const PriceSource source = openPriceData(archive, config, ui, db);

    // The ids first (the places are known once every id is), then their places.
    std::vector<Listed> listed;
    listed.reserve(size_t(source.data.size() / source.format.recordSize));
    readRecords(source, config, ui, [&](qint64 recordNo, const StagedPriceRow& row) {
        Listed l;
        l.drug = row.DrugID;
        l.form = row.OutFormID;
        l.maker = row.MakerID;
        l.record = qint32(recordNo);
        drugs.see(l.drug);
        forms.see(l.form);
        makers.see(l.maker);
        listed.push_back(l);
    });
    drugs.placeAll();
    forms.placeAll();
    makers.placeAll();
    for (Listed& l : listed) {
        l.drug = drugs.place(l.drug);
        l.form = forms.place(l.form);
        l.maker = makers.place(l.maker);
    }

    // The grid's order; within one drug, form and maker, the order of the file. A position
    // named twice keeps its last listing only (these are rare: one drug, form and maker names a
    // position of each shelf-life kind and a short-life lot per expiry date).
    std::sort(listed.begin(), listed.end(), [](const Listed& a, const Listed& b) {
        return std::tie(a.drug, a.form, a.maker, a.record) < std::tie(b.drug, b.form, b.maker, b.record);
    });
    {
        std::vector<Listed> shared;
        size_t kept = 0;
        for (size_t i = 0; i < listed.size();) {
            size_t j = i + 1;
            while (j < listed.size() && sameTitles(listed[i], listed[j])) ++j;
            if (j - i == 1) {
                listed[kept++] = listed[i];
            } else {
                shared.clear();
                keepLastListings(source, config, listed.data() + i, listed.data() + j, shared);
                for (const Listed& l : shared) listed[kept++] = l;
            }
            i = j;
        }
        listed.resize(kept);
    }
    // From here on only the records are needed, in this order: their room goes back before the
    // engine's cache fills with the written pages.
    std::vector<qint32> records;
    records.reserve(listed.size());
    for (const Listed& l : listed) records.push_back(l.record);
    listed = {};

    AddLogLine(ui, QStringLiteral("Загрузка прайс листа в основную таблицу:"));
    // The ids, in the grid's order too, are taken at once.
    Query& reserve = queries.qryReserveInvItemIds;
    reserve.Close();
    reserve.SetParam(QStringLiteral("Count"), qlonglong(records.size()));
    reserve.Open();
    qint64 id = reserve.Fields(0).Value().toLongLong() - qint64(records.size());
    reserve.Close();

    // The id, the price row's values, then the key, the search title and the shown titles.
    constexpr int Id = 0, Row = 1;
    QList<fb::RowBatch::Value> values{{QStringLiteral("INVITEMID"), QStringLiteral("INTEGER")}};
    values += PriceRowValues();
    const int SortKey = int(values.size()), Search = SortKey + 1, Shown = SortKey + 2,
              ShownMaker = SortKey + 3;
    values += {{QStringLiteral("TITLESORTKEY"), QStringLiteral("VARCHAR(196)")},
               {QStringLiteral("SEARCHTITLE"), QStringLiteral("VARCHAR(101)")},
               {QStringLiteral("GRIDTITLE"), QStringLiteral("VARCHAR(101)")},
               {QStringLiteral("GRIDMAKER"), QStringLiteral("VARCHAR(50)")}};
    // The positions come with their keys: the trigger that would clear a key written on insert
    // lets these stand (see TBLINVITEMS_TITLEORDER).
    fb::RowBatch batch(reserve.transaction(), values, QString::fromLatin1(kPlacePosition), 8,
                       QStringLiteral("RDB$SET_CONTEXT('USER_TRANSACTION', 'ORVIK_KEYED_INSERT', '1')"),
                       QStringLiteral("RDB$SET_CONTEXT('USER_TRANSACTION', 'ORVIK_KEYED_INSERT', NULL)"));
    const bool lifeDrugOfDrug = source.format.version == 20;
    TPriceList record;
    QByteArray key, joined;
    // "drug form", NULL when either title is.
    const auto setDrugForm = [&](int value, std::optional<QByteArrayView> drug,
                                 std::optional<QByteArrayView> form) {
        if (!drug || !form) return;
        joined.clear();
        joined += *drug;
        joined += ' ';
        joined += *form;
        batch.SetBytes(value, joined);
    };
    for (const qint32 recordNo : records) {
        DecodePriceRecord(source.format.layout,
                          source.data.constData() + (recordNo - 1) * source.format.recordSize, recordNo,
                          record);
        const StagedPriceRow row = WritePriceRow(source.format.layout, record, config, recordNo);
        ++id;
        batch.SetInt(Id, qint32(id));
        SetPriceRow(batch, Row, row, lifeDrugOfDrug ? drugs.extra(row.DrugID) : row.IsLifeDrug);
        key.clear();
        drugs.appendPart(row.DrugID, key);
        forms.appendPart(row.OutFormID, key);
        makers.appendPart(row.MakerID, key);
        key += keyDigits(id);
        batch.SetBytes(SortKey, key);
        setDrugForm(Search, drugs.upperTitle(row.DrugID), forms.upperTitle(row.OutFormID));
        setDrugForm(Shown, drugs.shownTitle(row.DrugID), forms.shownTitle(row.OutFormID));
        const std::optional<QByteArrayView> makerShown = makers.shownTitle(row.MakerID);
        if (makerShown && drugs.known(row.DrugID) && forms.known(row.OutFormID))
            batch.SetBytes(ShownMaker, makerShown->toByteArray());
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
    placeFirstPriceList(archive, config, ui, db);
    // The first list has nothing to be compared with: no receive is recorded.
    return std::nullopt;
}
