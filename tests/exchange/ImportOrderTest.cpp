// The order import: files written by hand and by independent writers become one new order,
// priced from the price list, with a report of every line left out; a failure leaves nothing.
#include "ExportFixture.h"

#include "common/OrvikError.h"
#include "database/fb/FbStatement.h"
#include "exchange/ImportReaders.h"
#include "exchange/uImport.h"
#include "orders/OrderValues.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>

#include <shapefil.h>
#include <xlsxwriter.h>

namespace exporttest {
namespace {

class FixedChoice : public ImportUi {
public:
    explicit FixedChoice(std::optional<QString> answer) : answer_(std::move(answer)) {}
    std::optional<QString> AskImportFileName(int type) override
    {
        askedTypes.append(type);
        return answer_;
    }
    QList<int> askedTypes;

private:
    std::optional<QString> answer_;
};

class ImportFixture : public ExportFixture {
protected:
    // The base setup runs first; the clock override then pins the current time, so the order date
    // the tests read back is fixed.
    void SetUp() override
    {
        ExportFixture::SetUp();
        clock = std::make_unique<testsupport::ClockOverride>(QDateTime(QDate(2024, 3, 5), QTime(14, 30)));
    }

    // Writes the bytes into the fixture's home folder and returns the full path, ready to pass to
    // the import.
    QString writeFile(const QString& name, const QByteArray& bytes)
    {
        home.write(name, bytes);
        return home.file(name);
    }

    // Runs any query on the fixture's client transaction and returns all rows.
    QList<QVariantList> rows(const QString& sql)
    {
        return fb::Statement(dm->tranOrvikClient, sql).FetchAll();
    }
    int count(const QString& table)
    {
        return rows(QStringLiteral("SELECT COUNT(*) FROM ") + table)[0][0].toInt();
    }

    // INVITEMID, DRUGCOUNT and DRUGOCOSTR of an order's lines in the order they were written.
    QList<QVariantList> lines(int orderId)
    {
        // ORDERITEMID grows with each insert, so this ordering is the order in which the import
        // wrote the lines.
        return rows(
            QStringLiteral("SELECT INVITEMID, DRUGCOUNT, DRUGOCOSTR FROM TBLORDERITEMS WHERE ORDERID = %1 "
                           "ORDER BY ORDERITEMID")
                .arg(orderId));
    }

    // Runs a Python script of Debian's (its xlwt, dbf, openpyxl and odfpy are the peers) that
    // writes the file named by its first argument.
    QString writeWithPython(const QString& name, const char* script)
    {
        const QString path = home.file(name);
        // The target path is passed to the script as its first argument, which is why every script
        // saves to sys.argv[1].
        runPython(QString::fromUtf8(script) + QStringLiteral("\nimport json; print(json.dumps({}))"), path);
        // EXPECT rather than ASSERT: a missing file is reported, and the test carries on until the
        // import itself fails.
        EXPECT_TRUE(QFile::exists(path)) << name.toStdString();
        return path;
    }

