// Writes, syncs and renames failing under the real `orvik` (libfiu's POSIX wrappers preloaded by
// fiu-run): at random with fixed seeds and a table of probabilities, and at the first call of each
// kind. Whatever fails, the program does not crash, a step that says it succeeded has left its
// whole result, one that failed has left the previous data as it was, and the database passes the
// engine's validation after every run.
//
// The embedded engine writes its pages with pwrite, which is left alone here: with one page write
// in a hundred failing, the engine spins without end in its own code, and so does gbak's engine
// when one of its write calls fails (the backup is therefore tried with failing syncs and renames
// only). What the program itself writes (exports, archives, downloads, lists, the backup's file
// and its name) goes through write, fsync and rename and is covered.

#include "AccessCodeEncoder.h"
#include "CatalogueGenerator.h"
#include "FaultRuns.h"
#include "SimulatorProcess.h"
#include "TestSupport.h"
#include "ZipWriter.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <functional>
#include <memory>

namespace {

struct Fault {
    std::string name;
    QStringList commands;  // fiu-run's -c commands
    int seed;
};

// The kinds of call that fail, each at its first call and at random.
std::vector<Fault> faultTable()
{
    struct Kind {
        const char* name;
        QStringList points;
    };
    const Kind kinds[] = {
        {"write", {QStringLiteral("posix/io/rw/write"), QStringLiteral("posix/io/rw/writev")}},
        {"fsync", {QStringLiteral("posix/io/sync/fsync"), QStringLiteral("posix/io/sync/fdatasync")}},
        {"rename", {QStringLiteral("posix/io/dir/rename")}},
    };
    struct Chance {
        const char* name;
        double probability;  // 0: the first call only
        int seed;
    };
    const Chance chances[] = {{"first call", 0, 1}, {"5 %", 0.05, 7}, {"50 %", 0.5, 11}};
    std::vector<Fault> table;
    for (const Kind& kind : kinds)
        for (const Chance& chance : chances) {
            Fault f{std::string(kind.name) + ", " + chance.name, {}, chance.seed};
            for (const QString& point : kind.points)
                f.commands << (chance.probability == 0
                                   ? QStringLiteral("enable name=%1,onetime").arg(point)
                                   : QStringLiteral("enable_random name=%1,probability=%2")
                                         .arg(point)
                                         .arg(chance.probability));
            table.push_back(f);
        }
    return table;
}

class FailingWritesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fiuRun = QStandardPaths::findExecutable(QStringLiteral("fiu-run"));
        if (fiuRun.isEmpty() || !QFileInfo::exists(QStringLiteral("/usr/lib/fiu/fiu_posix_preload.so")))
            GTEST_SKIP() << "libfiu's tools are not installed (Debian: fiu-utils, libfiu0)";
        home = dir.path() + QStringLiteral("/home");
        ASSERT_EQ(orvik({QStringLiteral("create-database")}).code, 0);
        const QString code =
            *distributor::encodeAccessCode(QStringLiteral("0042"), QStringLiteral("secret12"));
        ASSERT_EQ(orvik({QStringLiteral("settings"), QStringLiteral("set-code"), code}).code, 0);
        distributor::CatalogueOptions previous;
        previous.positions = 2000;
        const QString archive = dir.path() + QStringLiteral("/previous.zip");
        distributor::writeZip(archive, distributor::data2Members(distributor::buildCatalogue(previous), 23));
        faults::OrvikRun r = orvik({QStringLiteral("import-archive"), archive});
        ASSERT_EQ(r.code, 0) << r;
        r = orvik({QStringLiteral("order"), QStringLiteral("open"), QStringLiteral("-1")});
        ASSERT_EQ(r.code, 0) << r;
        orderId = r.out.trimmed();
        for (int line = 1; line <= 5; ++line)
            ASSERT_EQ(orvik({QStringLiteral("order"), QStringLiteral("set"), orderId,
                             QString::number(line * 50), QStringLiteral("2")})
                          .code,
                      0);

