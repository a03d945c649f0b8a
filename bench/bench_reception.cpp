// Price-list import: the time of each phase (three reference lists, staging, merge, commit) and of
// the whole import of a generated catalogue, next to a baseline measured in the same run: a plain
// prepared check-then-insert loop over as many lines through the same database layer. Also the
// memory the price load takes beyond the database engine, against the size of price.dat.
//
//   bench_reception [POSITIONS...]      default: 30000 100000

#include "archive/uZipFiles.h"
#include "common/OperationUi.h"
#include "database/DatabaseFile.h"
#include "database/datMain.h"
#include "database/fb/FbStatement.h"
#include "reception/DataModuleReceptionDb.h"
#include "reception/PriceImport.h"
#include "reception/ReferenceLists.h"
#include "reception/TPriceList.h"

#include "TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <sys/resource.h>

namespace {

struct QuietUi : OperationUi {
    void AddLogLine(const QString&) override {}
    void AppendToLastLogLine(const QString&) override {}
    int Ask(const QString&, const QString&, int, MsgIcon) override { return mbOK; }
};

long maxRssKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

long currentRssKb()
{
    QFile status(QStringLiteral("/proc/self/statm"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = status.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLong() * 4 : 0;
}

struct Catalogue {
    QString archive;
    int drugs = 0, forms = 0, makers = 0, positions = 0;
    qint64 priceBytes = 0;
};

Catalogue generate(const QString& dir, int positions)
{
    Catalogue c;
    c.positions = positions;
    if (positions == 30000) {
        c.drugs = 12000;
        c.forms = 15000;
        c.makers = 2000;
    } else {
        c.drugs = std::max(1, positions * 2 / 5);
        c.forms = std::max(1, positions / 2);
        c.makers = std::max(1, positions / 15);
    }
    QProcess generator;
    generator.start(testsupport::binDir() + QStringLiteral("/orvik-distributor"),
                    {QStringLiteral("generate"), QStringLiteral("--out"), dir, QStringLiteral("--positions"),
                     QString::number(positions), QStringLiteral("--layout"), QStringLiteral("23"),
                     QStringLiteral("--drugs"), QString::number(c.drugs), QStringLiteral("--forms"),
                     QString::number(c.forms), QStringLiteral("--makers"), QString::number(c.makers)});
    if (!generator.waitForFinished(600000) || generator.exitCode() != 0) {
        std::fprintf(stderr, "orvik-distributor generate failed: %s\n", generator.readAllStandardError().constData());
        std::exit(1);
    }
    c.archive = dir + QStringLiteral("/ORVIK/DATA/COMMON/data2.zip");
    QByteArray price;
    UnZipFileToBuffer(c.archive, QStringLiteral("price.dat"), price);
    c.priceBytes = price.size();
    return c;
}

void freshDatabase(const testsupport::TempProgramFolder& home)
{
    QFile::remove(home.file(QStringLiteral("Data/DB.gdb")));
    fb::ConnectParams params = DatabaseConnectParams();
    CreateDatabase(params);
}

double seconds(QElapsedTimer& timer)
{
    const double s = double(timer.nsecsElapsed()) / 1e9;
    timer.restart();
    return s;
}

// The baseline: for each line, the prepared check select, then the prepared insert, through the
// same Query class, into a table of the same shape as a reference list; one commit.
double baseline(int lines)
{
    {
        TdmlMain dm;
        fb::Statement ddl(dm.tranOrvikClient,
                          QStringLiteral("CREATE TABLE BENCHLINES (ID INTEGER NOT NULL PRIMARY KEY, TITLE VARCHAR(50))"));
        ddl.Execute();
        dm.tranOrvikClient.CommitRetaining();
    }
    TdmlMain dm;
    Query check(dm.tranOrvikClient, QStringLiteral("benchCheck"),
                QStringLiteral("SELECT ID FROM BENCHLINES WHERE ID = :ID"));
    Query insert(dm.tranOrvikClient, QStringLiteral("benchInsert"),
                 QStringLiteral("INSERT INTO BENCHLINES (ID, TITLE) VALUES (:ID, :TITLE)"));
    check.Prepare();
    insert.Prepare();
    QElapsedTimer timer;
    timer.start();
    for (int i = 1; i <= lines; ++i) {
        check.Close();
        check.SetParam(QStringLiteral("ID"), i);
        check.Open();
        if (check.IsEmpty()) {
            insert.SetParam(QStringLiteral("ID"), i);
            insert.SetParam(QStringLiteral("TITLE"), QStringLiteral("Наименование строки %1").arg(i));
            insert.ExecSQL();
        }
    }
    check.Close();
    dm.tranOrvikClient.CommitRetaining();
    return seconds(timer);
}

// Unzip, decode and row-write every record without a database: the reception's own memory.
long decodeOnlyGrowthKb(const QString& archive, long& rowsSeen)
{
    const long before = currentRssKb();
    long peak = before;
    QByteArray data;
    UnZipFileToBuffer(archive, QStringLiteral("price.dat"), data);
    const PriceFormat format = PriceFormatForVersion(23);
    TPriceList record;
    rowsSeen = 0;
    for (qint64 offset = 0; offset + format.recordSize <= data.size(); offset += format.recordSize) {
        DecodePriceRecord(format.layout, data.constData() + offset, rowsSeen + 1, record);
        const StagedPriceRow row = WritePriceRow(format.layout, record, nullptr, rowsSeen + 1);
        rowsSeen += row.DrugID != 0 || true;
        if ((rowsSeen & 1023) == 0)
            peak = std::max(peak, currentRssKb());
    }
    peak = std::max(peak, currentRssKb());
    return peak - before;
}

void run(int positions)
{
    QTemporaryDir server;
    testsupport::TempProgramFolder home;
    const Catalogue c = generate(server.path(), positions);
    const int lines = c.drugs + c.forms + c.makers + c.positions;
    std::printf("\n== catalogue: %d positions (%d drugs, %d forms, %d makers), price.dat %lld bytes\n", c.positions,
                c.drugs, c.forms, c.makers, static_cast<long long>(c.priceBytes));

    freshDatabase(home);
    const double base = baseline(lines);

    freshDatabase(home);
    QuietUi ui;
    double tDrugs, tForms, tMakers, tStage, tMerge, tCommit;
    long rssBeforeStage, rssAfterStage;
    {
        TdmlMain dm;
        DataModuleReceptionDb db(dm);
        QElapsedTimer timer;
        timer.start();
        QElapsedTimer total;
        total.start();
        LoadDrugList(c.archive, ui, db);
        tDrugs = seconds(timer);
        LoadOutFormList(c.archive, ui, db);
        tForms = seconds(timer);
        LoadMakerList(c.archive, ui, db);
        tMakers = seconds(timer);
        rssBeforeStage = currentRssKb();
        LoadPriceData(c.archive, nullptr, ui, db);
        rssAfterStage = currentRssKb();
        tStage = seconds(timer);
        MergePriceData(ui, db);
        tMerge = seconds(timer);
        db.CommitRetaining();
        tCommit = seconds(timer);
        const double whole = double(total.nsecsElapsed()) / 1e9;
        std::printf("  reference lists: drugs %.3f s, forms %.3f s, makers %.3f s\n", tDrugs, tForms, tMakers);
        std::printf("  staging %.3f s, merge %.3f s, commit %.3f s, whole import %.3f s\n", tStage, tMerge, tCommit,
                    whole);
        std::printf("  baseline (check-then-insert of %d lines): %.3f s\n", lines, base);
        std::printf("  ratio (whole import - merge) / baseline = %.2f   (target <= 1.50)\n", (whole - tMerge) / base);
        std::printf("  ratio whole import / (1.5 x baseline + merge) = %.2f   (target <= 1.00)\n",
                    whole / (1.5 * base + tMerge));
    }
    long rows = 0;
    const long decodeGrowth = decodeOnlyGrowthKb(c.archive, rows);
    std::printf("  memory: price.dat %lld KiB; decode-only pass (member + %ld rows) grew RSS by %ld KiB "
                "(ratio to price.dat %.2f)\n",
                static_cast<long long>(c.priceBytes / 1024), rows, decodeGrowth,
                double(decodeGrowth) / double(std::max<qint64>(1, c.priceBytes / 1024)));
    std::printf("  memory: RSS across the staging load %+ld KiB (database engine's page cache included); "
                "peak RSS of the run %ld KiB\n",
                rssAfterStage - rssBeforeStage, maxRssKb());
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QList<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes << QString::fromLocal8Bit(argv[i]).toInt();
    if (sizes.isEmpty())
        sizes = {30000, 100000};
    for (int n : sizes)
        run(n);
    return 0;
}
