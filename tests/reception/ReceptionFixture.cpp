/*
 * Gives each reception test its own database: the first call to templateDatabase creates one
 * database for the whole run, and SetUp copies it to Data/DB.gdb in the program folder before
 * opening the TdmlMain data module and the reception database wrapper on that copy. The SQL
 * helpers run on the data module's tranOrvikClient transaction. exec commits retaining, so the
 * work stays visible after reopen. The zip helpers write into the folder's In/ subfolder, where
 * the loaders read their archives.
 */
#include "ReceptionFixture.h"

#include "common/Cp1251.h"
#include "database/DatabaseFile.h"
#include "database/fb/FbStatement.h"

#include "ZipWriter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace reception_test {

namespace {

// One freshly created database per test run; each test gets its own copy.
const QString& templateDatabase()
{
    static QTemporaryDir dir;
    static QString path;
    // The static path stays empty until the first call, so the database is created only once per
    // run. The static QTemporaryDir keeps the file until the program ends.
    if (path.isEmpty()) {
        fb::ConnectParams params = DatabaseConnectParams();
        params.databaseName = dir.path() + QStringLiteral("/template.gdb");
        params.forcedWrites = false;  // thrown away after the run; the copies keep the setting
        CreateDatabase(params);
        path = params.databaseName;
    }
    return path;
}

}  // namespace

QByteArray cp1251(const QString& text)
{
    return ToCp1251(text);
}

void DatabaseFixture::SetUp()
{
    const QString target = home.file(QStringLiteral("Data/DB.gdb"));
    ASSERT_TRUE(QFile::copy(templateDatabase(), target));
    // Leaves the copy readable and writable by its owner alone before the data module opens it.
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
    dm = std::make_unique<TdmlMain>();
    // The data module is checked for a failed upgrade before the wrapper is built on it, and the
    // upgrade message goes into the failure output.
    ASSERT_FALSE(dm->UpgradeFailed()) << qPrintable(dm->UpgradeMessage());
    db = std::make_unique<DataModuleReceptionDb>(*dm);
}

void DatabaseFixture::TearDown()
{
    // The wrapper is released first because it was built on a reference to the data module.
    db.reset();
    dm.reset();
}

void DatabaseFixture::closeDatabase()
{
    db.reset();
    dm.reset();
}

void DatabaseFixture::reopen()
{
    closeDatabase();
    // Same order as SetUp: the wrapper needs the data module to exist first.
    dm = std::make_unique<TdmlMain>();
    db = std::make_unique<DataModuleReceptionDb>(*dm);
}

QList<QVariantList> DatabaseFixture::rows(const QString& sql)
{
    fb::Statement statement(dm->tranOrvikClient, sql);
    return statement.FetchAll();
}

QVariant DatabaseFixture::scalar(const QString& sql)
{
    const QList<QVariantList> result = rows(sql);
    // An empty result, or a first row with no columns, gives a null QVariant. A COUNT(*) query
    // gives one row with one value, and that value is returned.
    return result.isEmpty() || result.first().isEmpty() ? QVariant() : result.first().first();
}

void DatabaseFixture::exec(const QString& sql)
{
    fb::Statement statement(dm->tranOrvikClient, sql);
    statement.Execute();
    // Commits while keeping the transaction open, so the data module's later statements go on
    // using the same transaction.
    dm->tranOrvikClient.CommitRetaining();
}

QString DatabaseFixture::archivePath(const QString& name) const
{
    return home.file(QStringLiteral("In/") + name);
}

QString DatabaseFixture::writeArchive(const std::vector<std::pair<QString, QByteArray>>& members,
                                      const QString& name)
{
    std::vector<distributor::ZipMember> zipMembers;
    for (const auto& [memberName, bytes] : members) zipMembers.push_back({memberName, bytes});
    const QString path = archivePath(name);
    distributor::writeZip(path, zipMembers);
    return path;
}

}  // namespace reception_test