        distributor::GeneratorOptions next;
        next.outDir = priceRoot.path();
        next.catalogue.positions = 2500;
        next.catalogue.seed = 2;
        next.catalogue.date = QDate(2026, 12, 2);
        distributor::CustomerSpec customer;
        customer.httpId = QStringLiteral("0042");
        customer.password = QStringLiteral("secret12");
        next.customers = {customer};
        distributor::generateTree(next);
        priceServer = std::make_unique<testsupport::SimulatorProcess>(priceRoot.path());

        QFile tool(published.path() + QStringLiteral("/tool.dat"));
        ASSERT_TRUE(tool.open(QIODevice::WriteOnly));
        tool.write(QByteArray(300000, 'u'));
        tool.close();
        distributor::GeneratorOptions update = next;
        update.outDir = updateRoot.path();
        update.catalogue.positions = 10;
        update.updateDate = QStringLiteral("01.02.2027");
        update.updateFiles = {{tool.fileName(), QStringLiteral("tool.dat"), QString(), QString(), QString()}};
        distributor::generateTree(update);
        updateServer = std::make_unique<testsupport::SimulatorProcess>(updateRoot.path());
        ASSERT_TRUE(priceServer->running() && updateServer->running());
    }

    faults::OrvikRun orvik(const QStringList& args, const QString& server = QString(),
                           const Fault* fault = nullptr)
    {
        faults::RunOptions run;
        run.home = home;
        run.server = server;
        run.timeoutMs = 120000;
        if (fault) {
            run.wrapper = {fiuRun, QStringLiteral("-x"), QStringLiteral("-f"), QString()};
            for (const QString& c : fault->commands) run.wrapper << QStringLiteral("-c") << c;
            run.env.insert(QStringLiteral("FIU_PRNG_SEED"), QString::number(fault->seed));
        }
        return faults::runOrvik(run, args);
    }

    QString database() const { return home + QStringLiteral("/Data/DB.gdb"); }

    // The price list and the orders as the program reports them.
    QString state()
    {
        const faults::OrvikRun info = orvik({QStringLiteral("database-info")});
        const faults::OrvikRun orders = orvik({QStringLiteral("orders")});
        QString lines;
        for (const QString& l : info.out.split(QLatin1Char('\n')))
            if (!l.startsWith(QStringLiteral("Размер"))) lines += l + '\n';
        return lines + orders.out;
    }

    static QByteArray read(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static bool zipWhole(const QString& path)
    {
        QProcess unzip;
        unzip.start(QStringLiteral("unzip"), {QStringLiteral("-tqq"), path});
        return unzip.waitForFinished(30000) && unzip.exitStatus() == QProcess::NormalExit &&
               unzip.exitCode() == 0;
    }

    QTemporaryDir dir, priceRoot, updateRoot, published;
    QString home, orderId, fiuRun;
    std::unique_ptr<testsupport::SimulatorProcess> priceServer, updateServer;
};

