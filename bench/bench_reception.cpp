// Price-list import: the time of each phase (three reference lists, the price list, commit) and of
// the whole import of a generated catalogue, next to a baseline measured in the same run: a plain
// prepared check-then-insert loop over as many lines through the same database layer. Also the
// memory the price load takes beyond the database engine, against the size of price.dat, and the
// peak resident memory of the first receive run as a user runs it (`orvik import-archive` in a
// process of its own), with the engine configuration the packaged program folder carries.
//
// Then the daily receive, on two days: the day after the first receive (the first receive and a
// repeated one behind it) and an ordinary later day (three daily lists behind it). Each day, on
// copies of the database: the next day's list (1 % of the positions gone, 1 % new all through the
// alphabet, 10 % at another price) and, as its baseline, the list received last again, the two
// alternating over three rounds so that each ratio pairs runs made next to each other in time.
//
//   bench_reception [POSITIONS...]      default: 30000 100000
//
// The databases are created and opened as the program creates and opens them, with synchronous
// writes on (the program switches them on at every open).

#include "BenchEngine.h"
#include "archive/uZipFiles.h"
#include "common/OperationUi.h"
#include "database/DatabaseFile.h"
#include "database/datMain.h"
#include "database/fb/FbStatement.h"
#include "reception/DataModuleReceptionDb.h"
#include "reception/PriceImport.h"
#include "reception/ReferenceLists.h"
#include "reception/TPriceList.h"

#include "CatalogueGenerator.h"
#include "TestSupport.h"
#include "ZipWriter.h"

#include <fcntl.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <utility>
#include <vector>

extern char** environ;

namespace {

// Bytes of the C heap in use (arena and mapped blocks).
qint64 heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return qint64(info.uordblks + info.hblkhd);
}

// Swallows the log; samples the heap at every progress dot (every 25 records).
struct QuietUi : OperationUi {
    qint64 peakHeap = 0;
    void AddLogLine(const QString&) override { sample(); }
    void AppendToLastLogLine(const QString&) override { sample(); }
    int Ask(const QString&, const QString&, int, MsgIcon) override { return mbOK; }
    void sample() { peakHeap = std::max(peakHeap, heapInUse()); }
};

double cpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Wall and CPU time of one phase.
struct Phase {
    double wall = 0, cpu = 0;
};

class PhaseTimer {
public:
    PhaseTimer() { restart(); }
    void restart()
    {
        wall_.start();
        cpu_ = cpuSeconds();
    }
    Phase lap()
    {
        Phase p{double(wall_.nsecsElapsed()) / 1e9, cpuSeconds() - cpu_};
        restart();
        return p;
    }

private:
    QElapsedTimer wall_;
    double cpu_ = 0;
};

long maxRssKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Runs `orvik ARGS` in its own process on the program folder `home`, with the engine root `root`
// (empty: the machine's engine as installed), and gives its peak resident memory in KiB and
// its wall time; -1 when it failed.
struct ChildRun {
    long rssKb = -1;
    double wall = 0;
};

ChildRun runOrvik(const QStringList& args, const QString& home, const QString& root)
{
    std::vector<QByteArray> argStore{(testsupport::binDir() + QStringLiteral("/orvik")).toLocal8Bit()};
    for (const QString& a : args) argStore.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& a : argStore) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<QByteArray> envStore;
    for (char** e = environ; *e; ++e) {
        const QByteArray entry(*e);
        if (entry.startsWith("FIREBIRD=") || entry.startsWith("FIREBIRD_BOOT_BUILD=") ||
            entry.startsWith("FIREBIRD_MSG=") || entry.startsWith("ORVIK_HOME="))
            continue;
        envStore.push_back(entry);
    }
    envStore.push_back("ORVIK_HOME=" + home.toLocal8Bit());
    if (!root.isEmpty()) {
        envStore.push_back("FIREBIRD=" + root.toLocal8Bit());
        envStore.push_back("FIREBIRD_BOOT_BUILD=1");
        envStore.push_back("FIREBIRD_MSG=" + root.toLocal8Bit());
    }
    std::vector<char*> envp;
    for (QByteArray& e : envStore) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    QElapsedTimer wall;
    wall.start();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ChildRun result;
    if (spawned != 0) return result;
    int status = 0;
    rusage usage{};
    if (::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return result;
    result.wall = wall.elapsed() / 1000.0;
    result.rssKb = usage.ru_maxrss;
    return result;
}

