// A full disk under the program: its folder (database, In/, Out/, the engine's temporary files)
// on a small filesystem of the test's own, filled to just below what each step needs. Each step
// must end with the one message of a full disk, leave the price list and the orders whole (the
// engine's own checker agrees), leave nothing half-written where the user or the next step would
// read it, and work once the space is free again.

#include "AccessCodeEncoder.h"
#include "CatalogueGenerator.h"
#include "FaultRuns.h"
#include "SimulatorProcess.h"
#include "TestSupport.h"
#include "ZipWriter.h"
#include "common/OrvikError.h"
#include "database/datMain.h"
#include "database/fb/FbStatement.h"
#include "exchange/AutoExport.h"
#include "exchange/uExport.h"
#include "reception/DataModuleReceptionDb.h"
#include "reception/LineLogUi.h"
#include "reception/ReceiveOperation.h"
#include "reception/ReceptionSession.h"
#include "transport/HttpRecords.h"
#include "update/UpdateCheck.h"
#include "update/UpdateWindow.h"

#include <gtest/gtest.h>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <functional>
#include <memory>

namespace {

const QString kDiskFull = QStringLiteral("Недостаточно места на диске");

// What every case starts from, made once on the ordinary disk: a database with a price list
// of 30,000 positions and an order of a few lines, the distributor's next list of 30,000 on a
// simulator, and a publication of a program update on another.
struct Base {
    QTemporaryDir dir;
    QString home;  // program folder to copy
    QString orderId;
    QTemporaryDir priceRoot, updateRoot, published;
    std::unique_ptr<testsupport::SimulatorProcess> priceServer, updateServer;
    QString error;
};
Base* base = nullptr;

QString setUpBase(Base& b)
{
    b.home = b.dir.path() + QStringLiteral("/home");
    faults::RunOptions run;
    run.home = b.home;
    auto orvik = [&run](const QStringList& args) { return faults::runOrvik(run, args); };
    faults::OrvikRun r = orvik({QStringLiteral("create-database")});
    if (r.code != 0) return QStringLiteral("create-database failed");
    const QString code = *distributor::encodeAccessCode(QStringLiteral("0042"), QStringLiteral("secret12"));
    if (orvik({QStringLiteral("settings"), QStringLiteral("set-code"), code}).code != 0)
        return QStringLiteral("set-code");

    distributor::CatalogueOptions previous;
    previous.positions = 30000;
    previous.seed = 1;
    previous.date = QDate(2026, 12, 1);
    const QString archive = b.dir.path() + QStringLiteral("/previous.zip");
    distributor::writeZip(archive, distributor::data2Members(distributor::buildCatalogue(previous), 23));
    r = orvik({QStringLiteral("import-archive"), archive});
    if (r.code != 0) return QStringLiteral("import-archive: ") + r.err;
    QFile::remove(archive);

    r = orvik({QStringLiteral("order"), QStringLiteral("open"), QStringLiteral("-1")});
    if (r.code != 0) return QStringLiteral("order open: ") + r.err;
    b.orderId = r.out.trimmed();
    for (int line = 1; line <= 6; ++line) {
        // positions that the list surely has: every hundredth key
        r = orvik({QStringLiteral("order"), QStringLiteral("set"), b.orderId, QString::number(line * 100),
                   QString::number(line % 5 + 1)});
        if (r.code != 0) return QStringLiteral("order set: ") + r.err;
    }

    if (orvik({QStringLiteral("backup"), b.dir.path() + QStringLiteral("/base.fbk")}).code != 0)
        return QStringLiteral("backup failed");

    distributor::GeneratorOptions next;
    next.outDir = b.priceRoot.path();
    next.catalogue.positions = 30000;
    next.catalogue.seed = 2;
    next.catalogue.date = QDate(2026, 12, 2);
    distributor::CustomerSpec customer;
    customer.httpId = QStringLiteral("0042");
    customer.password = QStringLiteral("secret12");
    next.customers = {customer};
    distributor::generateTree(next);
    b.priceServer = std::make_unique<testsupport::SimulatorProcess>(b.priceRoot.path());

    // An update of 3 MiB that does not pack small.
    QFile tool(b.published.path() + QStringLiteral("/tool.dat"));
    if (!tool.open(QIODevice::WriteOnly)) return QStringLiteral("tool.dat");
    QByteArray block;
    for (int i = 0; i < 3 * 1024 * 1024 / 16; ++i)
        block += QCryptographicHash::hash(QByteArray::number(i), QCryptographicHash::Md5);
    tool.write(block);
    tool.close();
    distributor::GeneratorOptions update = next;
    update.outDir = b.updateRoot.path();
    update.catalogue.positions = 100;
    update.updateDate = QStringLiteral("01.02.2027");
    update.updateFiles = {{tool.fileName(), QStringLiteral("tool.dat"), QString(), QString(), QString()}};
    distributor::generateTree(update);
    b.updateServer = std::make_unique<testsupport::SimulatorProcess>(b.updateRoot.path());
    if (!b.priceServer->running() || !b.updateServer->running())
        return QStringLiteral("simulator did not start");
    return {};
}

class DiskFullTest : public ::testing::Test {
public:
    static void SetUpTestSuite()
    {
        base = new Base;
        base->error = setUpBase(*base);
    }
    static void TearDownTestSuite()
    {
        delete base;
        base = nullptr;
    }

protected:
    void SetUp() override
    {
        ASSERT_EQ(base->error, QString());
        disk = std::make_unique<faults::SmallDisk>(kDiskSize);
        if (!disk->mounted()) GTEST_SKIP() << disk->reason().toStdString();
        home = disk->path() + QStringLiteral("home");
        QProcess cp;
        cp.start(QStringLiteral("cp"), {QStringLiteral("-a"), base->home, home});
        ASSERT_TRUE(cp.waitForFinished(60000) && cp.exitCode() == 0)
            << cp.readAllStandardError().toStdString();
        QDir().mkpath(disk->path() + QStringLiteral("tmp"));
    }

