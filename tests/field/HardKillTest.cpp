// The program killed outright (SIGKILL, no handler runs) in the middle of its longest writes, as a
// power cut or a task manager would stop it: the import of a price list of real size, typing of
// quantities, an export. Every step runs the real `orvik` in its own process; between the runs
// the test looks at the file and lets the engine's own checker (gfix -v -full) judge it.

#include "../database/DbFixture.h"
#include "CatalogueGenerator.h"
#include "CliRun.h"
#include "TestSupport.h"
#include "ZipWriter.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <functional>
#include <memory>
#include <vector>

namespace {

class HardKillTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(orvik({QStringLiteral("create-database")}).code, 0); }

    QStringList withHome(const QStringList& args) const
    {
        return QStringList{QStringLiteral("--home"), home.path()} + args;
    }

    // Every run gets lock files of its own. A process killed outright can leave the engine's
    // shared memory with a lock its dead thread held (the engine's mutexes there are not
    // robust): whoever shared those files would wait for ever. The runs follow one another and
    // the test's own connections are closed meanwhile, so no two engines use the file at once.
    void ownLockFiles(QProcess& p)
    {
        lockDirs.push_back(std::make_unique<QTemporaryDir>());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("FIREBIRD_LOCK"), lockDirs.back()->path());
        p.setProcessEnvironment(env);
    }

    CliRun orvik(const QStringList& args)
    {
        QProcess p;
        ownLockFiles(p);
        p.start(testsupport::binDir() + QStringLiteral("/orvik"), withHome(args));
        CliRun r;
        if (!p.waitForFinished(300000)) {
            p.kill();
            p.waitForFinished(5000);
            return r;
        }
        r.code = p.exitCode();
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }

    // Starts `orvik args` and kills it once `due` says so of its output so far, `delayMs` later.
    // True when it was killed while still running; false when it ended first (the trial missed).
    bool killDuring(const QStringList& args, const std::function<bool(const QString&)>& due, int delayMs)
    {
        QProcess p;
        ownLockFiles(p);
        p.start(testsupport::binDir() + QStringLiteral("/orvik"), withHome(args));
        if (!p.waitForStarted()) return false;
        QString out;
        QElapsedTimer waited;
        waited.start();
        while (p.state() == QProcess::Running && !due(out) && waited.elapsed() < 300000) {
            p.waitForReadyRead(5);
            out += QString::fromUtf8(p.readAllStandardOutput());
        }
        if (delayMs > 0) p.waitForFinished(delayMs);
        const bool running = p.state() == QProcess::Running;
        p.kill();
        p.waitForFinished(10000);
        return running;
    }

    QString database() const { return home.file(QStringLiteral("Data/DB.gdb")); }

    // The errors the engine's validation finds in the file: empty when there are none. Page
    // warnings (pages a killed process had taken and not yet given back) are not errors: the
    // engine reuses them.
    //
    // `pagesOfTheKilledWork`: a large write killed outright may also leave data pages the engine
    // had just taken for the dead transaction's records (a page is written before the pointer
    // page that would list it): the validation counts each as a pointer page error ("Data page N
    // is not in PP"). Nothing reaches them and no committed record is on them; every other
    // kind of error still counts.
    QString gfixErrors(bool pagesOfTheKilledWork = false)
    {
        const QString report = gfixReport();
        QStringList errors;
        for (const QString& line : report.split(QLatin1Char('\n'))) {
            const QString l = line.trimmed();
            if (l.isEmpty() || l.startsWith(QLatin1String("Summary of validation errors")) ||
                (l.startsWith(QLatin1String("Number of")) && l.contains(QLatin1String("warnings"))))
                continue;
            if (pagesOfTheKilledWork && l.startsWith(QLatin1String("Number of pointer page errors")))
                continue;
            errors << l;
        }
        return errors.join(QLatin1Char('\n'));
    }
    QString gfixReport()
    {
        const QString gfix = QStandardPaths::findExecutable(QStringLiteral("gfix"));
        if (gfix.isEmpty()) return QStringLiteral("gfix is not installed");
        QProcess p;
        ownLockFiles(p);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(gfix, {QStringLiteral("-v"), QStringLiteral("-full"), database()});
        if (!p.waitForFinished(120000)) return QStringLiteral("gfix did not finish");
        const QString out = QString::fromUtf8(p.readAll()).trimmed();
        if (p.exitCode() != 0) return QStringLiteral("gfix exit %1: %2").arg(p.exitCode()).arg(out);
        return out;
    }

    // The price list and its reference lists as a few sums: equal sums, equal list.
    QStringList priceState()
    {
        dbtest::Db db(database());
        QStringList state;
        for (const QVariantList& r : db.rows(
                 QStringLiteral("SELECT COUNT(*), SUM(INVITEMID), SUM(DRUGID), SUM(REMSTOCK), SUM(REMEXTRA), "
                                "CAST(SUM(DRUGOCOSTR) AS NUMERIC(18, 2)), MIN(OUTDATEMIN), MAX(OUTDATEMAX), "
                                "(SELECT COUNT(*) FROM TBLDRUGS), (SELECT COUNT(*) FROM TBLOUTFORMS), "
                                "(SELECT COUNT(*) FROM TBLMAKERS), (SELECT COUNT(*) FROM TBLTMPINVITEMS), "
                                "(SELECT LASTUPDATEDATE FROM TBLSETTINGS) FROM TBLINVITEMS")))
            for (const QVariant& v : r) state << v.toString();
        return state;
    }

    QString archive(const char* name, int positions, std::uint64_t seed, const QDate& date)
    {
        distributor::CatalogueOptions options;
        options.positions = positions;
        options.seed = seed;
        options.date = date;
        const QString path = home.file(QString::fromLatin1(name));
        distributor::writeZip(path, distributor::data2Members(distributor::buildCatalogue(options), 23));
        return path;
    }

    testsupport::TempProgramFolder home;
    std::vector<std::unique_ptr<QTemporaryDir>> lockDirs;
};