// The first receive as a user runs it (`orvik import-archive` on a new database), in a process of
// its own, with the engine configuration the program folder carries and with the machine's.
void firstReceiveMemory(const QString& archive, const QString& work)
{
    // The kernel counts the peak of the process a child was started from as the child's own
    // (until the child's image replaces it), so the figures below mean the child's only while
    // this process is smaller.
    std::printf("  (peak RSS of this benchmark so far: %ld KiB)\n", maxRssKb());
    const QString root = PackagedEngineRoot(work + QStringLiteral("/engine"));
    for (const auto& [name, engine] : {std::pair{"the program folder's engine", root},
                                       std::pair{"the machine's engine configuration", QString()}}) {
        const QString home = work + QStringLiteral("/home-") + QString::number(engine.isEmpty());
        QDir().mkpath(home);
        const ChildRun created = runOrvik({QStringLiteral("create-database")}, home, engine);
        const ChildRun imported = runOrvik({QStringLiteral("import-archive"), archive}, home, engine);
        if (created.rssKb < 0 || imported.rssKb < 0) {
            std::printf("  orvik import-archive with %s failed\n", name);
            continue;
        }
        std::printf(
            "  peak RSS of `orvik import-archive` (first receive, own process) with %s: %ld KiB, %.1f s%s\n",
            name, imported.rssKb, imported.wall, engine.isEmpty() ? "" : " (target < 80 MiB at 100,000)");
    }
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
        std::fprintf(stderr, "orvik-distributor generate failed: %s\n",
                     generator.readAllStandardError().constData());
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
    CreateDatabase(DatabaseConnectParams());
}

struct ImportPhases {
    Phase drugs, forms, makers, price, commit, statistics, whole;
};

ImportPhases importOnce(const QString& archive, QuietUi& ui)
{
    ImportPhases p;
    TdmlMain dm;
    DataModuleReceptionDb db(dm);
    PhaseTimer timer, total;
    LoadDrugList(archive, ui, db);
    p.drugs = timer.lap();
    LoadOutFormList(archive, ui, db);
    p.forms = timer.lap();
    LoadMakerList(archive, ui, db);
    p.makers = timer.lap();
    // Staged and merged, or on a first receive written straight into the empty price list.
    ReceivePriceData(archive, nullptr, ui, db);
    p.price = timer.lap();
    db.CommitRetaining();
    p.commit = timer.lap();
    // As the program's receive does after its commit: the index counts follow a list that grew
    // from nothing (the next receive's plans are chosen on them).
    db.RefreshIndexStatistics();
    p.statistics = timer.lap();
    p.whole = total.lap();
    return p;
}

