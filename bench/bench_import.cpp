// Order import benchmark: a 5,000-line order file of each format imported into a price list of
// 30,000 positions (2,000 makers), against a baseline measured in the same run: the same lines
// written into a new order by a plain prepared insert loop whose positions and prices are known
// beforehand. Target: every format within 3x. The plans of the import's statements are printed
// first.
#include "TestSupport.h"
#include "database/DatabaseFile.h"
#include "database/datMain.h"
#include "database/fb/FbStatement.h"
#include "exchange/uImport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <algorithm>
#include <cstdio>
#include <vector>

#include <shapefil.h>
#include <xlsxwriter.h>

namespace {

// The list size is fixed here, and only the number of order lines can be changed, through
// BENCH_LINES.
const int kPositions = 30000;
const int kMakers = 2000;
const int kLines =
    qEnvironmentVariableIsSet("BENCH_LINES") ? qEnvironmentVariableIntValue("BENCH_LINES") : 5000;
const int kRuns = 3;

void fillPriceList(TdmlMain& dm)
{
    fb::Statement(
        dm.tranOrvikClient,
        QStringLiteral(
            "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < %1) DO BEGIN "
            "IF (I < %2) THEN INSERT INTO TBLMAKERS (MAKERID, MAKERTITLE) VALUES (1 + :I, 'Завод ' || :I); "
            "INSERT INTO TBLDRUGS (DRUGID, DRUGTITLE, ISLIFEDRUG) VALUES (1 + :I, 'Препарат ' || :I, 0); "
            "INSERT INTO TBLOUTFORMS (OUTFORMID, OUTFORMTITLE) VALUES (1 + :I, 'табл. №' || MOD(:I, 60)); "
            "INSERT INTO TBLINVITEMS (DRUGID, OUTFORMID, MAKERID, DRUGOCOSTR, NDS, REMSTOCK, REMEXTRA, "
            "ISLIMITLIFE, PACK, GOODSID) VALUES (1 + :I, 1 + :I, 1 + MOD(:I, %2), 1 + MOD(:I * 37, 20000) / "
            "7.0, "
            "10, MOD(:I, 50), MOD(:I, 3), IIF(MOD(:I, 10) = 0, 1, 0), '10', 500000 + :I); "
            "I = I + 1; END END")
            .arg(kPositions)
            .arg(kMakers),
        fb::Statement::RawText)
        .Execute();
    // The same customer discount the export bench sets.
    fb::Statement(dm.tranOrvikClient, QStringLiteral("UPDATE TBLSETTINGS SET CUSTOMERDISCOUNT = 3.7"))
        .Execute();
    dm.tranOrvikClient.CommitRetaining();
    // Statistics are refreshed once, since the list is filled only once.
    dm.RecomputeIndexStatistics();
}

// The file's lines: codes spread over the whole list (some short-life or stockless), quantities 1..9.
std::vector<std::pair<int, int>> orderLines()
{
    std::vector<std::pair<int, int>> lines;
    // Codes step by 7919 modulo the list size, so they spread over the whole list: k = 1 gives
    // 507919, and k = 4 gives 31676 mod 30000 = 1676, which is 501676. Quantities cycle from 1 to
    // 9.
    for (int k = 0; k < kLines; ++k) lines.emplace_back(500000 + (k * 7919) % kPositions, 1 + k % 9);
    return lines;
}

void writeCsv(const QString& path, const std::vector<std::pair<int, int>>& lines)
{
    // The header names the two columns. Lines end in CRLF, which the Python scripts strip before
    // splitting.
    QByteArray text = "GOODSID;DRUGCOUNT\r\n";
    for (const auto& [code, count] : lines)
        text += QByteArray::number(code) + ';' + QByteArray::number(count) + "\r\n";
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(text);
}

void writeDbf(const QString& path, const std::vector<std::pair<int, int>>& lines)
{
    DBFHandle dbf = DBFCreate(QFile::encodeName(path).constData());
    // Two 10-digit integer fields. Records are numbered from 0 in line order, and the file is
    // complete once DBFClose runs.
    DBFAddField(dbf, "GOODSID", FTInteger, 10, 0);
    DBFAddField(dbf, "DRUGCOUNT", FTInteger, 10, 0);
    int record = 0;
    for (const auto& [code, count] : lines) {
        DBFWriteIntegerAttribute(dbf, record, 0, code);
        DBFWriteIntegerAttribute(dbf, record, 1, count);
        ++record;
    }
    DBFClose(dbf);
}

void writeXlsx(const QString& path, const std::vector<std::pair<int, int>>& lines)
{
    lxw_workbook* book = workbook_new(QFile::encodeName(path).constData());
    // A null name leaves the sheet its default name.
    lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
    // Row 0 holds the header as text, and data starts at row 1 as numbers, the same layout as the
    // CSV.
    worksheet_write_string(sheet, 0, 0, "GOODSID", nullptr);
    worksheet_write_string(sheet, 0, 1, "DRUGCOUNT", nullptr);
    lxw_row_t row = 1;
    for (const auto& [code, count] : lines) {
        worksheet_write_number(sheet, row, 0, code, nullptr);
        worksheet_write_number(sheet, row, 1, count, nullptr);
        ++row;
    }
    workbook_close(book);
}

// XLS and ODS come from Debian's Python writers (xlwt, odfpy), fed the CSV file.
bool writeWithPython(const char* script, const QString& csv, const QString& path)
{
    QProcess python;
    // Runs python3 -c with the script, so sys.argv[1] is the CSV path and sys.argv[2] the output
    // path.
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"), QString::fromUtf8(script), csv, path});
    // Waits up to 600,000 ms, which is ten minutes.
    python.waitForFinished(600000);
    // On a non-zero exit the script's stderr is printed and false is returned, and main then stops
    // with 1.
    if (python.exitCode() != 0)
        std::fprintf(stderr, "python: %s\n", python.readAllStandardError().constData());
    return python.exitCode() == 0;
}

// Reads the CSV line by line. The first line becomes two text cells, and every other line becomes
// two integer cells at the same row number.
const char* kXlwt = R"(
import sys, xlwt
book = xlwt.Workbook(); sheet = book.add_sheet('s')
for r, line in enumerate(open(sys.argv[1])):
    a, b = line.strip().split(';')
    if r == 0: sheet.write(0, 0, a); sheet.write(0, 1, b)
    else: sheet.write(r, 0, int(a)); sheet.write(r, 1, int(b))
book.save(sys.argv[2])
)";

