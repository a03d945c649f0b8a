/*
 * Runs the test program's one database server and, per test, a fresh database on it that two
 * workstations share. Each Workstation is a temporary program folder whose Data/database.conf
 * names the server database, and it runs the real `orvik` binary there with the database variables
 * removed from its environment. SetUp creates the database through workstation `a` before any test
 * body runs. The helpers `params`, `connect` and `query` reach the same database directly, so a
 * test can check what the program stored.
 */
#include "ServerFixture.h"

#include "CatalogueGenerator.h"
#include "TestSupport.h"
#include "ZipWriter.h"

#include "database/DatabaseFile.h"
#include "database/fb/FbStatement.h"

#include <QDir>
#include <QFile>
#include <cmath>

namespace server_test {

// Shared by every test of every suite using the fixture; it is made once and reset at suite
// teardown.
std::unique_ptr<testsupport::FirebirdServerProcess> ServerFixture::server;

Workstation::Workstation(const QString& connection, const QString& user, const QString& password)
{
    QDir(dir_.path()).mkpath(QStringLiteral("Data"));
    // The settings a workstation keeps: the server, its user and password, owner-only.
    QFile conf(dir_.filePath(QStringLiteral("Data/database.conf")));
    if (conf.open(QIODevice::WriteOnly))
        conf.write(
            QStringLiteral("database=%1\nuser=%2\npassword=%3\n").arg(connection, user, password).toUtf8());
    // Owner-only read and write, as the program expects for a file that holds a password.
    conf.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

std::unique_ptr<QProcess> Workstation::start(const QStringList& args) const
{
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Only the workstation's own settings say where the database is.
    for (const char* name : {"ORVIK_DB", "ORVIK_DB_USER", "ORVIK_DB_PASSWORD", "ORVIK_HOME"})
        env.remove(QLatin1String(name));
    process->setProcessEnvironment(env);
    process->start(testsupport::binDir() + QStringLiteral("/orvik"),
                   QStringList{QStringLiteral("--home"), home()} + args);
    process->waitForStarted(10000);
    return process;
}

CliRun Workstation::finish(QProcess& process, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    // On a timeout the process is killed; it then reports an abnormal exit, so the result's exit
    // code is -1.
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(5000);
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError()), timer.elapsed()};
}

CliRun Workstation::run(const QStringList& args, int timeoutMs) const
{
    QElapsedTimer timer;
    timer.start();
    const std::unique_ptr<QProcess> process = start(args);
    CliRun result = finish(*process, timeoutMs);
    // Replaces finish's time with one that also counts the process start.
    result.elapsedMs = timer.elapsed();
    return result;
}

void ServerFixture::SetUpTestSuite()
{
    // Only created when absent, so a later suite in the same program reuses a running server.
    if (!server) server = std::make_unique<testsupport::FirebirdServerProcess>();
}

void ServerFixture::TearDownTestSuite()
{
    server.reset();
}

void ServerFixture::SetUp()
{
    ASSERT_TRUE(server->running()) << server->startError().constData();
    // Numbers the databases across the whole test program (shop1.gdb, shop2.gdb, …), so no test
    // meets an earlier test's data.
    static int serial = 0;
    databaseName = QStringLiteral("shop%1.gdb").arg(++serial);
    const QString connection = server->connectionString(databaseName);
    a = std::make_unique<Workstation>(connection, server->user(), server->password());
    b = std::make_unique<Workstation>(connection, server->user(), server->password());
    const CliRun created = a->run({QStringLiteral("create-database")});
    ASSERT_EQ(created.exitCode, 0) << qPrintable(created.err);
    // Throw-away databases need no synchronous writes.
    fb::ConnectParams p = params();
    p.forcedWrites = false;
    // The temporary connection is opened with forcedWrites off and dropped at once.
    fb::Database(p).Open();
}

QString ServerFixture::writeArchive(const QString& name, int positions, double priceFactor)
{
    distributor::CatalogueOptions options;
    options.positions = positions;
    distributor::Catalogue catalogue = distributor::buildCatalogue(options);
    // Scaled prices are rounded to cents: 12.34 × 1.1 = 13.574 becomes 13.57.
    for (auto& r : catalogue.records) r.DrugOCostR = std::round(r.DrugOCostR * priceFactor * 100.0) / 100.0;
    const QString path = work.filePath(name);
    distributor::writeZip(path, distributor::data2Members(catalogue, 23));
    return path;
}

fb::ConnectParams ServerFixture::params() const
{
    fb::ConnectParams p;
    p.databaseName = server->connectionString(databaseName);
    p.userName = server->user();
    p.password = server->password();
    return p;
}

std::unique_ptr<fb::Database> ServerFixture::connect() const
{
    auto database = std::make_unique<fb::Database>(params());
    database->Open();
    return database;
}

QList<QVariantList> ServerFixture::query(const QString& sql) const
{
    fb::Database database(params());
    fb::Transaction transaction(database);
    // Each call opens its own connection and commits, so it sees only what other connections have
    // committed.
    QList<QVariantList> rows = fb::Statement(transaction, sql).FetchAll();
    transaction.Commit();
    return rows;
}

QList<int> ServerFixture::stockedItems(int count) const
{
    QList<int> items;
    for (const QVariantList& r :
         query(QStringLiteral(
                   "SELECT FIRST %1 INVITEMID FROM TBLINVITEMS WHERE REMSTOCK >= 50 ORDER BY INVITEMID")
                   .arg(count)))
        items << r.value(0).toInt();
    return items;
}

}  // namespace server_test