    // Kept for the whole test, so the pinned time holds until teardown.
    std::unique_ptr<testsupport::ClockOverride> clock;
};

// Formats each skip as "line: reason", so a whole report can be compared as one list in file
// order.
QStringList reasons(const ImportReport& report)
{
    QStringList out;
    for (const ImportSkip& s : report.skipped) out << QStringLiteral("%1: %2").arg(s.line).arg(s.reason);
    return out;
}

TEST_F(ImportFixture, CsvLinesBecomeOneOrderAndEverySkippedLineIsReportedWithItsReason)
{
    const QString csv = writeFile(QStringLiteral("order.csv"),
                                  "GOODSID;DRUGCOUNT\r\n"
                                  "1001;2\r\n"            // 2: position 201
                                  "1005;1\r\n"            // 3: only a short-life lot
                                  "1006;1\r\n"            // 4: no stock
                                  "9999;1\r\n"            // 5: unknown code
                                  "1001;3\r\n"            // 6: the same code again: a second line
                                  "1002;100\r\n"          // 7: more than the stock, taken as it is
                                  "0;5\r\n"               // 8
                                  "1001;-2\r\n"           // 9
                                  "1001;2.5\r\n"          // 10: a fraction is refused
                                  "\"1001\";1\r\n"        // 11: no quote character: the quote is text
                                  "99999999999;1\r\n"     // 12
                                  "\r\n"                  // blank: not a line of the order
                                  "1003;1,0;comment\r\n"  // 14: a decimal comma, a third column
                                  "abc;1\r\n"             // 15
                                  "1007;\r\n");           // 16: no quantity
    TdmlImport import(*dm);
    const ImportReport report = import.ImportFile(ImportCsv, csv);

    const QList<QVariantList> order =
        rows(QStringLiteral(
                 "SELECT ORDERDATE, ORDERNO, PAYTYPE, PAYDELAY, SUMMAR, ISSENT, DESCRIPTION, ISFULLPRICE "
                 "FROM TBLORDERS WHERE ORDERID = %1")
                 .arg(report.orderId));
    ASSERT_EQ(order.size(), 1);
    // An imported order gets the day of the pinned clock at midnight, number "0", pay type 1, no
    // pay delay, no sent flag, no description, and the full-price flag set.
    EXPECT_EQ(order[0][0].toDateTime(), QDateTime(QDate(2024, 3, 5), QTime(0, 0)));
    EXPECT_EQ(order[0][1].toString(), QStringLiteral("0"));
    EXPECT_EQ(order[0][2].toInt(), 1);
    EXPECT_EQ(order[0][3].toInt(), 0);
    EXPECT_NEAR(order[0][4].toDouble(), 2 * 12.35 + 3 * 12.35 + 100 * 1500 + 1 * 0.13, 0.01);
    EXPECT_EQ(order[0][5].toInt(), 0);
    EXPECT_TRUE(order[0][6].isNull());
    EXPECT_EQ(order[0][7].toInt(), 1);

    const QList<QVariantList> got = lines(report.orderId);
    // Code 1001 appears twice and gives two separate lines, not one merged line; quantity 100 is
    // stored even though it is above the stock.
    ASSERT_EQ(got.size(), 4);
    const int expected[][2] = {{201, 2}, {201, 3}, {202, 100}, {203, 1}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(got[i][0].toInt(), expected[i][0]) << i;
        EXPECT_EQ(got[i][1].toInt(), expected[i][1]) << i;
    }
    // The price column is single precision, so it is compared as a float.
    EXPECT_FLOAT_EQ(got[0][2].toFloat(), 12.35f);
    EXPECT_EQ(report.linesAdded, 4);
    EXPECT_EQ(reasons(report),
              (QStringList{
                  QStringLiteral("3: код есть только у позиций с коротким сроком годности"),
                  QStringLiteral("4: нет в наличии"), QStringLiteral("5: кода нет в прайс-листе"),
                  QStringLiteral("8: код товара меньше 1"), QStringLiteral("9: количество меньше 1"),
                  QStringLiteral("10: количество не целое число"), QStringLiteral("11: код товара не число"),
                  QStringLiteral("12: код товара слишком велико"), QStringLiteral("15: код товара не число"),
                  QStringLiteral("16: количество меньше 1")}));
    EXPECT_EQ(report.SkipLines().value(2),
              QStringLiteral("Строка 5 (код 9999, количество 1): кода нет в прайс-листе"));
    // What the user sees: the success text first, the list under it, long lists cut short.
    EXPECT_TRUE(report.ResultText(50).startsWith(QStringLiteral("Операция успешно завершена\n\n")));
    // With a limit of 2, only two of the ten skips are listed: 10 − 2 = 8 are left as "и ещё 8".
    EXPECT_TRUE(report.ResultText(2).endsWith(QStringLiteral("… и ещё 8")));
}

// The price less the discount in whole kopecks, rounded in decimal (four decimals, then a half
// away from zero), and always the price that typing the same position stores.
TEST_F(ImportFixture, LinePriceIsThePriceTypingGivesInWholeKopecksRoundedInDecimal)
{
    struct Case {
        double price, discount, expected;
    };
    // Worked cases: 100.01 at 5% is 95.0095, which gives 95.01. 12.3456 at 12.5% is 10.8024, which
    // gives 10.80. 1500 at 3.3333% is 1450.00005, which is 1450.0001 at four decimals and so
    // 1450.00. The half-kopeck cases round up even where the double or FLOAT lies just below the
    // half.
    const Case cases[] = {{100.01, 5, 95.01},     {12.3456, 0, 12.35},
                          {0.125, 0, 0.13},       {12.3456, 12.5, 10.80},
                          {1500, 3.3333, 1450.0}, {15.50, 5, 14.73},  // 14.725, a double a little below it
                          {363.50, 5, 345.33},                        // 345.325
                          {1.50, 33, 1.01},                           // 1.005
                          {2.675, 0, 2.68},                           // a FLOAT 2.67499995..
                          {10.50, 5, 9.98}};                          // 9.975
    for (const Case& c : cases) {
        // The price and the discount go into the database as four-decimal literals, so the import
        // reads exactly these values.
        exec(QStringLiteral("UPDATE TBLINVITEMS SET DRUGOCOSTR = %1 WHERE INVITEMID = 201")
                 .arg(c.price, 0, 'f', 4));
        exec(QStringLiteral("UPDATE TBLSETTINGS SET CUSTOMERDISCOUNT = %1").arg(c.discount, 0, 'f', 4));
        TdmlImport import(*dm);
        // Each pass rewrites d.csv with the one line of code 1001, which is position 201, and
        // makes a new order.
        const ImportReport report =
            import.ImportFile(ImportCsv, writeFile(QStringLiteral("d.csv"), "t\n1001;1\n"));
        // The line price column is single precision.
        const float imported = lines(report.orderId).value(0).value(2).toFloat();
        EXPECT_FLOAT_EQ(imported, float(c.expected)) << c.price << " at " << c.discount;
        // What a quantity typed on the position stores: the procedure's price, rounded again.
        const QVariant cost =
            rows(QStringLiteral("SELECT DRUGOCOSTR FROM SP_GETCOST(0, 0, 0, 0, 1, 201)"))[0][0];
        // The import must store the same price as ItemPriceFromCost gives for the stored
        // procedure's cost. Both sides are cast to float, because the column holds single
        // precision.
        EXPECT_EQ(float(ItemPriceFromCost(cost)), imported) << c.price << " at " << c.discount;
    }
}

TEST_F(ImportFixture, AFailureHalfWayLeavesNeitherOrderNorLinesAndTheNextImportWorks)
{
    // A line the database refuses part way through the file.
    fb::Statement(dm->tranOrvikClient, QStringLiteral("CREATE EXCEPTION E_REFUSED 'line refused'"),
                  fb::Statement::RawText)
        .Execute();
    dm->tranOrvikClient.CommitRetaining();
    fb::Statement(dm->tranOrvikClient,
                  QStringLiteral("CREATE TRIGGER T_REFUSE FOR TBLORDERITEMS BEFORE INSERT AS BEGIN "
                                 "IF (NEW.DRUGCOUNT = 13) THEN EXCEPTION E_REFUSED; END"),
                  fb::Statement::RawText)
        .Execute();
    dm->tranOrvikClient.CommitRetaining();
    // Counts taken before the import, so the checks after it can tell that nothing remained.
    const int orders = count(QStringLiteral("TBLORDERS"));
    const int items = count(QStringLiteral("TBLORDERITEMS"));

    {
        // The import module lives on the data module's statements: it goes before the data module.
        TdmlImport import(*dm);
        try {
            import.ImportFile(ImportCsv,
                              writeFile(QStringLiteral("bad.csv"), "h\n1001;1\n1002;2\n1001;13\n1002;4\n"));
            FAIL() << "the refused line did not fail the import";
        } catch (const OrvikError& e) {
            // The error is prefixed "ImportOrder: " and still carries the database's exception
            // text.
            EXPECT_TRUE(e.message().startsWith(QStringLiteral("ImportOrder: "))) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(QStringLiteral("line refused"))) << e.message().toStdString();
        }
    }
    EXPECT_EQ(count(QStringLiteral("TBLORDERS")), orders);
    EXPECT_EQ(count(QStringLiteral("TBLORDERITEMS")), items);

