// Price export benchmark: each format's ExportPrice on a price list of 30,000 positions (2,000
// makers), against a baseline measured in the same run: the same rows of the same select
// written as plain CSV bytes by a tight loop. Targets: CSV within 1.5x, DBF and XLS within 3x,
// XLSX within 5x. Memory: the resident size an export adds, at a third of the rows and at all
// of them; flat means the two are alike.
#include "TestSupport.h"
#include "common/Cp1251.h"
#include "database/DatabaseFile.h"
#include "database/datMain.h"
#include "database/fb/FbStatement.h"
#include "exchange/ExportQuery.h"
#include "exchange/uExport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLocale>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

// Defaults to 30,000 positions, and the BENCH_ROWS environment variable overrides it. The first
// pass fills a third of it, which is 10,000 at the default.
const int kPositions =
    qEnvironmentVariableIsSet("BENCH_ROWS") ? qEnvironmentVariableIntValue("BENCH_ROWS") : 30000;
const int kMakers = 2000;
// Each measurement runs this many times, and the median time is reported.
const int kRuns = 3;

// The whole list is exported in full-price mode: every position has stock and a goods code.
void fillPriceList(TdmlMain& dm, int positions)
{
    // The tables are emptied before each fill because the bench fills the same database twice,
    // first with a third of the rows and then with all of them. Items carry the ids of the other
    // three tables, so they are deleted first.
    fb::Statement(dm.tranOrvikClient, QStringLiteral("DELETE FROM TBLINVITEMS")).Execute();
    fb::Statement(dm.tranOrvikClient, QStringLiteral("DELETE FROM TBLDRUGS")).Execute();
    fb::Statement(dm.tranOrvikClient, QStringLiteral("DELETE FROM TBLOUTFORMS")).Execute();
    fb::Statement(dm.tranOrvikClient, QStringLiteral("DELETE FROM TBLMAKERS")).Execute();
    // One server-side loop inserts every row. Drugs exist only where MOD(I, 5) < 2 and forms only
    // for even ids, yet each item takes DRUGID I/5*5 and OUTFORMID I/2*2, which always land on
    // such ids: for I = 7 that is drug 5 (MOD 0) and form 6. GOODSID is 500000 + I, so every code
    // is distinct.
    fb::Statement(
        dm.tranOrvikClient,
        QStringLiteral(
            "EXECUTE BLOCK AS DECLARE I INTEGER = 0; DECLARE T VARCHAR(50); BEGIN "
            "WHILE (I < %1) DO BEGIN "
            "T = DECODE(MOD(I, 7), 0, 'Ёж', 1, 'еда', 2, 'Жук', 3, 'АБВ', 4, 'яма', 5, 'Ель', 'бор') || "
            "DECODE(MOD(I / 7, 5), 0, 'ин', 1, 'ЁН', 2, 'ат', 3, 'Ол', 'ум') || ' ' || I; "
            "IF (I < %2) THEN INSERT INTO TBLMAKERS (MAKERID, MAKERTITLE) VALUES (:I, 'Завод ' || :T); "
            "IF (MOD(I, 5) < 2) THEN INSERT INTO TBLDRUGS (DRUGID, DRUGTITLE, ISLIFEDRUG) VALUES (:I, :T, "
            "0); "
            "IF (MOD(I, 2) = 0) THEN INSERT INTO TBLOUTFORMS (OUTFORMID, OUTFORMTITLE) "
            "VALUES (:I, 'табл. п/о ' || MOD(:I, 500) || 'мг №' || MOD(:I, 60)); "
            "INSERT INTO TBLINVITEMS (DRUGID, OUTFORMID, MAKERID, DRUGOCOSTR, NDS, REMSTOCK, REMEXTRA, "
            "OUTDATEMIN, ISLIMITLIFE, PACK, GOODSID, MARGINPERCENT, MAKERCOST, REESTRCOST, CURRENCYID, "
            "REESTRCOSTR) VALUES (:I / 5 * 5, :I / 2 * 2, MOD(:I, %2), 1 + MOD(:I * 37, 200000) / 7.0, "
            "10, 1 + MOD(:I, 50), MOD(:I, 3), DATEADD(MOD(:I, 900) DAY TO DATE '2027-01-01'), 0, "
            "'уп. ' || MOD(:I, 20), 500000 + :I, MOD(:I, 30), MOD(:I, 1000) / 3.0, MOD(:I, 500) / 7.0, "
            "1 + MOD(:I, 4), MOD(:I, 400) / 9.0); "
            "I = I + 1; END END")
            .arg(positions)
            .arg(std::min(kMakers, positions)),
        fb::Statement::RawText)
        .Execute();
    // Gives the settings row a non-zero customer discount before the commit below, so the exports
    // run with one set.
    fb::Statement(dm.tranOrvikClient, QStringLiteral("UPDATE TBLSETTINGS SET CUSTOMERDISCOUNT = 3.7"))
        .Execute();
    // Commits while keeping the transaction open, so later statements on it see the new rows.
    dm.tranOrvikClient.CommitRetaining();
    // Recomputed after each fill, so the select is planned against the current row counts rather
    // than those of the previous pass.
    dm.RecomputeIndexStatistics();
}

