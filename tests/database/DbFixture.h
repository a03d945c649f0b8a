#pragma once

#include "TestSupport.h"
#include "database/DatabaseFile.h"
#include "database/Query.h"
#include "database/ScriptRunner.h"
#include "database/SqlScripts.h"
#include "database/fb/FbDatabase.h"
#include "database/fb/FbStatement.h"

#include <QFileInfo>

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <QVariant>
#include <memory>

namespace dbtest {

// Connection parameters for a database file by absolute path.
inline fb::ConnectParams paramsFor(const QString& file)
{
    fb::ConnectParams p;
    p.databaseName = file;
    p.userName = QStringLiteral("SYSDBA");
    p.password = DefaultDatabasePassword();
    return p;
}

// A database file at schema version 8 brought up to `version` by the program's own
// upgrade scripts (VERID set as the upgrade does).
inline void createAtVersion(const QString& file, int version)
{
    // Test databases are thrown away: no synchronous writes (the copies keep the setting).
    fb::ConnectParams params = paramsFor(file);
    params.forcedWrites = false;
    if (version == kSchemaVersion) {
        CreateDatabase(params);
        return;
    }
    CreateDatabaseFromScript(params, testsupport::Version8FixtureScript());
    fb::Database db(paramsFor(file));
    fb::Transaction tr(db);
    for (int v = 9; v <= version; ++v) {
        ScriptRunner(tr).Run(UpgradeScript(v));
        fb::Statement upd(tr, QStringLiteral("UPDATE TBLVERSIONS SET VERID = :V"));
        upd.SetParam(QStringLiteral("V"), v);
        upd.Execute();
        tr.CommitRetaining();
    }
    tr.Commit();
}

// Creating a database takes a second or two; each version is made once per test run and
// copied for every test that needs it.
inline void copyDatabaseAtVersion(const QString& file, int version)
{
    static QTemporaryDir cache;
    static QMap<int, QString> made;
    if (!made.contains(version)) {
        const QString path = cache.filePath(QStringLiteral("v%1.gdb").arg(version));
        createAtVersion(path, version);
        made[version] = path;
    }
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile::remove(file);
    ASSERT_TRUE(QFile::copy(made[version], file));
    QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// One open connection and transaction on a file, with small helpers for fixtures.
class Db {
public:
    explicit Db(const QString& file) : db(paramsFor(file)), tr(db) {}
    ~Db()
    {
        try {
            db.Close();
        } catch (...) {
        }
    }

    void exec(const QString& sql, const QVariantMap& params = {})
    {
        fb::Statement s(tr, sql);
        for (auto it = params.begin(); it != params.end(); ++it) s.SetParam(it.key(), it.value());
        s.Execute();
    }
    QList<QVariantList> rows(const QString& sql, const QVariantMap& params = {})
    {
        fb::Statement s(tr, sql);
        for (auto it = params.begin(); it != params.end(); ++it) s.SetParam(it.key(), it.value());
        return s.FetchAll();
    }
    QVariant value(const QString& sql, const QVariantMap& params = {})
    {
        const auto r = rows(sql, params);
        return r.isEmpty() || r.first().isEmpty() ? QVariant() : r.first().first();
    }
    void commit() { tr.CommitRetaining(); }

    fb::Database db;
    fb::Transaction tr;
};

// A program folder with a fresh version-14 database in Data/DB.gdb.
class DatabaseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = std::make_unique<testsupport::TempProgramFolder>();
        file = folder->file(QStringLiteral("Data/DB.gdb"));
        copyDatabaseAtVersion(file, kSchemaVersion);
    }
    void TearDown() override { folder.reset(); }

    std::unique_ptr<testsupport::TempProgramFolder> folder;
    QString file;
};

}  // namespace dbtest