    // Still nothing after the connection is gone: the rollback was real, not only unseen.
    dm.reset();
    dm = std::make_unique<TdmlMain>();
    EXPECT_EQ(count(QStringLiteral("TBLORDERS")), orders);
    // A new import over the reconnected data module still stores both lines of a good file.
    TdmlImport again(*dm);
    const ImportReport report =
        again.ImportFile(ImportCsv, writeFile(QStringLiteral("good.csv"), "h\n1001;1\n1002;2\n"));
    EXPECT_EQ(lines(report.orderId).size(), 2);
}

TEST_F(ImportFixture, FilesThatCannotBeImportedGiveTheirMessageAndMakeNoOrder)
{
    QByteArray garbage(4096, '\0');
    // Fills the buffer with a fixed byte pattern, the same on every run.
    for (int i = 0; i < garbage.size(); ++i) garbage[i] = char((i * 7919) % 251);
    // The header promises 65 + 100 × 10 = 1065 bytes, but the file holds only 32.
    QByteArray truncatedDbf(32, '\0');
    truncatedDbf[0] = 0x03;
    truncatedDbf[4] = 100;  // 100 records promised
    truncatedDbf[8] = 65;   // header of 65 bytes, records of 10
    truncatedDbf[10] = 10;
    // A folder with a .csv name, so the path exists but cannot be read as a file.
    QDir().mkpath(home.file(QStringLiteral("folder.csv")));
    // A zip of one stored part whose central directory states 4026531840 bytes unpacked.
    const auto le = [](QByteArray& b, quint32 v, int n) {
        for (int i = 0; i < n; ++i) b.append(char((v >> (8 * i)) & 0xff));
    };
    const QByteArray part = "content.xml", data = "<x/>";
    QByteArray huge;
    // Local file header: signature, version 20, no flags, method 0 (stored), a zero time and date,
    // then a zero CRC, equal packed and unpacked sizes, the name length and no extra field. The
    // name and the data follow it.
    le(huge, 0x04034b50, 4), le(huge, 20, 2), le(huge, 0, 2), le(huge, 0, 2), le(huge, 0, 4);
    le(huge, 0, 4), le(huge, quint32(data.size()), 4), le(huge, quint32(data.size()), 4);
    le(huge, quint32(part.size()), 2), le(huge, 0, 2), huge += part + data;
    const quint32 directory = quint32(huge.size());
    // Central directory entry for the same part. Its unpacked size is 0xF0000000 = 4026531840
    // bytes, which is 4026531840 / 1048576 = 3840 MB, while the local header states the real 4
    // bytes.
    le(huge, 0x02014b50, 4), le(huge, 20, 2), le(huge, 20, 2), le(huge, 0, 2), le(huge, 0, 2), le(huge, 0, 4);
    le(huge, 0, 4), le(huge, quint32(data.size()), 4), le(huge, 0xF0000000u, 4);
    le(huge, quint32(part.size()), 2), le(huge, 0, 2), le(huge, 0, 2), le(huge, 0, 2), le(huge, 0, 2);
    le(huge, 0, 4), le(huge, 0, 4), huge += part;
    const quint32 directorySize = quint32(huge.size()) - directory;
    // End of central directory: one entry on this disk and one in total, with the directory's size
    // and offset and no comment.
    le(huge, 0x06054b50, 4), le(huge, 0, 2), le(huge, 0, 2), le(huge, 1, 2), le(huge, 1, 2);
    le(huge, directorySize, 4), le(huge, directory, 4), le(huge, 0, 2);
    struct Case {
        const char* name;
        int type;
        QString file;
        QString message;  // the start of the text shown
    };
    // Every case fails before an order is made. Empty files and files with titles only give
    // EmptyFile; all the others give OpenFailed.
    const Case cases[] = {
        {"empty csv", ImportCsv, writeFile(QStringLiteral("empty.csv"), ""), ImportText::EmptyFile},
        {"titles only", ImportCsv, writeFile(QStringLiteral("titles.csv"), "GOODSID;DRUGCOUNT\r\n"),
         ImportText::EmptyFile},
        {"garbage csv", ImportCsv, writeFile(QStringLiteral("garbage.csv"), garbage), ImportText::OpenFailed},
        {"garbage xls", ImportXls, writeFile(QStringLiteral("garbage.xls"), garbage), ImportText::OpenFailed},
        {"garbage dbf", ImportDbf, writeFile(QStringLiteral("garbage.dbf"), garbage), ImportText::OpenFailed},
        {"truncated dbf", ImportDbf, writeFile(QStringLiteral("short.dbf"), truncatedDbf),
         ImportText::OpenFailed},
        {"garbage xlsx", ImportXlsx, writeFile(QStringLiteral("garbage.xlsx"), garbage),
         ImportText::OpenFailed},
        {"garbage ods", ImportOds, writeFile(QStringLiteral("garbage.ods"), garbage), ImportText::OpenFailed},
        // Refused before the workbook reader would ask for gigabytes.
        {"ods stating a part of 3.75 GB", ImportOds, writeFile(QStringLiteral("huge.ods"), huge),
         ImportText::OpenFailed},
        {"xlsx stating a part of 3.75 GB", ImportXlsx, writeFile(QStringLiteral("huge.xlsx"), huge),
         ImportText::OpenFailed},
        {"missing file", ImportXls, home.file(QStringLiteral("none.xls")), ImportText::OpenFailed},
        {"a folder", ImportCsv, home.file(QStringLiteral("folder.csv")), ImportText::OpenFailed},
    };
    const int orders = count(QStringLiteral("TBLORDERS"));
    for (const Case& c : cases) {
        // A fresh import object for each case, so one failure cannot carry state into the next
        // case.
        TdmlImport import(*dm);
        try {
            import.ImportFile(c.type, c.file);
            ADD_FAILURE() << c.name << ": imported";
        } catch (const OrvikError& e) {
            EXPECT_TRUE(e.message().startsWith(c.message)) << c.name << ": " << e.message().toStdString();
            // An OpenFailed message must continue beyond the prefix with the reader's own detail.
            if (c.message == ImportText::OpenFailed) {
                EXPECT_GT(e.message().size(), c.message.size()) << c.name << ": the reader's own lines";
            }
            // For the zip cases, the detail names the part and the size stated by the directory:
            // 3840 MB.
            if (QByteArray(c.name).contains("3.75 GB")) {
                EXPECT_TRUE(e.message().contains(QStringLiteral("\"content.xml\" занимает 3840 МБ")))
                    << e.message().toStdString();
            }
        }
    }
    // No case, failed partway or not, has added an order.
    EXPECT_EQ(count(QStringLiteral("TBLORDERS")), orders);
}

// The extension is appended only when the name does not already contain it, in any case, anywhere
// in the name. So "list.xls.bak" is kept, while "list.csv" chosen for a DBF becomes
// "list.csv.dbf". ImportTypeOfFile, by contrast, looks only at the last suffix: ".bak" gives -1,
// and the match ignores case.
TEST(ImportFileChoice, TheExtensionIsAppendedUnlessTheNameContainsItInAnyCase)
{
    struct Case {
        QString chosen;
        int type;
        QString used;
    };
    const Case cases[] = {
        {QStringLiteral("/tmp/list.xls.bak"), ImportXls, QStringLiteral("/tmp/list.xls.bak")},
        {QStringLiteral("/tmp/LIST.XLS"), ImportXls, QStringLiteral("/tmp/LIST.XLS")},
        {QStringLiteral("/tmp/list"), ImportXls, QStringLiteral("/tmp/list.xls")},
        {QStringLiteral("/tmp/list.csv"), ImportDbf, QStringLiteral("/tmp/list.csv.dbf")},
        {QStringLiteral("/tmp/заказ"), ImportOds, QStringLiteral("/tmp/заказ.ods")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WithImportExtension(c.chosen, c.type), c.used) << c.chosen.toStdString();
    EXPECT_EQ(ImportOpenFilter(ImportCsv), QStringLiteral("Файлы CSV (*.csv);;Все файлы (*)"));
    EXPECT_EQ(ImportTypeOfFile(QStringLiteral("a/B.XLSX")), ImportXlsx);
    EXPECT_EQ(ImportTypeOfFile(QStringLiteral("a/b.xls.bak")), -1);
}

TEST_F(ImportFixture, TheChosenFileIsReadAndACancelledDialogMakesNoOrder)
{
    writeFile(QStringLiteral("list.xls.bak"), "not a workbook");
    FixedChoice bak(home.file(QStringLiteral("list.xls.bak")));
    TdmlImport import(*dm);
    try {
        import.ImportFromFile(ImportXls, bak);
        FAIL();
    } catch (const OrvikError& e) {
        // The .bak file itself was opened (and is no workbook), not "list.xls.bak.xls".
        EXPECT_TRUE(e.message().startsWith(ImportText::OpenFailed));
        EXPECT_FALSE(e.message().contains(QStringLiteral("does not exist")));
    }
    // The dialog was asked exactly once, with the type that was requested.
    EXPECT_EQ(bak.askedTypes, QList<int>{ImportXls});

    // A cancelled dialog raises Cancelled, and the order count shows that nothing was written.
    FixedChoice cancel(std::nullopt);
    const int orders = count(QStringLiteral("TBLORDERS"));
    try {
        import.ImportFromFile(ImportCsv, cancel);
        FAIL();
    } catch (const OrvikError& e) {
        EXPECT_EQ(e.message(), ImportText::Cancelled);
    }
    EXPECT_EQ(count(QStringLiteral("TBLORDERS")), orders);
}

TEST(ImportCsvReader, CodePagesByteOrderMarksAndLineEnds)
{
    // The reader is called directly here, without a database, so only a temporary program folder
    // is needed.
    testsupport::TempProgramFolder home;
    struct Case {
        const char* name;
        QByteArray bytes;
    };
    // The titles are Cyrillic, "Код;Кол-во", in each encoding.
    const Case cases[] = {
        {"cp1251 CR LF", QByteArray("\xCA\xEE\xE4;\xCA\xEE\xEB-\xE2\xEE\r\n1001;2\r\n1002;3\r\n")},
        {"UTF-8 with BOM, LF", QByteArray("\xEF\xBB\xBF\xD0\x9A\xD0\xBE\xD0\xB4;x\n1001;2\n1002;3\n")},
        {"UTF-8 without BOM, no last line end", QByteArray("\xD0\x9A\xD0\xBE\xD0\xB4;x\n1001;2\n1002;3")},
        {"cp1251 value in a cell", QByteArray("x\r\n1001;2\r\n1002;3\r\n\xC0\xC1;1\r\n")},
    };
    for (const Case& c : cases) {
        home.write(QStringLiteral("c.csv"), c.bytes);
        const ImportRows rows = ReadImportCsv(home.file(QStringLiteral("c.csv")));
        ASSERT_GE(rows.size(), 2) << c.name;
        // The title row is always dropped, whatever its encoding, and data rows are numbered from
        // 2.
        EXPECT_EQ(rows[0].line, 2) << c.name;
        EXPECT_EQ(rows[0].goodsId.toString(), QStringLiteral("1001")) << c.name;
        EXPECT_EQ(rows[1].drugCount.toString(), QStringLiteral("3")) << c.name;
    }
    // c.csv still holds the last case, whose fourth line has a non-UTF-8 cell. The reader must
    // decode that cell into the Cyrillic text the final check expects.
    const ImportRows last = ReadImportCsv(home.file(QStringLiteral("c.csv")));
    ASSERT_EQ(last.size(), 3);
    EXPECT_EQ(last[2].goodsId.toString(), QStringLiteral("АБ"));
}

// The file every peer writes: titles (not in a DBF), then codes and quantities, some numbers
// stored as text.
//   1001 × 2 (numbers), 1002 × 3 (text), 1005 × 1 (short-life only), 1007 × 4 (numbers)
void expectPeerOrder(TdmlMain& dm, const ImportReport& report, const char* peer, int skippedLine = 4)
{
    // Code 1005 is skipped as short-life only, so 1001, 1002 and 1007 give three lines. Numbers
    // stored as text (1002, 3) are accepted like real numbers.
    const QList<QVariantList> got =
        fb::Statement(dm.tranOrvikClient,
                      QStringLiteral("SELECT INVITEMID, DRUGCOUNT FROM TBLORDERITEMS WHERE ORDERID = %1 "
                                     "ORDER BY ORDERITEMID")
                          .arg(report.orderId))
            .FetchAll();
    ASSERT_EQ(got.size(), 3) << peer;
    EXPECT_EQ(got[0], (QVariantList{201, 2})) << peer;
    EXPECT_EQ(got[1], (QVariantList{202, 3})) << peer;
    EXPECT_EQ(got[2], (QVariantList{207, 4})) << peer;
    ASSERT_EQ(report.skipped.size(), 1) << peer;
    // The skipped line is 4 when the file has a title row, and 3 for a DBF, whose records are
    // numbered from 1.
    EXPECT_EQ(report.skipped[0].line, skippedLine) << peer;
}

TEST_F(ImportFixture, XlsWrittenByXlwtNumbersAndTextAlike)
{
    // The codes are written as float, text and int. The second sheet holds 1006, which has no
    // stock: if that sheet were read, it would add a second skip, so the single skip shows that
    // only the first sheet is read.
    const QString path = writeWithPython(QStringLiteral("peer.xls"), R"(
import sys, xlwt
book = xlwt.Workbook(encoding='utf-8')
sheet = book.add_sheet('Заказ')
for c, v in enumerate(['Код товара', 'Количество']): sheet.write(0, c, v)
rows = [(1001.0, 2.0), ('1002', '3'), (1005, 1), (1007.0, 4)]
for r, (a, b) in enumerate(rows, start=1):
    sheet.write(r, 0, a); sheet.write(r, 1, b)
book.add_sheet('Другой').write(1, 0, 1006)
book.save(sys.argv[1])
)");
    TdmlImport import(*dm);
    expectPeerOrder(*dm, import.ImportFile(ImportXls, path), "xlwt");
}

// Damaged XLS files found by fuzzing (tests/data): one states billions of rows where a BIFF sheet
// holds 65536, refused at once instead of read cell by cell for hours; on the other the XLS library
// itself crashes, which the reader survives (it reads in a child process) as an unreadable file.
TEST_F(ImportFixture, DamagedXlsFilesAreUnreadableNotFatal)
{
    const struct {
        const char* file;
        const char* says;
    } cases[] = {
        {"xls-billions-of-rows.xls", "Книга повреждена: в листе указано"},
        // Killed by the signal, or ended by the address sanitizer's report in a sanitizer build.
        {"xls-freexl-crash.xls", "freexl: the file is damaged, reading it failed ("},
    };
    for (const auto& c : cases) {
        // Each case's failures are labelled with its file name.
        SCOPED_TRACE(c.file);
        TdmlImport import(*dm);
        try {
            import.ImportFile(ImportXls, testsupport::fixturePath(QString::fromLatin1(c.file)));
            ADD_FAILURE() << "imported";
        } catch (const OrvikError& e) {
            // Only a fragment is compared, because the crash message ends differently depending on
            // the build.
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.says))) << e.message().toStdString();
        }
    }
    // The next file is read as ever.
    const QString path = writeWithPython(QStringLiteral("next.xls"), R"(
import sys, xlwt
book = xlwt.Workbook(encoding='utf-8')
sheet = book.add_sheet('Заказ')
sheet.write(0, 0, 'Код товара'); sheet.write(1, 0, 1001); sheet.write(1, 1, 2)
book.save(sys.argv[1])
)");
    // After a crash in the reader's child process, an ordinary XLS file is read again in full.
    const ImportRows rows = ReadImportXls(path);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].line, 2);
    // Spreadsheet cells come back as doubles, not as the strings that CSV gives.
    EXPECT_EQ(rows[0].goodsId.toDouble(), 1001.0);
    EXPECT_EQ(rows[0].drugCount.toDouble(), 2.0);
}