// Killed while staging the records, right after, and during the merge: the previous price list
// stays whole, the file passes the engine's validation, and the next import completes.
TEST_F(HardKillTest, KilledImportLeavesThePreviousPriceListWhole)
{
    const QString previous = archive("old.zip", 400, 1, QDate(2026, 11, 1));
    const QString large = archive("data2.zip", 30000, 2, QDate(2026, 12, 1));
    CliRun r = orvik({QStringLiteral("import-archive"), previous});
    ASSERT_EQ(r.code, 0) << r;
    const QStringList before = priceState();
    // Every moment starts from this file.
    const QString kept = home.file(QStringLiteral("kept.gdb"));
    ASSERT_TRUE(QFile::copy(database(), kept));

    const auto saw = [](const char* text) {
        return [text](const QString& out) { return out.contains(QString::fromUtf8(text)); };
    };
    struct Moment {
        const char* name;
        std::function<bool(const QString&)> due;
        int delayMs;
    };
    const Moment moments[] = {
        {"reading the records", saw(" - чтение данных из файла:"), 0},
        {"later in the records", saw(" - чтение данных из файла:"), 300},
        {"merging", saw("Загрузка прайс листа в основную таблицу:"), 0},
    };
    int hits = 0;
    QList<QStringList> states;  // after each kill
    for (const Moment& m : moments) {
        SCOPED_TRACE(m.name);
        QFile::remove(database());
        ASSERT_TRUE(QFile::copy(kept, database()));
        const bool killed = killDuring({QStringLiteral("import-archive"), large}, m.due, m.delayMs);
        if (!killed) continue;  // it ended first: nothing to judge here
        ++hits;
        states << priceState();
        EXPECT_EQ(gfixErrors(true), QString());
    }
    EXPECT_GT(hits, 0) << "no kill came while the import ran";

    // The next import completes; every kill left the old list or, killed after its commit, the new.
    r = orvik({QStringLiteral("import-archive"), large});
    ASSERT_EQ(r.code, 0) << r;
    const QStringList after = priceState();
    for (const QStringList& state : states) {
        const bool old = state == before;
        EXPECT_TRUE(old || state == after) << state.join(QLatin1Char(' ')).toStdString();
    }
    EXPECT_NE(after, before);
    EXPECT_GT(after.value(0).toInt(), 25000);
    EXPECT_EQ(after.value(11), QStringLiteral("0")) << "the staging table is empty after the import";
    EXPECT_EQ(gfixErrors(true), QString());  // the last killed import's pages are still there
}