// The same layout in an ODS sheet: header cells as strings, other cells as floats whose value is
// the integer and whose text is the original digits.
const char* kOdfpy = R"(
import sys
from odf.opendocument import OpenDocumentSpreadsheet
from odf.table import Table, TableRow, TableCell
from odf.text import P
doc = OpenDocumentSpreadsheet(); table = Table(name='s')
for r, line in enumerate(open(sys.argv[1])):
    row = TableRow()
    for v in line.strip().split(';'):
        c = TableCell(valuetype='string') if r == 0 else TableCell(valuetype='float', value=int(v))
        c.addElement(P(text=v)); row.addElement(c)
    table.addElement(row)
doc.spreadsheet.addElement(table); doc.save(sys.argv[2])
)";

// The baseline: one order and its lines by a prepared insert, positions and prices looked up
// before the clock starts, committed once.
double plainInserts(TdmlMain& dm, const std::vector<std::pair<int, int>>& lines)
{
    // Skips short-life and stockless items. A code that matches none of them adds no line, so such
    // lines are left out of the baseline.
    fb::Statement find(dm.tranOrvikClient,
                       QStringLiteral("SELECT INVITEMID, DRUGOCOSTR FROM TBLINVITEMS WHERE GOODSID = :G AND "
                                      "ISLIMITLIFE = 0 AND (REMSTOCK > 0 OR REMEXTRA > 0)"));
    std::vector<QVariantList> known;
    for (const auto& [code, count] : lines) {
        find.SetParam(QStringLiteral("G"), code);
        const QList<QVariantList> rows = find.FetchAll();
        // Only the first matching row is used. Each known line holds the item id, quantity and
        // price in the order the insert binds them.
        if (!rows.isEmpty()) known.push_back({rows[0][0], count, rows[0][1]});
    }
    // The clock starts only after the lookups, so the baseline times the order insert, the line
    // inserts and the commit.
    QElapsedTimer timer;
    timer.start();
    fb::Statement order(
        dm.tranOrvikClient,
        QStringLiteral("INSERT INTO TBLORDERS (ORDERDATE, ORDERNO, PAYTYPE, PAYDELAY, SUMMAR, ISSENT, "
                       "ISFULLPRICE) VALUES (CURRENT_DATE, '0', 1, 0, 0, 0, 1) RETURNING ORDERID"));
    // The new order's id comes from RETURNING. Every call makes a new order, so each run adds an
    // order of its own.
    const int orderId = order.Execute().value(0).toInt();
    fb::Statement insert(
        dm.tranOrvikClient,
        QStringLiteral("INSERT INTO TBLORDERITEMS (ORDERID, INVITEMID, DRUGCOUNT, DRUGOCOSTR) "
                       "VALUES (:O, :I, :C, :P)"));
    // The order id is bound once, and only the three line values change per insert.
    insert.SetParam(QStringLiteral("O"), orderId);
    for (const QVariantList& line : known) {
        insert.SetParam(QStringLiteral("I"), line[0]);
        insert.SetParam(QStringLiteral("C"), line[1]);
        insert.SetParam(QStringLiteral("P"), line[2]);
        insert.Execute();
    }
    // One commit-retaining for the whole order, inside the timed part.
    dm.tranOrvikClient.CommitRetaining();
    return double(timer.nsecsElapsed()) / 1e6;
}