TEST_F(ImportFixture, DbfWrittenByShapelibAndByPythonDbfWithAnyFieldTypesAndNameCase)
{
    // shapelib: numeric code, character quantity, lower-case names, one deleted record.
    const QString shp = home.file(QStringLiteral("shapelib.dbf"));
    {
        // The lower-case names, the mixed case and a character quantity padded with spaces (" 3 ")
        // must all still be matched and read.
        DBFHandle dbf = DBFCreateEx(QFile::encodeName(shp).constData(), "LDID/201");
        ASSERT_NE(dbf, nullptr);
        DBFAddField(dbf, "name", FTString, 20, 0);
        DBFAddField(dbf, "goodsid", FTInteger, 10, 0);
        DBFAddField(dbf, "DrugCount", FTString, 8, 0);
        const struct {
            int code;
            const char* count;
        } records[] = {{1001, "2"}, {1002, " 3 "}, {1005, "1"}, {1007, "4"}, {1007, "99"}};
        for (int i = 0; i < 5; ++i) {
            DBFWriteStringAttribute(dbf, i, 0, "\xC0\xEF\xF2\xE5\xEA\xE0");
            DBFWriteIntegerAttribute(dbf, i, 1, records[i].code);
            DBFWriteStringAttribute(dbf, i, 2, records[i].count);
        }
        // The fifth record (1007 × 99) is marked deleted. It must be ignored, otherwise a fourth
        // line would appear.
        DBFMarkRecordDeleted(dbf, 4, 1);
        DBFClose(dbf);
    }
    // python3-dbf: a floating-point code, upper-case names.
    const QString py = writeWithPython(QStringLiteral("pydbf.dbf"), R"(
import sys, dbf
t = dbf.Table(sys.argv[1], 'TITLE C(20); GOODSID F(12,2); DRUGCOUNT N(6,0)', codepage='cp1251')
t.open(dbf.READ_WRITE)
for row in [('а', 1001, 2), ('б', 1002, 3), ('в', 1005, 1), ('г', 1007, 4)]:
    t.append(row)
t.close()
)");
    // Both files must give the same order, with record 3 (1005) as the only skip.
    for (const auto& [path, peer] : {std::pair{shp, "shapelib"}, std::pair{py, "python dbf"}}) {
        TdmlImport import(*dm);
        expectPeerOrder(*dm, import.ImportFile(ImportDbf, path), peer, 3);  // records have no title
    }
}

