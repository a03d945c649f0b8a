/*
 * Tests ImportPriceArchive and SaveClientConfig on a DatabaseFixture's database, feeding archives
 * built from generated distributor catalogues. They check the log, summary and caption texts, the
 * table contents, and durability by reopening the data module. A good import of each of four
 * layouts commits everything together. A failed import leaves the previous lists and prices whole,
 * and discount or margin data that cannot be priced stops the load before anything is stored.
 * importError turns an OrvikError into its message for comparison.
 */
#include "ReceptionFixture.h"

#include "common/Clock.h"
#include "common/OrvikError.h"
#include "reception/ArchiveImport.h"
#include "reception/ClientConfig.h"
#include "reception/ClientConfigIo.h"

#include "CatalogueGenerator.h"
#include "PriceWriter.h"

#include <QLocale>

namespace reception_test {
namespace {

class ArchiveImport : public DatabaseFixture {
protected:
    void SetUp() override
    {
        // Set before the base SetUp, so everything from setup on runs under Russian formats.
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        DatabaseFixture::SetUp();
    }

    // Generates a catalogue of the given size from seed, keeps it in catalogue for later checks,
    // and writes the members that layout version produces into an archive called name, returning
    // its path.
    QString catalogueArchive(int version, int positions, std::uint64_t seed = 1,
                             const QString& name = "data2.zip")
    {
        distributor::CatalogueOptions options;
        options.positions = positions;
        options.seed = seed;
        catalogue = distributor::buildCatalogue(options);
        std::vector<std::pair<QString, QByteArray>> members;
        for (const distributor::ZipMember& m : distributor::data2Members(catalogue, version))
            members.push_back({m.name, m.data});
        return writeArchive(members, name);
    }

    // Returns the OrvikError message, or "<no error>" when the import succeeds; exceptions of
    // other types pass through and fail the test.
    QString importError(const QString& archive, const TClientConfig* config = nullptr)
    {
        QStringList summary;
        try {
            ImportPriceArchive(archive, config, false, ui, *db, summary);
        } catch (const OrvikError& e) {
            return e.message();
        }
        return QStringLiteral("<no error>");
    }

    // Sorted on all key columns, so two reads of the same rows compare equal as lists.
    QList<QVariantList> priceList()
    {
        return rows(
            "SELECT DRUGID, OUTFORMID, MAKERID, DRUGOCOSTR, REMSTOCK, REMEXTRA, ISLIMITLIFE, OUTDATEMIN "
            "FROM TBLINVITEMS ORDER BY DRUGID, OUTFORMID, MAKERID, ISLIMITLIFE, OUTDATEMIN");
    }

