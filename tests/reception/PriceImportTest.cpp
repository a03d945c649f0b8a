/*
 * Tests the path that takes a zipped price list into the database. It covers staging into
 * TBLTMPINVITEMS with LoadPriceData, merging into TBLINVITEMS with MergePriceData, and writing
 * straight to TBLINVITEMS with ReceivePriceData. The helpers build PriceRecord values, serialize
 * them for a chosen version, and zip them with or without an info.dat member. Staged rows are then
 * read back in insertion order, and error paths are checked by message text. MergePriceData works
 * on whatever LoadPriceData left staged, so the tests always call it after a load, and it leaves
 * staging empty.
 */
#include "ReceptionFixture.h"

#include "common/OrvikError.h"
#include "reception/ClientConfig.h"
#include "reception/PriceImport.h"
#include "reception/ReferenceLists.h"

#include "PriceWriter.h"

#include <algorithm>

namespace reception_test {
namespace {

using distributor::PriceRecord;

// Builds a record whose fields other than the ids and the price are fixed, so each test varies
// only what it checks. GoodsID is derived as drug * 100 + form, so position(1, 2, 3, ...) gets
// 102, as the first staged row expects.
PriceRecord position(int drug, int form, int maker, double price)
{
    PriceRecord r;
    r.DrugID = drug;
    r.OutFormID = form;
    r.MakerID = maker;
    r.DrugOCostR = price;
    r.RemStock = 12;
    r.RemExtra = 3;
    r.OutDateMin = distributor::delphiDate(2027, 5, 1);
    r.OutDateMax = distributor::delphiDate(2028, 1, 31);
    r.Pack = cp1251(QStringLiteral("уп. №10"));
    r.NDS = 10;
    r.GoodsID = drug * 100 + form;
    r.IsLifeDrug = 1;
    r.MakerCost = distributor::toCurrency(50);
    r.ReestrCost = distributor::toCurrency(12.5);
    r.ReestrCostR = distributor::toCurrency(60);
    r.CostCapR = distributor::toCurrency(1000);
    r.CurrencyID = 2;
    r.MarkupPercent = distributor::toCurrency(10);
    return r;
}

// Concatenates the records in order, each serialized by appendPriceRecord in the layout that the
// version selects. The result is the whole price.dat body.
QByteArray priceDat(const std::vector<PriceRecord>& records, int version)
{
    QByteArray out;
    for (const PriceRecord& r : records) distributor::appendPriceRecord(out, r, version);
    return out;
}

class PriceImport : public DatabaseFixture {
protected:
    // price.dat is always packed. info.dat is added only when a version is given, so std::nullopt
    // exercises the import without a version file, which reads layout A.
    QString archive(const QByteArray& price, std::optional<int> version)
    {
        std::vector<std::pair<QString, QByteArray>> members{{"price.dat", price}};
        if (version) members.push_back({"info.dat", distributor::infoDatForVersion(*version)});
        return writeArchive(members);
    }

    // The column order is relied on by index: 4 is REMSTOCK, 10 is ISLIMITLIFE, 12 is ISLIFEDRUG,
    // and mid(12) yields the six extras in the order the layout test lists them. Ordering by
    // TMPINVITEMID keeps rows in file order.
    QList<QVariantList> staged()
    {
        return rows(
            "SELECT DRUGID, OUTFORMID, MAKERID, DRUGOCOSTR, REMSTOCK, REMEXTRA, OUTDATEMIN, OUTDATEMAX, "
            "PACK, "
            "NDS, ISLIMITLIFE, GOODSID, ISLIFEDRUG, MARGINPERCENT, MAKERCOST, REESTRCOST, CURRENCYID, "
            "REESTRCOSTR FROM TBLTMPINVITEMS ORDER BY TMPINVITEMID");
    }