TEST_F(FailingWritesTest, NoCrashNoFalseSuccessAndAValidDatabaseWhateverWriteFails)
{
    struct Step {
        const char* name;
        QStringList args;
        QString server;
        QString result;                             // what a success leaves
        std::function<bool(const QString&)> whole;  // is it whole
        bool engineWrites = true;                   // false: write() may not fail (gbak)
    };
    const QString out = home + QStringLiteral("/Out/");
    const QString kept = dir.path() + QStringLiteral("/kept.gdb");
    ASSERT_TRUE(QFile::copy(database(), kept));
    // Reference results of runs without faults.
    QMap<QString, QByteArray> reference;
    for (const char* format : {"xls", "dbf", "csv"}) {
        const QString file = dir.path() + QStringLiteral("/ref.") + QLatin1String(format);
        ASSERT_EQ(orvik({QStringLiteral("export"), QLatin1String(format), file}).code, 0);
        reference[QLatin1String(format)] = read(file);
    }
    const auto equalTo = [&reference](const char* format) {
        return [&reference, format](const QString& f) { return read(f) == reference[QLatin1String(format)]; };
    };
    const Step steps[] = {
        {"receive", {QStringLiteral("receive")}, priceServer->address(), QString(), {}, true},
        {"export xls",
         {QStringLiteral("export"), QStringLiteral("xls"), out + QStringLiteral("p.xls")},
         {},
         out + QStringLiteral("p.xls"),
         equalTo("xls"),
         true},
        {"export dbf",
         {QStringLiteral("export"), QStringLiteral("dbf"), out + QStringLiteral("p.dbf")},
         {},
         out + QStringLiteral("p.dbf"),
         equalTo("dbf"),
         true},
        {"export csv",
         {QStringLiteral("export"), QStringLiteral("csv"), out + QStringLiteral("p.csv")},
         {},
         out + QStringLiteral("p.csv"),
         equalTo("csv"),
         true},
        {"export xlsx",
         {QStringLiteral("export"), QStringLiteral("xlsx"), out + QStringLiteral("p.xlsx")},
         {},
         out + QStringLiteral("p.xlsx"),
         zipWhole,
         true},
        {"backup",
         {QStringLiteral("backup"), out + QStringLiteral("b.fbk")},
         {},
         out + QStringLiteral("b.fbk"),
         [this](const QString& f) {
             // Whole when the engine's own restore takes it.
             const faults::OrvikRun r = orvik({QStringLiteral("restore"), f});
             return r.code == 0;
         },
         false},
        {"order package",
         {QStringLiteral("pack"), orderId, out + QStringLiteral("ord.zip")},
         {},
         out + QStringLiteral("ord.zip"),
         zipWhole,
         true},
        {"update download",
         {QStringLiteral("receive")},
         updateServer->address(),
         home + QStringLiteral("/In/updates.txt"),
         [this](const QString&) {
             return read(home + QStringLiteral("/In/tool.dat")) ==
                    read(published.path() + QStringLiteral("/tool.dat"));
         },
         true},
    };
    const QString before = state();
    for (const Step& step : steps) {
        for (const Fault& fault : faultTable()) {
            if (!step.engineWrites && fault.name.rfind("write", 0) == 0) continue;
            SCOPED_TRACE(testing::Message() << step.name << ", " << fault.name);
            QFile::remove(database());
            ASSERT_TRUE(QFile::copy(kept, database()));
            QFile::setPermissions(database(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            for (const QString& f : QDir(out).entryList(QDir::Files | QDir::Hidden)) QFile::remove(out + f);
            for (const QString& f : QDir(home + QStringLiteral("/In/")).entryList(QDir::Files | QDir::Hidden))
                QFile::remove(home + QStringLiteral("/In/") + f);

            const faults::OrvikRun r = orvik(step.args, step.server, &fault);
            EXPECT_FALSE(r.crashed) << r;
            EXPECT_TRUE(r.code == 0 || r.code == 1) << r;
            EXPECT_EQ(faults::gfixErrors(database()), QString());
            if (step.result.isEmpty()) {
                // The receive: the new list, or the old one as it was.
                const QString after = state();
                if (r.code == 0)
                    EXPECT_NE(after, before) << "a receive said done and left the old list\n" << r;
                else
                    EXPECT_EQ(after, before) << r;
            } else if (QFileInfo::exists(step.result)) {
                // Whatever said what: a file at the name is whole.
                EXPECT_TRUE(step.whole(step.result)) << r;
            } else {
                EXPECT_NE(r.code, 0) << "success without its file\n" << r;
            }
            // Nothing half-written under a hidden or temporary name either.
            for (const QString& f : QDir(out).entryList(QDir::Files | QDir::Hidden))
                EXPECT_TRUE(QFileInfo(step.result).fileName() == f) << "left in Out/: " << f.toStdString();
        }
    }
}

}  // namespace