TEST_F(ImportFixture, DbfWithoutTheTwoFieldsSaysWhichIsMissing)
{
    const QString path = home.file(QStringLiteral("nofield.dbf"));
    // The table has GOODSID but QTY instead of DRUGCOUNT.
    DBFHandle dbf = DBFCreate(QFile::encodeName(path).constData());
    DBFAddField(dbf, "GOODSID", FTInteger, 10, 0);
    DBFAddField(dbf, "QTY", FTInteger, 10, 0);
    DBFWriteIntegerAttribute(dbf, 0, 0, 1001);
    DBFWriteIntegerAttribute(dbf, 0, 1, 1);
    DBFClose(dbf);
    TdmlImport import(*dm);
    try {
        import.ImportFile(ImportDbf, path);
        FAIL();
    } catch (const OrvikError& e) {
        // The open-failed text is followed by the name of the missing field, and nothing else.
        EXPECT_EQ(e.message(), ImportText::OpenFailed + QStringLiteral("В таблице нет поля DRUGCOUNT"));
    }
}

TEST_F(ImportFixture, XlsxWrittenByLibxlsxwriterAndOdsByOdfpy)
{
    const QString xlsx = home.file(QStringLiteral("peer.xlsx"));
    {
        // The workbook is written to disk only when workbook_close succeeds.
        lxw_workbook* book = workbook_new(QFile::encodeName(xlsx).constData());
        lxw_worksheet* sheet = workbook_add_worksheet(book, "Заказ");
        worksheet_write_string(sheet, 0, 0, "Код", nullptr);
        worksheet_write_string(sheet, 0, 1, "Кол-во", nullptr);
        worksheet_write_number(sheet, 1, 0, 1001, nullptr);
        worksheet_write_number(sheet, 1, 1, 2, nullptr);
        worksheet_write_string(sheet, 2, 0, "1002", nullptr);
        worksheet_write_string(sheet, 2, 1, "3", nullptr);
        worksheet_write_number(sheet, 3, 0, 1005, nullptr);
        worksheet_write_number(sheet, 3, 1, 1, nullptr);
        worksheet_write_number(sheet, 4, 0, 1007, nullptr);
        worksheet_write_formula_num(sheet, 4, 1, "=2+2", nullptr, 4);  // a formula's stored result
        // A second sheet holding code 1006; as with XLS, it must not be read.
        worksheet_write_number(workbook_add_worksheet(book, "второй"), 1, 0, 1006, nullptr);
        ASSERT_EQ(workbook_close(book), LXW_NO_ERROR);
    }
    const QString ods = writeWithPython(QStringLiteral("peer.ods"), R"(
import sys
from odf.opendocument import OpenDocumentSpreadsheet
from odf.table import Table, TableRow, TableCell
from odf.text import P
doc = OpenDocumentSpreadsheet()
table = Table(name='Заказ')
def cell(v):
    if isinstance(v, str):
        c = TableCell(valuetype='string')
    else:
        c = TableCell(valuetype='float', value=v)
    c.addElement(P(text=str(v)))
    return c
for row in [('Код', 'Кол-во'), (1001, 2), ('1002', '3'), (1005, 1), (1007, 4)]:
    r = TableRow()
    for v in row: r.addElement(cell(v))
    table.addElement(r)
doc.spreadsheet.addElement(table)
doc.save(sys.argv[1])
)");
    // Both workbooks must produce the same order as every other writer.
    for (const auto& [path, type, peer] :
         {std::tuple{xlsx, int(ImportXlsx), "libxlsxwriter"}, std::tuple{ods, int(ImportOds), "odfpy"}}) {
        TdmlImport import(*dm);
        expectPeerOrder(*dm, import.ImportFile(type, path), peer);
    }
}

