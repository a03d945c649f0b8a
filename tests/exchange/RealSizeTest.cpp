// The distributor's size: 30,000 positions and 2,000 makers. The export's select reads the price
// list once and reaches the titles by their keys; the workbook opens in both readers with every row in
// Russian dictionary order; `orvik export` writes what the menu would, with the price-list type of the order
// the program would open.
#include "ExportFixture.h"
#include "Readers.h"

#include "common/Cp1251.h"
#include "database/fb/FbStatement.h"
#include "exchange/ExportQuery.h"

#include <QFile>
#include <QProcess>

namespace exporttest {
namespace {

// Folds Ё to Е and ё to е, upper-cases the title and encodes it as cp1251. In cp1251 the letters А
// to Я lie in alphabet order, so a byte comparison gives Russian dictionary order, while Ё sits
// outside that range, which is why it is folded first. For example, "ёж" becomes the bytes of
// "ЕЖ".
QByteArray russianKey(const QString& title)
{
    QString t = title;
    t.replace(QChar(0x0401), QChar(0x0415)).replace(QChar(0x0451), QChar(0x0435));
    return ToCp1251(t.toUpper());
}

class RealSize : public ExportFixture {
protected:
    void SetUp() override
    {
        ExportFixture::SetUp();
        FillLargePriceList(*dm, 30000, 2000);
    }
    // Exportable rows counted without the exporter's statements.
    qint64 expectedRows(bool full)
    {
        // Counts rows under the same conditions as the export. When full is false, rows with any
        // REMEXTRA are also left out, which gives the reduced list.
        fb::Statement s(
            dm->tranOrvikClient,
            QStringLiteral("SELECT COUNT(*) FROM TBLINVITEMS WHERE ISLIMITLIFE = 0 AND GOODSID > 0 "
                           "AND (REMSTOCK > 0 OR REMEXTRA > 0) %1")
                .arg(full ? "" : "AND COALESCE(REMEXTRA, 0) = 0"));
        // COUNT(*) returns one row with one column.
        return s.FetchAll().first().first().toLongLong();
    }
};

TEST_F(RealSize, SelectReadsThePriceListOnceAndTheTitlesByKey)
{
    fb::Statement select(dm->tranOrvikClient, QString::fromUtf8(sql::qryExportPriceData));
    const QString plan = select.Plan();
    // Each "TBLSETTINGS NATURAL" also contains "NATURAL", so it is subtracted. Exactly one other
    // full scan, the price list, may remain.
    EXPECT_EQ(plan.count(QStringLiteral("NATURAL")) - plan.count(QStringLiteral("TBLSETTINGS NATURAL")), 1)
        << plan.toStdString();
    // Each joined table must be reached through its primary-key index.
    for (const char* key : {"PK_TBLDRUGS", "PK_TBLOUTFORMS", "PK_TBLMAKERS"})
        EXPECT_TRUE(plan.contains(QLatin1String(key))) << key << ": " << plan.toStdString();
}

TEST_F(RealSize, WorkbookOfTheWholeListOpensInBothReadersInRussianOrder)
{
    const QString xls = exportTo(ExportXls, QStringLiteral("big.xls"));
    const Table rows = ReadXlsWithFreexl(xls);
    // One extra row for the caption.
    ASSERT_EQ(rows.size(), expectedRows(true) + 1);
    EXPECT_EQ(ReadXlsWithXlrd(xls), rows);
    QByteArray previous;
    // Starts at row 1 to skip the caption and checks that titles in column 1 never decrease.
    // previous starts empty, so the first row always passes.
    for (int r = 1; r < rows.size(); ++r) {
        const QByteArray key = russianKey(rows[r][1]);
        ASSERT_LE(previous, key) << r << ": " << rows[r][1].toStdString();
        previous = key;
    }
}

struct CliRun {
    int exitCode = -1;
    QString out, err;
};

// Waits up to 300 seconds. An abnormal exit is reported as -1, so a crash never looks like
// success.
CliRun runOrvik(const QString& home, const QStringList& args)
{
    QProcess process;
    process.start(testsupport::binDir() + QStringLiteral("/orvik"),
                  QStringList{QStringLiteral("--home"), home} + args);
    process.waitForFinished(300000);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

TEST_F(RealSize, CommandLineExportUsesTheOpenOrdersPriceListType)
{
    // The reduced count must be smaller than the full count, or the two price-list types could not
    // be told apart.
    const qint64 full = expectedRows(true), reduced = expectedRows(false);
    ASSERT_LT(reduced, full);
    // A sent order of the reduced type does not count; an unsent one does.
    exec(QStringLiteral(
        "INSERT INTO TBLORDERS (ORDERDATE, ORDERNO, PAYTYPE, PAYDELAY, SUMMAR, ISSENT, ISFULLPRICE) "
        "VALUES (CURRENT_TIMESTAMP, '1', 0, 0, 0, 1, 0)"));
    // Closes the fixture's data module before the separate orvik process opens the database.
    dm.reset();

    CliRun run =
        runOrvik(home.path(), {QStringLiteral("export"), QStringLiteral("dbf"), home.file("full.dbf")});
    ASSERT_EQ(run.exitCode, 0) << qPrintable(run.err);
    // orvik prints the number of exported rows on standard output.
    EXPECT_EQ(run.out.trimmed().toLongLong(), full);
    // A DBF has no caption row, so its record count equals the row count.
    EXPECT_EQ(ReadDbfWithShapelib(home.file("full.dbf")).size(), full);

    // Reopened only to add the unsent reduced order, then closed again before the next run.
    dm = std::make_unique<TdmlMain>();
    exec(QStringLiteral(
        "INSERT INTO TBLORDERS (ORDERDATE, ORDERNO, PAYTYPE, PAYDELAY, SUMMAR, ISSENT, ISFULLPRICE) "
        "VALUES (CURRENT_TIMESTAMP, '2', 0, 0, 0, 0, 0)"));
    dm.reset();
    run = runOrvik(home.path(), {QStringLiteral("export"), QStringLiteral("csv"), home.file("reduced.csv")});
    ASSERT_EQ(run.exitCode, 0) << qPrintable(run.err);
    EXPECT_EQ(run.out.trimmed().toLongLong(), reduced);
    QFile csv(home.file("reduced.csv"));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    // Every CSV line ends with CRLF: the caption line plus one line per row.
    EXPECT_EQ(csv.readAll().count("\r\n"), reduced + 1);

    run = runOrvik(home.path(), {QStringLiteral("export"), QStringLiteral("pdf"), home.file("x.pdf")});
    // An unknown format exits with code 2 and prints the usage line.
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_TRUE(run.err.contains(QStringLiteral("usage: orvik [--home DIR] export xls|dbf|csv|xlsx FILE")));
}

}  // namespace
}  // namespace exporttest