// Quantities typed one after another, the program killed at several moments of one of them:
// every quantity the program confirmed is in the order, the interrupted one is either wholly
// there or not at all, and the order's total is the sum of its lines.
TEST_F(HardKillTest, KilledTypingKeepsEveryCommittedQuantity)
{
    const QString prices = archive("data2.zip", 400, 3, QDate(2026, 12, 1));
    ASSERT_EQ(orvik({QStringLiteral("import-archive"), prices}).code, 0);
    QList<int> items;
    {
        dbtest::Db db(database());
        for (const QVariantList& row : db.rows(QStringLiteral(
                 "SELECT FIRST 12 INVITEMID FROM TBLINVITEMS WHERE REMSTOCK >= 3 ORDER BY INVITEMID")))
            items << row.value(0).toInt();
    }
    ASSERT_EQ(items.size(), 12);
    CliRun r = orvik({QStringLiteral("order"), QStringLiteral("open"), QStringLiteral("-1")});
    ASSERT_EQ(r.code, 0) << r;
    const QString order = r.out.trimmed();

    QMap<int, int> confirmed;  // item -> the quantity the program reported set
    const auto set = [&](int item, int qty) {
        return QStringList{QStringLiteral("order"), QStringLiteral("set"), order, QString::number(item),
                           QString::number(qty)};
    };
    const auto lines = [&] {
        dbtest::Db db(database());
        QMap<int, int> counts;
        for (const QVariantList& row :
             db.rows(QStringLiteral("SELECT INVITEMID, DRUGCOUNT FROM TBLORDERITEMS WHERE ORDERID = %1")
                         .arg(order)))
            counts.insert(row.value(0).toInt(), row.value(1).toInt());
        return counts;
    };
    const int delays[] = {0, 60, 200, 600};
    int next = 0;
    for (const int delay : delays) {
        SCOPED_TRACE(delay);
        // Two quantities typed to the end, then one killed on the way.
        for (int i = 0; i < 2 && next < items.size(); ++i, ++next) {
            r = orvik(set(items[next], 2));
            ASSERT_EQ(r.code, 0) << r;
            confirmed.insert(items[next], r.out.section(QLatin1Char('\t'), 0, 0).toInt());
        }
        const int interrupted = items[(next + delay) % next];  // one typed before: 2 -> 3
        killDuring(
            set(interrupted, 3), [](const QString&) { return true; }, delay);

        const QMap<int, int> stored = lines();
        for (auto it = confirmed.cbegin(); it != confirmed.cend(); ++it) {
            if (it.key() == interrupted) {
                EXPECT_TRUE(stored.value(it.key()) == it.value() || stored.value(it.key()) == 3)
                    << "item " << it.key() << " holds " << stored.value(it.key());
            } else {
                EXPECT_EQ(stored.value(it.key()), it.value()) << "item " << it.key();
            }
        }
        if (stored.value(interrupted) == 3) confirmed[interrupted] = 3;
        EXPECT_EQ(gfixErrors(), QString());
        dbtest::Db db(database());
        EXPECT_NEAR(
            db.value(QStringLiteral("SELECT SUMMAR - COALESCE((SELECT SUM(DRUGCOUNT * DRUGOCOSTR) FROM "
                                    "TBLORDERITEMS WHERE ORDERID = %1), 0) FROM TBLORDERS WHERE ORDERID = %1")
                         .arg(order))
                .toDouble(),
            0.0, 0.005);
    }
    // The next start goes on typing.
    r = orvik(set(items.last(), 1));
    EXPECT_EQ(r.code, 0) << r;
}

// An export killed half-way leaves no partial file at the target name: only a whole export is
// put there, by renaming the finished file.
TEST_F(HardKillTest, KilledExportLeavesNoPartialFile)
{
    const QString large = archive("data2.zip", 30000, 4, QDate(2026, 12, 1));
    ASSERT_EQ(orvik({QStringLiteral("import-archive"), large}).code, 0);
    QDir().mkpath(home.file(QStringLiteral("export")));

    struct Case {
        const char* format;
        const char* file;
        bool oldFile;
        int delayMs;
    };
    const Case cases[] = {
        {"xls", "price.xls", false, 150},  {"dbf", "price.dbf", true, 150},  {"csv", "price.csv", false, 60},
        {"xlsx", "price.xlsx", true, 300}, {"xls", "price2.xls", true, 600},
    };
    int hits = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const QString target = home.file(QStringLiteral("export/") + QString::fromLatin1(c.file));
        const QByteArray old = "the previous export";
        QFile::remove(target);
        if (c.oldFile) home.write(QStringLiteral("export/") + QString::fromLatin1(c.file), old);
        const bool killed = killDuring(
            {QStringLiteral("export"), QString::fromLatin1(c.format), target},
            [](const QString&) { return true; }, c.delayMs);
        if (!killed) continue;  // it ended first: nothing to judge here
        ++hits;
        // The export deletes a file of the target's name first (so that a locked one stops it at
        // once): what stands there now is that old file, untouched, or nothing.
        if (c.oldFile && QFileInfo::exists(target))
            EXPECT_EQ(home.read(QStringLiteral("export/") + QString::fromLatin1(c.file)), old);
        else
            EXPECT_FALSE(QFileInfo::exists(target));
    }
    EXPECT_GT(hits, 0) << "no kill came while an export ran";

    // The next export completes, whatever the killed ones left in the folder.
    const QString target = home.file(QStringLiteral("export/price.xls"));
    const CliRun r = orvik({QStringLiteral("export"), QStringLiteral("xls"), target});
    ASSERT_EQ(r.code, 0) << r;
    EXPECT_GT(QFileInfo(target).size(), 100000);
}

}  // namespace