// Takes the vector by value, so sorting leaves the caller's vector in run order. Index size/2 is
// the middle of three runs.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    testsupport::TempProgramFolder folder;
    fb::ConnectParams params = DatabaseConnectParams();
    params.forcedWrites = false;
    CreateDatabase(params);
    TdmlMain dm(params);
    if (dm.UpgradeFailed()) {
        std::fprintf(stderr, "%s\n", dm.UpgradeMessage().toUtf8().constData());
        return 1;
    }
    // Filled once, so every run of every format imports into the same rows.
    fillPriceList(dm);
    const auto lines = orderLines();

    {
        // Built in its own block only to print its statements' plans: the first 60 characters of
        // each statement, then its plan, with an empty plan shown as a plain insert.
        TdmlImport import(dm);
        std::printf("Plans on %d positions:\n", kPositions);
        for (fb::Statement* s : {&import.qryInsertOrder, &import.qryImportData, &import.qryImportDataWhy,
                                 &import.qryInsertOrderItem})
            std::printf("  %s\n  -> %s\n", s->sql().left(60).toUtf8().constData(),
                        s->Plan().isEmpty() ? "(no plan: a plain insert)"
                                            : s->Plan().simplified().toUtf8().constData());
    }

    struct Format {
        int type;
        const char* name;
        QString file;
    };
    // The CSV file has to come first, because the XLS and ODS files are made from it.
    const Format formats[] = {
        {ImportCsv, "CSV", folder.file(QStringLiteral("order.csv"))},
        {ImportDbf, "DBF", folder.file(QStringLiteral("order.dbf"))},
        {ImportXls, "XLS", folder.file(QStringLiteral("order.xls"))},
        {ImportXlsx, "XLSX", folder.file(QStringLiteral("order.xlsx"))},
        {ImportOds, "ODS", folder.file(QStringLiteral("order.ods"))},
    };
    writeCsv(formats[0].file, lines);
    writeDbf(formats[1].file, lines);
    if (!writeWithPython(kXlwt, formats[0].file, formats[2].file)) return 1;
    writeXlsx(formats[3].file, lines);
    if (!writeWithPython(kOdfpy, formats[0].file, formats[4].file)) return 1;

    std::printf("%d lines into %d positions, median of %d runs\n", kLines, kPositions, kRuns);
    for (const Format& f : formats) {
        std::vector<double> base, imported;
        int added = 0;
        // Each run times the baseline and then the import. The import's time includes constructing
        // TdmlImport.
        for (int run = 0; run < kRuns; ++run) {
            base.push_back(plainInserts(dm, lines));
            QElapsedTimer timer;
            timer.start();
            TdmlImport import(dm);
            // Only the last run's count is kept and printed as the line count.
            added = import.ImportFile(f.type, f.file).linesAdded;
            imported.push_back(double(timer.nsecsElapsed()) / 1e6);
        }
        // A ratio of medians: imports of 90, 100 and 120 ms against baselines of 30, 40 and 35 ms
        // give 100 / 35 ≈ 2.86, which is within 3x.
        const double ratio = median(imported) / median(base);
        std::printf("  %-5s import %8.1f ms  plain inserts %8.1f ms  ratio %.2f  (%d lines)  %s\n", f.name,
                    median(imported), median(base), ratio, added, ratio <= 3 ? "ok" : "OVER 3x");
    }
    return 0;
}