TEST_F(ImportFixture, TheProgramsOwnXlsExportIsReadToItsLastRow)
{
    // The price list as the program itself exports it, read back as an order file.
    const QString path = exportTo(ExportXls, QStringLiteral("price.xls"));
    // The export's first columns are no codes and quantities: every row is read and reported.
    const ImportRows read = ReadImportXls(path);
    // Every row up to the last one is read, even though its columns are not codes and quantities.
    EXPECT_EQ(read.size(), 4);  // the positions of the full price list
    TdmlImport import(*dm);
    const ImportReport report = import.ImportFile(ImportXls, path);
    // Each row ends up either added or skipped; none is lost.
    EXPECT_EQ(report.linesAdded + report.skipped.size(), 4);
}

}  // namespace
}  // namespace exporttest

namespace exporttest {
namespace {

TEST_F(ImportFixture, AHundredThousandLinesAreAllReadAndReportedShortInTheBox)
{
    // One line in a thousand is a code of the price list; the rest are unknown codes.
    QByteArray text = "GOODSID;DRUGCOUNT\n";
    // Only i = 0, 1000, …, 99000 write code 1001, which gives 100 known lines. The other 99900
    // codes, 2000000 + i, are not in the price list.
    for (int i = 0; i < 100000; ++i)
        text += (i % 1000 == 0 ? QByteArray("1001") : QByteArray::number(2000000 + i)) + ";1\n";
    TdmlImport import(*dm);
    const ImportReport report = import.ImportFile(ImportCsv, writeFile(QStringLiteral("big.csv"), text));
    EXPECT_EQ(report.linesAdded, 100);
    ASSERT_EQ(report.skipped.size(), 99900);
    EXPECT_EQ(report.skipped.last().line, 100001);
    EXPECT_EQ(lines(report.orderId).size(), 100);
    const QString box = report.ResultText(50);
    EXPECT_EQ(box.count(QLatin1Char('\n')), 2 + 50 + 1);
    // The box lists 50 skips, and the remaining 99900 − 50 = 99850 are summed up in the last line.
    EXPECT_TRUE(box.endsWith(QStringLiteral("… и ещё 99850")));
}

}  // namespace
}  // namespace exporttest
