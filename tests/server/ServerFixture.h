#pragma once

#include "FirebirdServerProcess.h"

#include "database/fb/FbDatabase.h"

#include <gtest/gtest.h>
#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantList>
#include <memory>

namespace server_test {

struct CliRun {
    int exitCode = -1;
    QString out, err;
    qint64 elapsedMs = 0;
};

// One workstation: a program folder of its own whose Data/database.conf points at a database
// on the test's server, and the real `orvik` run in it.
class Workstation {
public:
    Workstation(const QString& connection, const QString& user, const QString& password);
    QString home() const { return dir_.path(); }
    QString file(const QString& relative) const { return dir_.filePath(relative); }

    CliRun run(const QStringList& args, int timeoutMs = 300000) const;
    // Started and left running; finish() waits for it.
    std::unique_ptr<QProcess> start(const QStringList& args) const;
    static CliRun finish(QProcess& process, int timeoutMs = 300000);

private:
    QTemporaryDir dir_;
};

// The server of the whole test program and a database on it per test, made by `orvik
// create-database` on the first workstation and filled by importing a price-list archive.
class ServerFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;

    // A price-list archive of `positions` positions; `priceFactor` scales every price (a
    // new price list of the same positions).
    QString writeArchive(const QString& name, int positions, double priceFactor = 1.0);

    fb::ConnectParams params() const;
    // A connection of the test's own to the database, through the server.
    std::unique_ptr<fb::Database> connect() const;
    QList<QVariantList> query(const QString& sql) const;
    // Positions with plenty in stock, so no quantity is cut.
    QList<int> stockedItems(int count) const;

    static std::unique_ptr<testsupport::FirebirdServerProcess> server;
    QString databaseName;
    std::unique_ptr<Workstation> a, b;
    QTemporaryDir work;
};

}  // namespace server_test