    // `orvik` as the pharmacy runs it, its engine writing its temporary files on the small disk.
    // The engine's lock files stay on the ordinary disk unless `engineOnDisk`: on the small one
    // the engine's start would take the room first and no step would get as far as its own writes.
    faults::OrvikRun orvik(const QStringList& args, const QString& server = QString(),
                           bool engineOnDisk = false)
    {
        faults::RunOptions run;
        run.home = home;
        run.server = server;
        if (engineOnDisk) {
            run.env.remove(QStringLiteral("FIREBIRD_LOCK"));
            run.env.remove(QStringLiteral("FIREBIRD_TMP"));
        } else {
            lockDirs.push_back(std::make_unique<QTemporaryDir>());
            run.env.insert(QStringLiteral("FIREBIRD_LOCK"), lockDirs.back()->path());
            run.env.insert(QStringLiteral("FIREBIRD_TMP"), disk->path() + QStringLiteral("tmp"));
        }
        return faults::runOrvik(run, args);
    }

    QString database() const { return home + QStringLiteral("/Data/DB.gdb"); }

    static QByteArray readAll(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(unreadable)");
    }

    // The price list and the orders as the program reports them: equal text, equal data.
    QString state()
    {
        const faults::OrvikRun info = orvik({QStringLiteral("database-info")});
        const faults::OrvikRun orders = orvik({QStringLiteral("orders")});
        QString lines;
        for (const QString& l : info.out.split(QLatin1Char('\n')))
            if (!l.startsWith(QStringLiteral("Размер"))) lines += l + '\n';  // pages taken stay the file's
        return lines + orders.out + QString::number(info.code) + QString::number(orders.code);
    }

    // Every file below the program folder but the database and the engine's own, with sizes.
    QStringList files() const
    {
        QStringList list;
        QDirIterator it(home, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (path.contains(QLatin1String("/.engine/")) || path == database()) continue;
            list << path.mid(home.size());
        }
        list.sort();
        return list;
    }