    // Returns the OrvikError message, or a sentinel text when the load succeeds. An unexpected
    // success therefore shows up as a string mismatch in EXPECT_EQ. Other exception types are not
    // caught.
    QString errorOf(const QString& path, const TClientConfig* config = nullptr)
    {
        try {
            LoadPriceData(path, config, ui, *db);
        } catch (const OrvikError& e) {
            return e.message();
        }
        return QStringLiteral("<no error>");
    }
};

TEST_F(PriceImport, Version20WithoutInfoStagesRowsAndTakesLifeDrugFromDrugList)
{
    // Drug 1 is marked as a life drug in the list. Layout A takes ISLIFEDRUG from here, not from
    // the record.
    exec("INSERT INTO TBLDRUGS (DRUGID, DRUGTITLE, ISLIFEDRUG) VALUES (1, 'A', 1)");
    PriceRecord limited = position(2, 5, 6, 80.5);
    limited.IsLimitLife = 5;
    // 250 bytes: two records and 58 ignored bytes.
    QByteArray bytes = priceDat({position(1, 2, 3, 123.45), limited}, 20) + QByteArray(58, '\x7f');
    ASSERT_EQ(bytes.size(), 250);
    LoadPriceData(archive(bytes, std::nullopt), nullptr, ui, *db);
    const QList<QVariantList> got = staged();
    ASSERT_EQ(got.size(), 2);
    // DRUGOCOSTR compares as a float, ISLIMITLIFE is 0 because position leaves it unset, and
    // GOODSID 102 comes from position. Layout A without a configuration stages a margin of 0.0 and
    // null extras.
    EXPECT_EQ(got[0], (QVariantList{1, 2, 3, 123.45f, 12, 3, QDate(2027, 5, 1), QDate(2028, 1, 31),
                                    QStringLiteral("уп. №10"), 10, 0, 102, 1, 0.0, QVariant(), QVariant(),
                                    QVariant(), QVariant()}))
        << qPrintable(QVariant(got[0]).toStringList().join(','));
    EXPECT_EQ(got[1][10], 1);          // IsLimitLife 5 -> 1
    EXPECT_TRUE(got[1][12].isNull());  // drug 2 unknown to TBLDRUGS
    // For this small file the two entries after the reading step stay empty. The large file in
    // DotsFollowTheBytesRead fills them with dots.
    EXPECT_EQ(ui.log, (QStringList{" - подготовка таблицы для импорта: ОК", " - извлечение из архива: ОК",
                                   " - чтение данных из файла:", "", ""}));
}

TEST_F(PriceImport, LayoutsStageTheirColumns)
{
    TClientConfig config;
    config.CustomerDiscount = 100000;  // 10 %
    config.CalcMargin = 1;
    // A price of 100 with the 10 % discount gives the discounted 90 that each margin below is
    // computed from. The record's MarkupPercent of 10 gives the layout B base, and its maker cost
    // of 50 with VAT 10 gives 55 for C and D.
    const PriceRecord r = position(1, 2, 3, 100);
    struct Case {
        int version;
        QVariantList extras;  // ISLIFEDRUG, MARGINPERCENT, MAKERCOST, REESTRCOST, CURRENCYID, REESTRCOSTR
    } cases[] = {
        // base 100 / 1.1 = 90.9091; (90 - 90.9091) / 90.9091 = -1.0000 %
        {21, {1, -1.0, QVariant(), QVariant(), QVariant(), QVariant()}},
        // cost with VAT 55; (90 - 55) / 55 = 63.64 %
        {22, {1, 63.64, 50.0, 12.5, 2, QVariant()}},
        {23, {1, 63.64, 50.0, 12.5, 2, 60.0}},
    };
    // Every iteration stages into the same database and expects exactly one row. This shows that
    // each load clears the staging table before reading.
    for (const Case& c : cases) {
        LoadPriceData(archive(priceDat({r}, c.version), c.version), &config, ui, *db);
        const QList<QVariantList> got = staged();
        ASSERT_EQ(got.size(), 1) << c.version;
        EXPECT_EQ(got[0].mid(12), c.extras)
            << c.version << qPrintable(QVariant(got[0]).toStringList().join(','));
        EXPECT_EQ(got[0][4], 12) << c.version;  // a configuration is given: the record's remainders
    }
    // Without a configuration, layouts C and D stage 10000 / 0 and no extras.
    LoadPriceData(archive(priceDat({r}, 23), 23), nullptr, ui, *db);
    const QList<QVariantList> got = staged();
    // REMSTOCK and REMEXTRA sit at columns 4 and 5 of staged().
    EXPECT_EQ(got[0].mid(4, 2), (QVariantList{10000, 0}));
    EXPECT_EQ(got[0].mid(13), (QVariantList{QVariant(), QVariant(), QVariant(), QVariant(), QVariant()}));
}

TEST_F(PriceImport, MergeBuildsPriceListAndEmptiesStaging)
{
    // The drug, form and maker lists get entries for ids 1, 2 and 3, the ids the merged row
    // carries.
    exec("INSERT INTO TBLDRUGS (DRUGID, DRUGTITLE, ISLIFEDRUG) VALUES (1, 'A', 0)");
    exec("INSERT INTO TBLOUTFORMS (OUTFORMID, OUTFORMTITLE) VALUES (2, 'F')");
    exec("INSERT INTO TBLMAKERS (MAKERID, MAKERTITLE) VALUES (3, 'M')");
    // Version 23 with no configuration stages REMSTOCK 10000, which the merged row keeps.
    LoadPriceData(archive(priceDat({position(1, 2, 3, 42)}, 23), 23), nullptr, ui, *db);
    MergePriceData(ui, *db);
    EXPECT_EQ(ui.log.last(), "Загрузка прайс листа в основную таблицу: OK");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM TBLTMPINVITEMS").toInt(), 0);
    EXPECT_EQ(rows("SELECT DRUGID, OUTFORMID, MAKERID, DRUGOCOSTR, REMSTOCK FROM TBLINVITEMS"),
              (QList<QVariantList>{{1, 2, 3, 42.0f, 10000}}));
}

TEST_F(PriceImport, DotsFollowTheBytesRead)
{
    // 2550 records of 96 bytes make 244,800 bytes. The dot lines checked below are derived from
    // this byte count.
    std::vector<PriceRecord> records(2550, position(1, 2, 3, 1));
    LoadPriceData(archive(priceDat(records, 20), std::nullopt), nullptr, ui, *db);
    ASSERT_GE(ui.log.size(), 3);
    EXPECT_EQ(ui.log.mid(ui.log.size() - 3),
              (QStringList{QString(101, QLatin1Char('.')), QStringLiteral("."), QString()}));
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM TBLTMPINVITEMS").toInt(), 2550);
    // The row loop gives the window no time: one processing per log line before it.
}

TEST_F(PriceImport, ArchiveProblemsGiveTheirMessages)
{
    // An empty price.dat is rejected before any record is read.
    EXPECT_EQ(errorOf(archive(QByteArray(), 23)), "Список с ценами и остатками пуст \"price.dat\"");
    EXPECT_EQ(
        errorOf(writeArchive({{"drugs.txt", "1;0;a"}})),
        "UnZipFileToStream: При распаковке файла \"price.dat\" из архива \"data2.zip\" произошли ошибки");
    // Seven bytes are too few for the eight-byte info.dat header, which PriceVersionFromInfo
    // rejects.
    EXPECT_EQ(errorOf(writeArchive({{"price.dat", QByteArray(96, 0)}, {"info.dat", QByteArray(7, 2)}})),
              "Неверный формат файла \"info.dat\"");
    // For a file that is not a zip, the first failing step is the search for info.dat. That lookup
    // comes before price.dat is extracted.
    home.write("In/garbage.zip", QByteArray(300, 'x'));
    EXPECT_EQ(errorOf(archivePath("garbage.zip")),
              "UnZipFileExists: При поиске файла \"info.dat\" в архиве \"garbage.zip\" произошли ошибки");
}

TEST_F(PriceImport, Version19IsReadAsLayoutD)
{
    std::vector<std::pair<QString, QByteArray>> members{{"price.dat", priceDat({position(1, 2, 3, 5)}, 23)},
                                                        {"info.dat", distributor::infoDatBytes(1, 9)}};
    LoadPriceData(writeArchive(members), nullptr, ui, *db);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM TBLTMPINVITEMS").toInt(), 1);
    // No configuration with layout D stages the fixed remainder 10000 instead of the record's 12.
    EXPECT_EQ(scalar("SELECT REMSTOCK FROM TBLTMPINVITEMS").toInt(), 10000);
}

// The first receive writes an empty price list straight, in the grid's order, with each
// position's sort key, search title and shown titles. Its rows, their grid order, their titles
// and the log must be what staging and merging the same list gives, and the keys and titles the
// very ones the keying of later receives gives, or the grid's order would drift after the next
// rename: titles that differ only in case or Ё, equal titles under other ids, negative ids, an
// empty title, a missing one, a drug, form or maker the lists do not know, positions listed
// twice, lots of one position; for the oldest layout, which takes the life-drug mark from the
// drug list, and the newest.
TEST_F(PriceImport, FirstReceiveWritesWhatStagingAndMergingGiveWithTheLaterKeys)
{
    // The titles differ only in case, Ё, or a trailing space, or are Cyrillic, Latin, digit-led,
    // bracketed or empty. This is meant to stress the sort keys.
    const QStringList titles = {QStringLiteral("Ёлка"),  QStringLiteral("ёлка"),    QStringLiteral("Елка"),
                                QStringLiteral("елка "), QStringLiteral("Аспирин"), QStringLiteral("Zinc"),
                                QStringLiteral("5-НОК"), QStringLiteral("(Б/р)"),   QStringLiteral("")};
    // The ids start at 300 and step down by 97, 89 and 83, so they turn negative from the fifth
    // entry on. Drug id 300 - 5 * 97 = -185 gets a NULL title.
    for (int i = 0; i < 12; ++i) {
        // One drug without a title.
        exec(QStringLiteral("INSERT INTO TBLDRUGS (DRUGID, DRUGTITLE, ISLIFEDRUG) VALUES (%1, %2, %3)")
                 .arg(300 - i * 97)
                 .arg(i == 5 ? QStringLiteral("NULL") : QStringLiteral("'%1'").arg(titles[i % titles.size()]))
                 .arg(i % 2));
        exec(QStringLiteral("INSERT INTO TBLOUTFORMS (OUTFORMID, OUTFORMTITLE) VALUES (%1, '%2')")
                 .arg(300 - i * 89)
                 .arg(titles[(i + 4) % titles.size()]));
        exec(QStringLiteral("INSERT INTO TBLMAKERS (MAKERID, MAKERTITLE) VALUES (%1, '%2')")
                 .arg(300 - i * 83)
                 .arg(titles[(i + 7) % titles.size()]));
    }
    std::vector<PriceRecord> records;
    for (int i = 0; i < 150; ++i) {
        // Now and then a drug, form or maker the lists do not know.
        PriceRecord r =
            position(i % 29 == 3 ? 88888 : 300 - (i % 12) * 97, i % 31 == 4 ? 77777 : 300 - (i / 3 % 12) * 89,
                     i % 17 == 0 ? 99999 : 300 - (i / 7 % 12) * 83, 10.0 + i);
        r.RemStock = 1 + i % 4;
        // Every tenth record is limited-life, with OutDateMin cycling over three days. This gives
        // several lots of one position.
        if (i % 10 == 0) {
            r.IsLimitLife = 1;
            r.OutDateMin = distributor::delphiDate(2027, 1, 1 + i % 3);
        }
        records.push_back(r);
    }
    // Twenty positions listed again further on at another price, lots among them.
    for (int i = 0; i < 20; ++i) {
        // Records 0, 7, ..., 133 are repeated with the price raised by 1000. The row count checks
        // then show that each repeat is written once.
        PriceRecord again = records[size_t(i * 7)];
        again.DrugOCostR += 1000;
        records.push_back(again);
    }
    const QString columns = QStringLiteral(
        "SELECT DRUGID, OUTFORMID, MAKERID, ISLIMITLIFE, OUTDATEMIN, DRUGOCOSTR, NDS, REMSTOCK, REMEXTRA, "
        "OUTDATEMAX, PACK, GOODSID, ISLIFEDRUG, MARGINPERCENT, MAKERCOST, REESTRCOST, CURRENCYID, "
        "REESTRCOSTR, "
        "SEARCHTITLE, GRIDTITLE, GRIDMAKER, INPRICELIST FROM TBLINVITEMS ORDER BY TITLESORTKEY");
    const QString keys = QStringLiteral(
        "SELECT INVITEMID, TITLESORTKEY, SEARCHTITLE, GRIDTITLE, GRIDMAKER FROM TBLINVITEMS ORDER BY "
        "INVITEMID");
    for (const int version : {20, 23}) {
        SCOPED_TRACE(version);
        exec(QStringLiteral("DELETE FROM TBLINVITEMS"));
        const QString path =
            archive(priceDat(records, version), version == 20 ? std::nullopt : std::optional(version));
        ui.log.clear();
        // A successful receive returns no value, so std::nullopt here means success.
        EXPECT_EQ(ReceivePriceData(path, nullptr, ui, *db), std::nullopt);
        const QStringList straightLog = ui.log;
        const QList<QVariantList> straight = rows(columns);
        ASSERT_GT(straight.size(), 60);
        ASSERT_LE(straight.size(), 150) << "positions listed twice are written once";
        const QList<QVariantList> written = rows(keys);
        QList<int> idsInGridOrder;
        for (const QVariantList& r : rows("SELECT INVITEMID FROM TBLINVITEMS ORDER BY TITLESORTKEY"))
            idsInGridOrder << r[0].toInt();
        // INVITEMID must ascend in TITLESORTKEY order, so the ids themselves follow the grid.
        EXPECT_TRUE(std::is_sorted(idsInGridOrder.begin(), idsInGridOrder.end())) << "ids follow the grid";

        // The keys are cleared and rebuilt by SP_TITLEORDER, which later receives use. Every id
        // must get back the same key and titles that the first receive wrote.
        exec(QStringLiteral("UPDATE TBLINVITEMS SET TITLESORTKEY = NULL"));
        exec(QStringLiteral("EXECUTE PROCEDURE SP_TITLEORDER"));
        EXPECT_EQ(rows(keys), written);

        exec(QStringLiteral("DELETE FROM TBLINVITEMS"));
        ui.log.clear();
        // The same archive is passed through the staged path. Together with PlaceTitles, it must
        // reproduce the straight write's rows in grid order and its log.
        LoadPriceData(path, nullptr, ui, *db);
        MergePriceData(ui, *db);
        db->PlaceTitles();
        EXPECT_EQ(ui.log, straightLog);
        EXPECT_EQ(rows(columns), straight);
    }
}

}  // namespace
}  // namespace reception_test
