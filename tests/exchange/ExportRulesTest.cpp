// The small rules of the export: the row hook, the CSV values, the save dialog's extension, the
// automatic export's target and result texts.
#include "ExportFixture.h"

#include "exchange/AutoExport.h"
#include "exchange/ExportFormats.h"

#include <QDate>
#include <QDir>

namespace exporttest {
namespace {

// The row hook is checked under these two locales: Russian writes a decimal comma, C a decimal
// point.
const QLocale kRussian(QLocale::Russian, QLocale::Russia);
const QLocale kC = QLocale::c();

TEST(RowHook, PriceAsCurrencyThenTwoDecimalsInTheSystemsSeparator)
{
    struct Case {
        double price;
        const char *russian, *c;
    };
    // Each price is first rounded as a four-decimal currency value, then to two decimals, half up.
    // So 12.345, which is 12.34499.. in binary, becomes 12.3450 and then 12.35. Likewise
    // double(2.675f), which is 2.67499995.., becomes 2.6750 and then 2.68.
    const Case cases[] = {
        {12.3456, "12,35", "12.35"}, {12.345, "12,35", "12.35"},  // a half of the currency value goes up
        {12.3449, "12,34", "12.34"}, {0.005, "0,01", "0.01"},    {1234567.891, "1234567,89", "1234567.89"},
        {-2.345, "-2,35", "-2.35"},  {0, "0,00", "0.00"},        {double(2.675f), "2,68", "2.68"},
    };
    // The separator follows the locale passed in, not the process default, so each case is checked
    // under both locales.
    for (const Case& c : cases) {
        EXPECT_EQ(QExportBeforeExportRow(c.price, kRussian), QString::fromUtf8(c.russian)) << c.price;
        EXPECT_EQ(QExportBeforeExportRow(c.price, kC), QString::fromUtf8(c.c)) << c.price;
    }
}

// The file is for Russian programs: the same text whatever the process's locale is.
TEST(CsvValues, IntegersAmountsDatesTextAndNothingInRussianFormats)
{
    struct Case {
        ExportKind kind;
        QVariant value;
        QString text;
    };
    // Currency values group thousands with a no-break space. 15.5 less 5 % is 14.725, a double
    // slightly below it, and still gives 14,73. Null currency and date values give empty text.
    const QList<Case> cases = {
        {ExportKind::Integer, qlonglong(1234567), "1234567"},
        {ExportKind::Currency, 1234567.891, QString::fromUtf8("1\u00A0234\u00A0567,89")},
        {ExportKind::Currency, 1083.82, QString::fromUtf8("1\u00A0083,82")},
        {ExportKind::Currency, 0.5, "0,50"},
        {ExportKind::Currency, double(2.675f), "2,68"},  // a stored FLOAT 2.675 is 2.67499995..
        {ExportKind::Currency, 15.5 - 15.5 * 5 / 100, "14,73"},
        {ExportKind::Float, -2.25, "-2,25"},
        {ExportKind::Float, 12.345, "12,35"},  // a four-decimal value, 12.344999.. in binary
        {ExportKind::Date, QDate(2029, 8, 23), "23.08.2029"},
        {ExportKind::Date, QDate(2011, 3, 5), "05.03.2011"},
        {ExportKind::Text, QStringLiteral("Ёлка; \"x\""), QStringLiteral("Ёлка; \"x\"")},
        {ExportKind::Currency, QVariant(), ""},
        {ExportKind::Date, QVariant(), ""},
    };
    // Keeps the process default so that it can be restored at the end. Without this, later tests
    // in the same process would run under the English locale.
    const QLocale before;
    // CsvValueText must give the same text under the C, Russian and US English defaults.
    for (const QLocale& process : {kC, kRussian, QLocale(QLocale::English, QLocale::UnitedStates)}) {
        QLocale::setDefault(process);
        for (const Case& c : cases)
            EXPECT_EQ(CsvValueText(c.kind, c.value), c.text)
                << c.value.toString().toStdString() << " under " << process.name().toStdString();
    }
    QLocale::setDefault(before);
}

TEST(SaveDialog, ExtensionIsAppendedUnlessTheNameEndsWithItExactly)
{
    struct Case {
        int type;
        const char *chosen, *written;
    };
    // The match is case-sensitive, so "PRICE.CSV" still gets ".csv" and "price.xlsx" gets ".xls"
    // for the Excel 97 type. A dot in a folder name, as in "/tmp/a.b/price", is not taken for an
    // extension.
    const Case cases[] = {
        {ExportCsv, "price", "price.csv"},        {ExportCsv, "PRICE.CSV", "PRICE.CSV.csv"},
        {ExportCsv, "price.csv", "price.csv"},    {ExportXls, "price.xlsx", "price.xlsx.xls"},
        {ExportXlsx, "price.xlsx", "price.xlsx"}, {ExportDbf, "/tmp/a.b/price", "/tmp/a.b/price.dbf"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WithExportExtension(QString::fromUtf8(c.chosen), c.type), QString::fromUtf8(c.written))
            << c.chosen;
    // The filter pairs the format's pattern with an all-files entry, separated by ";;".
    EXPECT_EQ(ExportSaveFilter(ExportXls), QStringLiteral("Файлы Excel (*.xls);;Все файлы (*)"));
    EXPECT_EQ(ExportResultText(ExportOK), QStringLiteral("Операция успешно завершена"));
    EXPECT_EQ(ExportResultText(ExportUnknownError), QStringLiteral("Неизвестная ошибка экспорта"));
    EXPECT_EQ(ExportResultText(ExportCancelled), QStringLiteral("Операция отменена пользователем"));
}

class AutoExportTarget : public ExportFixture {};

TEST_F(AutoExportTarget, FolderNameAndFormatFromTheSettings)
{
    struct Case {
        int use, format;
        const char *folder, *name;  // folder nullptr: NULL
        QString path;
    };
    // Inside this test, home is the user's home directory, the target used when the folder is
    // empty or NULL. It is not the fixture's temporary folder.
    const QString home = QDir::homePath();
    // Format 0 to 3 gives xls, dbf, csv and xlsx. A trailing slash on the folder is not doubled. A
    // switch of 256 has a lowest byte of 0, so the export counts as switched off and the path is
    // empty.
    const QList<Case> cases = {
        {0, 0, "/srv/price", "p", QString()},  // switched off
        {1, 0, "/srv/price", "p", "/srv/price/p.xls"},
        {1, 1, "/srv/price/", "p", "/srv/price/p.dbf"},
        {1, 2, "/srv/price", "Прайс", QStringLiteral("/srv/price/Прайс.csv")},
        {1, 3, "/srv/price", "p", "/srv/price/p.xlsx"},
        // An empty folder is the one the settings page shows for it.
        {1, 2, "", "p", home + "/p.csv"},
        {1, 2, nullptr, "p", home + "/p.csv"},
        // Only the lowest byte of the switch counts.
        {256, 2, "/srv", "p", QString()},
    };
    for (const Case& c : cases) {
        // The SQL is built by substitution: a NULL folder goes in unquoted, any other folder in
        // single quotes.
        exec(QStringLiteral("UPDATE TBLSETTINGS SET EXPORTPRICE_USEDEFAULT = %1, EXPORTPRICE_FORMAT = %2, "
                            "EXPORTPRICE_FOLDER = %3, EXPORTPRICE_FILENAME = '%4'")
                 .arg(c.use)
                 .arg(c.format)
                 .arg(c.folder ? QStringLiteral("'%1'").arg(QString::fromUtf8(c.folder))
                               : QStringLiteral("NULL"))
                 .arg(QString::fromUtf8(c.name)));
        EXPECT_EQ(AutoExportFileName(*dm), c.path) << c.use << " " << (c.folder ? c.folder : "NULL");
    }
}

TEST_F(AutoExportTarget, HookRunsTheExportWithTheSettingsFormat)
{
    // The hook works on the fixture's database and waiting UI. Given an explicit type and target,
    // it writes that file and reports ExportOK.
    AutoExport hook(*dm, ui);
    EXPECT_TRUE(hook.ExportAvailable());
    const QString target = home.file(QStringLiteral("auto.dbf"));
    EXPECT_EQ(hook.ExportPrice(ExportDbf, target), ExportOK);
    EXPECT_TRUE(QFile::exists(target));
    EXPECT_EQ(hook.ExportResultText(ExportOK), QStringLiteral("Операция успешно завершена"));
}

}  // namespace
}  // namespace exporttest