    distributor::Catalogue catalogue;
};

TEST_F(ArchiveImport, AllFourLayoutsImportWithOneCommitAndTheDate)
{
    testsupport::ClockOverride clock(QDateTime(QDate(2026, 12, 12), QTime(21, 30, 15, 250)));
    // The four layouts are imported one after another into the same database, each from a
    // catalogue seeded with its version number, so each later import changes the price list.
    for (int version : {20, 21, 22, 23}) {
        const QString archive = catalogueArchive(version, 300, std::uint64_t(version));
        QStringList summary;
        ui.log.clear();
        ImportPriceArchive(archive, nullptr, true, ui, *db, summary);
        // After the first list, each other list says what it changed.
        EXPECT_EQ(summary.value(0), QStringLiteral("Обновлены справочники и прайс-лист")) << version;
        EXPECT_EQ(summary.size(), version == 20 ? 1 : 2) << version;
        EXPECT_TRUE(version == 20 ||
                    summary.value(1).startsWith(QStringLiteral("Изменения прайс-листа: новых ")))
            << version;
        // A successful import removes its archive.
        EXPECT_FALSE(QFile::exists(archive)) << version;
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM TBLTMPINVITEMS").toInt(), 0) << version;
        // The drug count follows the last catalogue loaded.
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM TBLDRUGS").toInt(), catalogue.drugTitles.size()) << version;
        const QStringList expectedStart{"\r\nОбработка справочника товаров",
                                        " - извлечение из архива: ОК",
                                        " - загрузка в базу данных: ОК",
                                        "\r\nОбработка справочника форм выпуска",
                                        " - извлечение из архива: ОК",
                                        " - загрузка в базу данных: ОК",
                                        "\r\nОбработка справочника производителей",
                                        " - извлечение из архива: ОК",
                                        " - загрузка в базу данных: ОК",
                                        "\r\nЗагрузка прайс листа во временную таблицу",
                                        " - подготовка таблицы для импорта: ОК",
                                        " - извлечение из архива: ОК",
                                        " - чтение данных из файла:"};
        EXPECT_EQ(ui.log.mid(0, expectedStart.size()), expectedStart) << version;
        EXPECT_EQ(ui.log.last(), "Загрузка прайс листа в основную таблицу: OK") << version;
    }
    EXPECT_EQ(ui.caption, "Электронный заказ ООО \"ТАРВЕЛ компани\" [прайс-лист от 12.12.2026 21:30:15]");
    // Everything is durable: the data module opened again sees the lists, prices and the date.
    const qlonglong priceRows = scalar("SELECT COUNT(*) FROM TBLINVITEMS").toLongLong();
    EXPECT_GT(priceRows, 0);
    reopen();
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM TBLINVITEMS").toLongLong(), priceRows);
    // LASTUPDATETIME is the fixed clock's time of day in milliseconds: 21:30:15.250 gives (21 x
    // 3600 + 30 x 60 + 15) x 1000 + 250 = 77415250.
    EXPECT_EQ(rows("SELECT LASTUPDATEDATE, LASTUPDATETIME FROM TBLSETTINGS"),
              (QList<QVariantList>{{739962, (21 * 3600 + 30 * 60 + 15) * 1000 + 250}}));
}

TEST_F(ArchiveImport, FailedImportKeepsNothingAndThePreviousPriceListStaysWhole)
{
    QStringList summary;
    ImportPriceArchive(catalogueArchive(23, 200), nullptr, false, ui, *db, summary);
    const QList<QVariantList> before = priceList();
    const QList<QVariantList> drugsBefore = rows("SELECT DRUGID, DRUGTITLE FROM TBLDRUGS ORDER BY DRUGID");
    ASSERT_FALSE(before.isEmpty());

    // A new catalogue (other titles and prices) whose 150th record has a pack length of 11.
    distributor::CatalogueOptions options;
    options.positions = 200;
    options.seed = 99;
    distributor::Catalogue next = distributor::buildCatalogue(options);
    std::vector<std::pair<QString, QByteArray>> members;
    for (const distributor::ZipMember& m : distributor::data2Members(next, 23)) {
        QByteArray data = m.data;
        // Overwrites one byte of the record at index 149, which the message below reports as
        // record 150 with a field size of 10.
        if (m.name == QLatin1String("price.dat")) data[149 * 112 + 48] = char(11);
        members.push_back({m.name, data});
    }
    const QString archive = writeArchive(members, "next.zip");
    EXPECT_EQ(importError(archive),
              "Неверный формат файла \"price.dat\", запись 150: длина строки упаковки 11 "
              "больше размера поля (10)");
    // A failed import leaves its archive in place.
    EXPECT_TRUE(QFile::exists(archive));

    // Nothing is pending: an unrelated commit later makes nothing of the failed load durable.
    EXPECT_EQ(priceList(), before);
    EXPECT_EQ(rows("SELECT DRUGID, DRUGTITLE FROM TBLDRUGS ORDER BY DRUGID"), drugsBefore);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM TBLTMPINVITEMS").toInt(), 0);
    // A transaction left open by the failed load would be committed along with this unrelated
    // update; after the reopen the tables must still match.
    exec("UPDATE TBLSETTINGS SET MARGIN = 5");
    reopen();
    EXPECT_EQ(priceList(), before);
    EXPECT_EQ(rows("SELECT DRUGID, DRUGTITLE FROM TBLDRUGS ORDER BY DRUGID"), drugsBefore);
}

TEST_F(ArchiveImport, DiscountOfHundredAndZeroMarginBaseStopTheLoad)
{
    TClientConfig hundred;
    // CustomerDiscount is stored scaled: 75000 reads back as 7.5 in the last test, so 1000000 is a
    // discount of 100, as the message says.
    hundred.CustomerDiscount = 1000000;
    distributor::PriceRecord r;
    r.DrugID = 1;
    r.DrugOCostR = 50;
    r.CostCapR = 0;  // the cap rule divides by 1 - 100/100
    QByteArray price;
    distributor::appendPriceRecord(price, r, 22);
    const std::vector<std::pair<QString, QByteArray>> lists{
        {"drugs.txt", "1;0;a\r\n"}, {"outforms.txt", "0;f\r\n"}, {"makers.txt", "0;m\r\n"}};
    auto members = lists;
    members.push_back({"price.dat", price + price});
    members.push_back({"info.dat", distributor::infoDatForVersion(22)});
    EXPECT_EQ(importError(writeArchive(members), &hundred),
              "Ошибка в данных файла \"price.dat\": при скидке клиента 100% цены не могут быть рассчитаны");
    // Not even the drug list is stored: the refusal stops the whole import.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM TBLDRUGS").toInt(), 0);
    // Also when no record's cap would take the rule: the discount itself is refused for layout C.
    r.CostCapR = distributor::toCurrency(1000);
    price.clear();
    distributor::appendPriceRecord(price, r, 22);
    members = lists;
    members.push_back({"price.dat", price});
    members.push_back({"info.dat", distributor::infoDatForVersion(22)});
    EXPECT_EQ(importError(writeArchive(members), &hundred),
              "Ошибка в данных файла \"price.dat\": при скидке клиента 100% цены не могут быть рассчитаны");
    // Layouts A and B never divide by it: a discount of 100 loads them.
    price.clear();
    distributor::appendPriceRecord(price, r, 21);
    members = lists;
    members.push_back({"price.dat", price});
    members.push_back({"info.dat", distributor::infoDatForVersion(21)});
    // The same record in layout 21 loads with a discount of 100.
    EXPECT_EQ(importError(writeArchive(members), &hundred), "<no error>");
    // Empties the tables so the counts checked in the next case start from zero.
    exec("DELETE FROM TBLINVITEMS");
    exec("DELETE FROM TBLDRUGS");
    exec("DELETE FROM TBLOUTFORMS");
    exec("DELETE FROM TBLMAKERS");

    TClientConfig margin;
    margin.CalcMargin = 1;
    distributor::PriceRecord free = r;
    // Price 0 with a markup of 10: as the second record of price.dat it gives a margin base of
    // zero.
    free.DrugOCostR = 0;
    free.MarkupPercent = distributor::toCurrency(10);
    price.clear();
    distributor::appendPriceRecord(price, r, 21);
    distributor::appendPriceRecord(price, free, 21);
    members = lists;
    members.push_back({"price.dat", price});
    members.push_back({"info.dat", distributor::infoDatForVersion(21)});
    EXPECT_EQ(importError(writeArchive(members), &margin),
              "Ошибка в данных файла \"price.dat\", запись 2: база расчета наценки равна нулю");
    // Neither positions nor lists are stored when record 2 fails.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM TBLINVITEMS").toInt(), 0);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM TBLDRUGS").toInt(), 0);
}

TEST_F(ArchiveImport, MissingArchiveIsNoNewDocuments)
{
    EXPECT_EQ(importError(archivePath("absent.zip")), "Нет новых документов");
}

TEST_F(ArchiveImport, SavingConfigurationComparesDiscount)
{
    TClientConfig config;
    config.CustomerDiscount = 75000;
    QStringList summary;
    SaveClientConfig(config, summary, ui, *db);
    EXPECT_EQ(summary, QStringList{"Обновлена конфигурация"});
    EXPECT_EQ(ui.log, QStringList{"\r\nСохранение конфигурации"});
    summary.clear();
    ui.log.clear();
    // Saving the same configuration again writes nothing, adds no summary line and logs that no
    // update is needed.
    SaveClientConfig(config, summary, ui, *db);
    EXPECT_TRUE(summary.isEmpty());
    EXPECT_EQ(ui.log, (QStringList{"\r\nСохранение конфигурации", "Обновление конфигурации не требуется"}));
    reopen();
    EXPECT_DOUBLE_EQ(scalar("SELECT CUSTOMERDISCOUNT FROM TBLSETTINGS").toDouble(), 7.5);
}

}  // namespace
}  // namespace reception_test