    // Room for the database, the files of a receive and the room a receive asks for beside them.
    static constexpr qint64 kDiskSize = 128LL * 1024 * 1024;
    std::unique_ptr<faults::SmallDisk> disk;
    QString home;
    std::vector<std::unique_ptr<QTemporaryDir>> lockDirs;
};

struct Step {
    const char* name;
    std::function<QStringList(const QString& home)> args;
    std::function<QString()> server;  // empty: none
    std::vector<double> fills;        // free space left, as parts of what the step takes
    QStringList targets;              // relative names nothing half-written may stand at
    bool update = false;              // the update check: its success ends at the missing updater
};

TEST_F(DiskFullTest, EveryStepSaysTheDiskIsFullKeepsTheDataAndWorksOnceThereIsRoom)
{
    const auto price = [] { return base->priceServer->address(); };
    const auto update = [] { return base->updateServer->address(); };
    const Step steps[] = {
        // download, reading of the lists and the staging, the merge
        // (an archive that arrived whole stays when its import fails, for a look at it)
        {"receive",
         [](const QString&) { return QStringList{QStringLiteral("receive")}; },
         price,
         {0.02, 0.5, 0.9},
         {}},
        {"export xls",
         [](const QString& h) {
             return QStringList{QStringLiteral("export"), QStringLiteral("xls"),
                                h + QStringLiteral("/Out/price.xls")};
         },
         {},
         {0.5},
         {QStringLiteral("/Out/price.xls")}},
        {"export dbf",
         [](const QString& h) {
             return QStringList{QStringLiteral("export"), QStringLiteral("dbf"),
                                h + QStringLiteral("/Out/price.dbf")};
         },
         {},
         {0.5},
         {QStringLiteral("/Out/price.dbf")}},
        {"export csv",
         [](const QString& h) {
             return QStringList{QStringLiteral("export"), QStringLiteral("csv"),
                                h + QStringLiteral("/Out/price.csv")};
         },
         {},
         {0.5},
         {QStringLiteral("/Out/price.csv")}},
        {"export xlsx",
         [](const QString& h) {
             return QStringList{QStringLiteral("export"), QStringLiteral("xlsx"),
                                h + QStringLiteral("/Out/price.xlsx")};
         },
         {},
         {0.5},
         {QStringLiteral("/Out/price.xlsx")}},
        {"backup",
         [](const QString& h) {
             return QStringList{QStringLiteral("backup"), h + QStringLiteral("/Data/backup.fbk")};
         },
         {},
         {0.5, 0.95},
         {QStringLiteral("/Data/backup.fbk")}},
        {"restore",
         [](const QString&) {
             return QStringList{QStringLiteral("restore"), base->dir.path() + QStringLiteral("/base.fbk")};
         },
         {},
         {0.5},
         {}},
        {"order package",
         [](const QString& h) {
             return QStringList{QStringLiteral("pack"), base->orderId, h + QStringLiteral("/Out/ord.zip")};
         },
         {},
         {0.0},
         {QStringLiteral("/Out/ord.zip")}},
        {"send",
         [](const QString&) {
             return QStringList{QStringLiteral("send"), base->orderId};
         },
         price,
         {0.0},
         {QStringLiteral("/Out/ord.zip")}},
        {"update download",
         [](const QString&) { return QStringList{QStringLiteral("receive")}; },
         update,
         {0.3, 0.9},
         {QStringLiteral("/In/updates.txt"), QStringLiteral("/In/tool.dat")},
         true},
    };
    const QString before = state();
    const QStringList filesBefore = files();
    const QString kept = disk->path() + QStringLiteral("kept.gdb");
    ASSERT_TRUE(QFile::copy(database(), kept));
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        const QStringList args = step.args(home);
        const QString server = step.server ? step.server() : QString();
        // What the step takes: its growth of the disk, run once with room.
        const qint64 freeBefore = disk->freeBytes();
        faults::OrvikRun r = orvik(args, server);
        // A restore leaves less than it took: beside the old file it writes the whole new one.
        const qint64 grown = freeBefore - disk->freeBytes();
        const qint64 need = grown > 0 ? grown : QFileInfo(database()).size();
        ASSERT_NE(r.code, -1) << r;
        for (double part : step.fills) {
            SCOPED_TRACE(testing::Message() << "free " << part << " of " << need << " bytes");
            // From the state before the step.
            QFile::remove(database());
            for (const QString& f : files())
                if (!filesBefore.contains(f)) QFile::remove(home + f);
            ASSERT_TRUE(QFile::copy(kept, database()));
            QFile::setPermissions(database(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            disk->leaveFree(static_cast<qint64>(need * part));
            r = orvik(args, server);
            EXPECT_FALSE(r.crashed) << r;
            EXPECT_EQ(r.code, 1) << r;
            EXPECT_TRUE((r.out + r.err).contains(kDiskFull)) << r;
            QStringList left = files();
            for (const QString& f : filesBefore) left.removeAll(f);
            const QString archive = QStringLiteral("/In/data2.zip");
            if (step.server && !step.update && left.contains(archive)) {
                EXPECT_EQ(readAll(home + archive),
                          readAll(base->priceRoot.path() + QStringLiteral("/ORVIK/DATA/COMMON/data2.zip")))
                    << "not whole";
                left.removeAll(archive);
            }
            for (const QString& target : step.targets)
                EXPECT_FALSE(left.contains(target)) << target.toStdString();
            EXPECT_EQ(left, QStringList()) << "left behind";
            disk->removeFiller();
            EXPECT_EQ(faults::gfixErrors(database()), QString());
            if (!step.update) {
                EXPECT_EQ(state(), before);
            }
            // With room again the same step works.
            r = orvik(args, server);
            if (step.update) {
                // No updater in this folder: the download is done and listed, the start fails.
                EXPECT_TRUE(r.out.contains(QStringLiteral("Невозможно запустить программу обновления"))) << r;
                EXPECT_TRUE(QFile::exists(home + QStringLiteral("/In/updates.txt")));
            } else {
                EXPECT_EQ(r.code, 0) << r;
            }
        }
    }
}

// The engine's own lock and monitoring files on the full disk, as in an installed program folder
// (Data/.engine/): they are mapped into memory, and a page of them with no room behind it killed
// the process (SIGBUS) at its first touch. Every kind of start now ends with the message instead.
TEST_F(DiskFullTest, TheEngineOnAFullDiskEndsWithTheMessageNotACrash)
{
    for (qint64 free : {qint64(64 * 1024), qint64(1024 * 1024), qint64(3 * 1024 * 1024)}) {
        SCOPED_TRACE(testing::Message() << free << " bytes free");
        QDir(home + QStringLiteral("/Data/.engine")).removeRecursively();
        disk->leaveFree(free);
        for (const QStringList& args :
             {QStringList{QStringLiteral("export"), QStringLiteral("csv"),
                          home + QStringLiteral("/Out/p.csv")},
              QStringList{QStringLiteral("pack"), base->orderId, home + QStringLiteral("/Out/ord.zip")}}) {
            const faults::OrvikRun r = orvik(args, QString(), true);
            EXPECT_FALSE(r.crashed) << r;
            EXPECT_EQ(r.code, 1) << r;
            EXPECT_TRUE(r.err.contains(kDiskFull)) << r;
        }
        disk->removeFiller();
    }
    EXPECT_EQ(faults::gfixErrors(database()), QString());
    EXPECT_EQ(
        orvik({QStringLiteral("pack"), base->orderId, home + QStringLiteral("/Out/ord.zip")}, QString(), true)
            .code,
        0);
}

// The window keeps its data module (one connection, one long transaction) from start to end and
// hands it to each receive: a receive that met a full disk must leave that connection fit for the
// next one, run once the space is free, without a restart.
TEST_F(DiskFullTest, TheOpenConnectionReceivesOnceThereIsRoomWithoutARestart)
{
    const QByteArray oldHome = qgetenv("ORVIK_HOME"), oldServer = qgetenv("ORVIK_SERVER");
    qputenv("ORVIK_HOME", QFile::encodeName(home));
    qputenv("ORVIK_SERVER", base->priceServer->address().toUtf8());
    {
        class QuietUpdateWindow : public UpdateWindow {
        public:
            void Pause(int) override {}
        };
        TdmlMain dm;
        ASSERT_FALSE(dm.UpgradeFailed()) << dm.UpgradeMessage().toStdString();
        PrepareReceptionSession(dm, [](const QString&) {});
        QStringList log;
        LineLogUi ui([&log](const QString& line) { log << line; });
        DataModuleReceptionDb db(dm);
        std::unique_ptr<ModemLink> modem = MakeReceptionModem(dm, ui);
        UpdateCheck updates(
            db, ui, [] { return std::make_unique<QuietUpdateWindow>(); }, RenewCaller::CommandLine);
        WaitingExportUi exportUi;
        AutoExport autoExport(dm, exportUi);
        const auto positions = [&dm] {
            fb::Statement count(dm.tranOrvikClient, QStringLiteral("SELECT COUNT(*) FROM TBLINVITEMS"));
            return count.FetchAll().first().first().toInt();
        };
        const int before = positions();
        // The window reads a list row by row, its cursor open in the connection's transaction
        // all through the receive.
        fb::Statement grid(dm.tranOrvikClient, QStringLiteral("SELECT INVITEMID FROM TBLINVITEMS"));
        QVariantList row;
        grid.Open();
        ASSERT_TRUE(grid.Fetch(row));
        const auto receive = [&] {
            ReceiveOperation operation(db, ui, *modem, updates, autoExport, CurrentConnectInfo(),
                                       AuthInfo.get());
            operation.Run();
        };

        disk->leaveFree(12 * 1024 * 1024);  // the download fits, the new list does not
        QString error;
        try {
            receive();
        } catch (const OrvikError& e) {
            error = e.message();
        }
        ui.Flush();
        EXPECT_TRUE((error + log.join(QLatin1Char('\n'))).contains(kDiskFull))
            << (error + log.join(QLatin1Char('\n'))).toStdString();
        EXPECT_EQ(positions(), before);

        disk->removeFiller();
        log.clear();
        try {
            receive();
        } catch (const OrvikError& e) {
            ADD_FAILURE() << "the second receive failed: " << e.message().toStdString() << "\n"
                          << log.join(QLatin1Char('\n')).toStdString();
        }
        ui.Flush();
        EXPECT_GT(positions(), before);
        // The window's list opens again and reads the new one.
        EXPECT_EQ(grid.FetchAll().size(), positions());
    }
    qputenv("ORVIK_HOME", oldHome);
    if (oldServer.isEmpty())
        qunsetenv("ORVIK_SERVER");
    else
        qputenv("ORVIK_SERVER", oldServer);
    EXPECT_EQ(faults::gfixErrors(database()), QString());
}

}  // namespace

// The engine marks a transaction invalid when one of its page writes fails for want of room, and
// keeps the mark through its own retaining rollback: every later commit of the connection would
// be refused. A connection whose reader keeps a cursor open (the window's lists) must still
// commit again after the rollback, and the reader must read again.
TEST(FullDiskTransaction, ARollbackAfterAFailedPageWriteLeavesTheConnectionAbleToCommit)
{
    // Room for a few index pages: the engine takes the place of a page in the file before the
    // page is written, and the write that finds no room fails inside the transaction.
    for (const qint64 freeKb : {64, 128, 256}) {
        SCOPED_TRACE(testing::Message() << freeKb << " KiB free");
        faults::SmallDisk disk(64LL * 1024 * 1024);
        if (!disk.mounted()) GTEST_SKIP() << disk.reason().toStdString();
        fb::ConnectParams params;
        params.databaseName = disk.path() + QStringLiteral("t.gdb");
        params.forcedWrites = true;
        fb::Database db(params);
        db.Create(16384, 1024);
        fb::Transaction tr(db);
        fb::Statement(tr, QStringLiteral("CREATE TABLE T (ID INTEGER NOT NULL, BODY VARCHAR(400))"))
            .Execute();
        fb::Statement(tr, QStringLiteral("CREATE INDEX T_BODY ON T (ID, BODY)")).Execute();
        tr.Commit();
        fb::Statement insert(tr, QStringLiteral("INSERT INTO T (ID, BODY) VALUES (:ID, :BODY)"));
        const auto add = [&insert](int id) {
            insert.SetParam(QStringLiteral("ID"), id);
            insert.SetParam(QStringLiteral("BODY"), QString(300, QLatin1Char('x')) + QString::number(id));
            insert.Execute();
        };
        for (int id = 1; id <= 10; ++id) add(id);
        tr.CommitRetaining();

        fb::Statement reader(tr, QStringLiteral("SELECT ID FROM T"));
        QVariantList row;
        reader.Open();
        ASSERT_TRUE(reader.Fetch(row));

        disk.leaveFree(freeKb * 1024);
        QString error;
        try {
            for (int id = 11; id <= 200000; ++id) add(id);
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
        }
        EXPECT_TRUE(error.contains(QStringLiteral("Недостаточно места на диске"))) << error.toStdString();
        tr.RollbackRetaining();
        disk.removeFiller();

        add(99);
        EXPECT_NO_THROW(tr.CommitRetaining());
        EXPECT_EQ(
            fb::Statement(tr, QStringLiteral("SELECT COUNT(*) FROM T")).FetchAll().first().first().toInt(),
            11);
        EXPECT_EQ(reader.FetchAll().size(), 11);
        tr.Commit();
        db.Close();
    }
}