// The baseline: the rows of the export's select, every value as plain bytes, ";" between.
qint64 plainCsv(TdmlMain& dm, const QString& path)
{
    // The export's own select with FULLPRICE bound to null, so the baseline reads exactly the rows
    // the exports read.
    fb::Statement select(dm.tranOrvikClient, QString::fromUtf8(sql::qryExportPriceData));
    select.SetParam(QStringLiteral("FULLPRICE"), QVariant());
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    QByteArray buffer;
    QVariantList row;
    qint64 rows = 0;
    select.Open();
    // Each value is written as bytes: strings converted to CP1251, dates in ISO form, doubles with
    // two decimals, other non-null values as integers, and nulls as nothing between the
    // separators.
    while (select.Fetch(row)) {
        for (int i = 0; i < row.size(); ++i) {
            if (i) buffer += ';';
            const QVariant& v = row[i];
            if (v.typeId() == QMetaType::QString)
                buffer += ToCp1251(v.toString());
            else if (v.typeId() == QMetaType::QDate)
                buffer += v.toDate().toString(Qt::ISODate).toLatin1();
            else if (v.typeId() == QMetaType::Double)
                buffer += QByteArray::number(v.toDouble(), 'f', 2);
            else if (!v.isNull())
                buffer += QByteArray::number(v.toLongLong());
        }
        buffer += "\r\n";
        // The buffer is flushed once it passes 1 << 16 = 65,536 bytes, which keeps the memory the
        // baseline adds small whatever the row count.
        if (buffer.size() > (1 << 16)) {
            file.write(buffer);
            buffer.clear();
        }
        ++rows;
    }
    // Writes the tail left after the last flush, at most 64 KiB plus one row.
    file.write(buffer);
    return rows;
}

// Reads this process's resident size from the VmRSS line of /proc/self/status. For example,
// "VmRSS:    51234 kB" has its six-character label cut off, the rest trimmed and split at spaces,
// leaving 51234. It returns 0 when the file cannot be opened or has no such line.
long residentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toLong();
    return 0;
}

struct Measure {
    double ms = 0;     // median of the runs
    long addedKb = 0;  // the most resident memory the export added
};

// Each run reads the resident size first. A second thread then samples it every 5 ms until the
// work ends, keeping the highest value. Because peak starts at the value before, the added memory
// is never negative. The time is taken on the calling thread around work() alone.
template <class F>
Measure measure(F&& work)
{
    std::vector<double> times;
    long added = 0;
    for (int run = 0; run < kRuns; ++run) {
        const long before = residentKb();
        std::atomic<bool> done{false};
        std::atomic<long> peak{before};
        std::thread sampler([&] {
            while (!done) {
                peak = std::max(peak.load(), residentKb());
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
        QElapsedTimer timer;
        timer.start();
        work();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
        // Set only after the time is taken, so stopping and joining the sampler stays out of the
        // figure.
        done = true;
        sampler.join();
        // Keeps the largest rise over the runs, not a median: rises of 800, 1200 and 900 kB give
        // 1200.
        added = std::max(added, peak.load() - before);
    }
    std::sort(times.begin(), times.end());
    // With three runs, the sorted times give index 1, the middle one.
    return {times[times.size() / 2], added};
}

struct Format {
    int type;
    const char* name;
    double target;
};

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Set before any export runs, so formatting that follows QLocale's default uses the Russian
    // locale.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    testsupport::TempProgramFolder folder;
    fb::ConnectParams params = DatabaseConnectParams();
    // Forced writes are turned off for the database created next, so writes are not synced to disk
    // one by one.
    params.forcedWrites = false;
    CreateDatabase(params);
    TdmlMain dm(params);
    if (dm.UpgradeFailed()) {
        std::fprintf(stderr, "%s\n", dm.UpgradeMessage().toUtf8().constData());
        return 1;
    }
    // Each format paired with its allowed ratio to the plain baseline.
    const Format formats[] = {
        {ExportCsv, "CSV", 1.5}, {ExportDbf, "DBF", 3}, {ExportXls, "XLS", 3}, {ExportXlsx, "XLSX", 5}};
    std::vector<long> memoryAtThird;
    // The first pass records only each format's added memory, in the order of formats. The second
    // pass can then print those values beside the full figures by the same index.
    for (const int positions : {kPositions / 3, kPositions}) {
        fillPriceList(dm, positions);
        const bool full = positions == kPositions;
        qint64 rows = 0;
        // rows keeps the count from the last run. plainCsv only reads, so every run fetches the
        // same rows.
        const Measure base = measure([&] { rows = plainCsv(dm, folder.file(QStringLiteral("plain.csv"))); });
        if (full)
            std::printf("%d positions, %d makers, %lld rows exported\n  %-6s %8.1f ms   +%6ld kB\n",
                        positions, kMakers, rows, "plain", base.ms, base.addedKb);
        int index = 0;
        for (const Format& f : formats) {
            WaitingExportUi ui;
            const QString path = folder.file(QStringLiteral("price") + ExportExtension(f.type));
            const Measure m = measure([&] { ExportPrice(dm, ui, f.type, path); });
            if (!full) {
                memoryAtThird.push_back(m.addedKb);
                continue;
            }
            // For example, a 200 ms baseline and a 270 ms CSV export give 1.35, which is within
            // CSV's 1.5.
            const double ratio = m.ms / base.ms;
            std::printf(
                "  %-6s %8.1f ms   +%6ld kB (+%ld kB at a third of the rows)   ratio %5.2f  target %.1f  "
                "%s\n",
                f.name, m.ms, m.addedKb, memoryAtThird[size_t(index)], ratio, f.target,
                ratio <= f.target ? "met" : "MISSED");
            ++index;
        }
    }
    return 0;
}