// The baseline: for each line, the prepared check select, then the prepared insert, through the
// same Query class, into a table of the same shape as a reference list; one commit.
Phase baseline(int lines)
{
    {
        TdmlMain dm;
        fb::Statement ddl(
            dm.tranOrvikClient,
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
    PhaseTimer timer;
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
    return timer.lap();
}

// Unzip, decode and row-write every record without a database: the reception's own memory.
qint64 decodeOnlyPeakHeap(const QString& archive, long& rowsSeen)
{
    const qint64 before = heapInUse();
    qint64 peak = before;
    QByteArray data;
    UnZipFileToBuffer(archive, QStringLiteral("price.dat"), data);
    const PriceFormat format = PriceFormatForVersion(23);
    TPriceList record;
    rowsSeen = 0;
    qint64 checksum = 0;
    for (qint64 offset = 0; offset + format.recordSize <= data.size(); offset += format.recordSize) {
        DecodePriceRecord(format.layout, data.constData() + offset, rowsSeen + 1, record);
        const StagedPriceRow row = WritePriceRow(format.layout, record, nullptr, rowsSeen + 1);
        checksum += row.DrugID + row.Pack.size();
        ++rowsSeen;
        if ((rowsSeen & 255) == 0) peak = std::max(peak, heapInUse());
    }
    peak = std::max(peak, heapInUse());
    if (checksum == -1) std::printf("unlikely\n");
    return peak - before;
}

void printPhase(const char* name, const Phase& p)
{
    std::printf("  %-18s wall %7.3f s   cpu %7.3f s\n", name, p.wall, p.cpu);
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct DailyFigures {
    double unchanged = 0, daily = 0, ratio = 0;  // medians: wall seconds, daily / unchanged per round
    double cpuRatio = 0;                         // median of the rounds' daily / unchanged in CPU time
};

// Each run starts from a copy of the database `base`, which has received `sameList` last; the
// rounds alternate `sameList` again with `dailyList`.
DailyFigures dailyReceive(const testsupport::TempProgramFolder& home, const QString& base,
                          const QString& sameList, const QString& dailyList)
{
    const QString dbFile = home.file(QStringLiteral("Data/DB.gdb"));
    std::vector<double> same, changed, ratios, sameCpu, changedCpu, cpuRatios;
    for (int round = 1; round <= 3; ++round) {
        for (const bool isDaily : {round % 2 == 0, round % 2 != 0}) {
            QFile::remove(dbFile);
            QFile::copy(base, dbFile);
            QFile::setPermissions(dbFile, QFile::ReadOwner | QFile::WriteOwner);
            QuietUi ui;
            const ImportPhases p = importOnce(isDaily ? dailyList : sameList, ui);
            (isDaily ? changed : same).push_back(p.whole.wall);
            (isDaily ? changedCpu : sameCpu).push_back(p.whole.cpu);
            std::printf(
                "  round %d %-22s wall %7.3f s (titles %.3f s, price list %.3f s, commit %.3f s)  cpu %7.3f "
                "s "
                "(price list %.3f s)\n",
                round, isDaily ? "daily list:" : "the same list again:", p.whole.wall,
                p.drugs.wall + p.forms.wall + p.makers.wall, p.price.wall, p.commit.wall, p.whole.cpu,
                p.price.cpu);
            std::fflush(stdout);
        }
        ratios.push_back(changed.back() / same.back());
        cpuRatios.push_back(changedCpu.back() / sameCpu.back());
    }
    return {median(same), median(changed), median(ratios), median(cpuRatios)};
}

// The engine collects what the receives left behind, as it has by the next morning: the staged
// rows they deleted, and the old versions of the positions they changed (the day's work reads
// the whole price list, at every open of the order page).
void collectLeftovers()
{
    TdmlMain dm;
    for (const char* read : {"SELECT COUNT(*) FROM TBLTMPINVITEMS", "SELECT COUNT(*) FROM TBLINVITEMS"})
        fb::Statement(dm.tranOrvikClient, QString::fromLatin1(read)).FetchAll();
    dm.tranOrvikClient.CommitRetaining();
}

// The catalogue's lists of the days after it: each day's list is the day before's with 1 % of
// its positions gone, 1 % new all through the alphabet and 10 % at another price.
QStringList nextDays(const Catalogue& c, const QString& dir, int days)
{
    distributor::CatalogueOptions options;
    options.positions = c.positions;
    options.drugs = c.drugs;
    options.forms = c.forms;
    options.makers = c.makers;
    distributor::Catalogue list = distributor::buildCatalogue(options);
    QStringList archives;
    for (int day = 1; day <= days; ++day) {
        list = distributor::dailyVariant(list);
        archives << dir + QStringLiteral("/day%1.zip").arg(day);
        distributor::writeZip(archives.back(), distributor::data2Members(list, 23));
    }
    return archives;
}

void printDaily(const DailyFigures& d, const Phase& base, const ImportPhases& first)
{
    std::printf(
        "  daily receive: %.3f s, the same list again %.3f s; daily / same list %.2f (median of the rounds' "
        "ratios; target <= 1.20; in CPU time %.2f); daily / baseline %.2f; daily / first import %.2f\n",
        d.daily, d.unchanged, d.ratio, d.cpuRatio, d.daily / base.wall, d.daily / first.whole.wall);
}

struct PerLine {
    int positions = 0;
    double import = 0, baseline = 0;  // wall seconds per line
};

PerLine run(const Catalogue& c, const QTemporaryDir& server)
{
    const int positions = c.positions;
    testsupport::TempProgramFolder home;
    const int lines = c.drugs + c.forms + c.makers + c.positions;
    std::printf("\n== catalogue: %d positions (%d drugs, %d forms, %d makers), price.dat %lld bytes\n",
                c.positions, c.drugs, c.forms, c.makers, static_cast<long long>(c.priceBytes));

    freshDatabase(home);
    const Phase base = baseline(lines);

    freshDatabase(home);
    QuietUi ui;
    ui.peakHeap = heapInUse();
    const qint64 heapBefore = ui.peakHeap;
    const ImportPhases first = importOnce(c.archive, ui);
    const qint64 stagePeak = ui.peakHeap - heapBefore;
    const long firstRss = maxRssKb();
    // The usual receive: the same catalogue again into the filled database.
    const ImportPhases again = importOnce(c.archive, ui);
    // The first daily receives start after the first receive and an ordinary one, whose staged
    // rows the engine has since collected (the staging table's pages are there and empty, as they
    // are the next morning).
    collectLeftovers();
    const QString afterFirst = server.filePath(QStringLiteral("base.gdb"));
    QFile::remove(afterFirst);
    QFile::copy(home.file(QStringLiteral("Data/DB.gdb")), afterFirst);

    printPhase("drugs.txt", first.drugs);
    printPhase("outforms.txt", first.forms);
    printPhase("makers.txt", first.makers);
    printPhase("price.dat", first.price);
    printPhase("commit", first.commit);
    printPhase("index statistics", first.statistics);
    printPhase("whole import", first.whole);
    printPhase("baseline", base);
    printPhase("repeated import", again.whole);
    printPhase("  of which price.dat", again.price);
    std::printf(
        "  (baseline: prepared check-then-insert of %d lines, the same count as the import's lines and "
        "records)\n",
        lines);
    std::printf(
        "  first import / baseline: wall %.2f  cpu %.2f   (targets <= 1.50 at 30,000, <= 1.60 at 100,000)\n",
        first.whole.wall / base.wall, first.whole.cpu / base.cpu);
    std::printf("  peak RSS of this benchmark after the first import: %ld KiB (the whole run so far)\n",
                firstRss);
    const QStringList days = nextDays(c, server.path(), 4);
    std::printf(
        "  the day after the first receive: three rounds on copies of the database after the first and a "
        "repeated import, the next day's list against the same list again:\n");
    printDaily(dailyReceive(home, afterFirst, c.archive, days[0]), base, first);
    // An ordinary later day: the first receive left the grid's key index packed full (its keys
    // came in order), and the new positions of the first days after it split its pages; a few
    // days on, they find room. The database has taken three daily lists since the first receive.
    {
        const QString dbFile = home.file(QStringLiteral("Data/DB.gdb"));
        QFile::remove(dbFile);
        QFile::copy(afterFirst, dbFile);
        QFile::setPermissions(dbFile, QFile::ReadOwner | QFile::WriteOwner);
        QuietUi ui;
        for (int day = 0; day < 3; ++day) importOnce(days[day], ui);
        collectLeftovers();
    }
    const QString later = server.filePath(QStringLiteral("later.gdb"));
    QFile::remove(later);
    QFile::copy(home.file(QStringLiteral("Data/DB.gdb")), later);
    std::printf(
        "  an ordinary later day: three rounds on copies of the database after three daily lists, the "
        "fourth day's list against the third day's again:\n");
    printDaily(dailyReceive(home, later, days[2], days[3]), base, first);
    std::printf("  first import per line: %.2f us (baseline %.2f us)\n", first.whole.wall / lines * 1e6,
                base.wall / lines * 1e6);
    long rows = 0;
    const qint64 decodePeak = decodeOnlyPeakHeap(c.archive, rows);
    std::printf(
        "  memory: price.dat %lld KiB; heap growth at peak, decode-only pass (%ld rows): %lld KiB = "
        "price.dat %+lld KiB\n",
        static_cast<long long>(c.priceBytes / 1024), rows, static_cast<long long>(decodePeak / 1024),
        static_cast<long long>((decodePeak - c.priceBytes) / 1024));
    std::printf(
        "  memory: heap growth at peak during the first import (database engine included): %lld KiB = "
        "price.dat %+lld KiB; peak RSS of the run %ld KiB\n",
        static_cast<long long>(stagePeak / 1024), static_cast<long long>((stagePeak - c.priceBytes) / 1024),
        maxRssKb());
    return {positions, first.whole.wall / lines, base.wall / lines};
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QList<int> sizes;
    for (int i = 1; i < argc; ++i) {
        sizes << QString::fromLocal8Bit(argv[i]).toInt();
    }
    if (sizes.isEmpty()) sizes = {30000, 100000};
    QList<PerLine> perLine;
    // Every list first, and the first receive's memory of each measured in a process of its own
    // before this process grows: a child started from it counts this process's peak as its own.
    std::vector<std::unique_ptr<QTemporaryDir>> servers;
    QList<Catalogue> catalogues;
    for (int n : sizes) {
        servers.push_back(std::make_unique<QTemporaryDir>());
        catalogues << generate(servers.back()->path(), n);
        std::printf("\n== first receive of %d positions as `orvik import-archive`\n", n);
        firstReceiveMemory(catalogues.back().archive, servers.back()->path());
    }
    for (qsizetype i = 0; i < catalogues.size(); ++i) perLine << run(catalogues[i], *servers[size_t(i)]);
    // Growth of the first import's time per line from the smallest size to each larger one, raw
    // and against the baseline's own growth (target <= 1.20 from 30,000 to 100,000).
    for (qsizetype i = 1; i < perLine.size(); ++i)
        std::printf(
            "growth per line of the first import, %d -> %d positions: %.2f (baseline %.2f; import / "
            "baseline growth %.2f)\n",
            perLine.first().positions, perLine[i].positions, perLine[i].import / perLine.first().import,
            perLine[i].baseline / perLine.first().baseline,
            (perLine[i].import / perLine.first().import) / (perLine[i].baseline / perLine.first().baseline));
    return 0;
}
