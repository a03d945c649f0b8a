// A workstation whose database does not open: a server that refuses the user or password, a
// server that does not answer, a database that is not there. The program says which database
// could not be opened and why, in the window's data module and in `orvik`, and never calls it a
// failed upgrade; `orvik connect-database` tries a connection before it stores it.

#include "ServerFixture.h"

#include "TestSupport.h"

#include "database/DatabaseFile.h"
#include "database/datMain.h"

#include <QFile>
#include <QTcpServer>

namespace server_test {
namespace {

const QString kUpgradeLead = QStringLiteral("При обновлении структуры базы произошли ошибки");

// A port on 127.0.0.1 where nothing listens (taken free, then let go).
int silentPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const int port = probe.serverPort();
    probe.close();
    return port;
}

class ConnectionFailure : public ServerFixture {
protected:
    struct Case {
        const char* name;
        QString database;
        QString password;
        QString expected;  // the whole message
    };

    QList<Case> cases()
    {
        const int port = silentPort();
        const QString where = QStringLiteral("сервер 127.0.0.1:%1, %2").arg(server->port());
        return {
            {"wrong password", server->connectionString(databaseName), QStringLiteral("not-the-password"),
             QStringLiteral("Не удалось открыть базу данных (%1):\r\nсервер базы данных не принял имя "
                            "пользователя или пароль")
                 .arg(where.arg(server->databaseFolder() + databaseName))},
            {"stopped server", QStringLiteral("127.0.0.1/%1:/srv/orvik/DB.gdb").arg(port), server->password(),
             QStringLiteral(
                 "Не удалось открыть базу данных (сервер 127.0.0.1:%1, /srv/orvik/DB.gdb):\r\nсервер "
                 "базы данных не отвечает (он не запущен или недоступен по сети)")
                 .arg(port)},
            {"missing database", server->connectionString(QStringLiteral("absent.gdb")), server->password(),
             QStringLiteral("Не удалось открыть базу данных (%1):\r\nфайл базы данных не найден")
                 .arg(where.arg(server->databaseFolder() + QStringLiteral("absent.gdb")))},
        };
    }
};

// The window's data module and every `orvik` command that opens the database as the program
// does: the message names the database and the reason, and nothing about the structure.
TEST_F(ConnectionFailure, SaysWhichDatabaseDidNotOpenAndWhy)
{
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        fb::ConnectParams p = params();
        p.databaseName = c.database;
        p.password = c.password;
        QStringList shown;
        TdmlMain dm(p, [&shown](const QString& message) { shown << message; });
        EXPECT_TRUE(dm.ConnectionFailed());
        EXPECT_TRUE(dm.UpgradeFailed());
        EXPECT_EQ(shown.join(QLatin1Char('|')).toStdString(), c.expected.toStdString());
        EXPECT_FALSE(c.expected.contains(c.password));

        Workstation w(c.database, server->user(), c.password);
        for (const QStringList& args :
             {QStringList{QStringLiteral("orders")}, QStringList{QStringLiteral("upgrade")},
              QStringList{QStringLiteral("database-info")}}) {
            SCOPED_TRACE(qPrintable(args.join(QLatin1Char(' '))));
            const CliRun run = w.run(args, 60000);
            EXPECT_EQ(run.exitCode, 1);
            EXPECT_EQ(run.err.trimmed().toStdString(), c.expected.toStdString());
            EXPECT_FALSE(run.err.contains(kUpgradeLead));
            EXPECT_TRUE(run.out.isEmpty()) << qPrintable(run.out);
        }
    }
}

// `orvik connect-database` stores only a connection it could open; --no-check stores it untried
// (a workstation prepared before its server is up). The password comes from the input line.
TEST_F(ConnectionFailure, ConnectDatabaseTriesBeforeItStores)
{
    const auto connectCommand = [](const Workstation& w, const QStringList& args, const QString& password) {
        QProcess orvik;
        orvik.start(
            testsupport::binDir() + QStringLiteral("/orvik"),
            QStringList{QStringLiteral("--home"), w.home(), QStringLiteral("connect-database")} + args);
        orvik.write(password.toUtf8() + '\n');
        orvik.closeWriteChannel();
        EXPECT_TRUE(orvik.waitForFinished(60000));
        return CliRun{orvik.exitCode(), QString::fromUtf8(orvik.readAllStandardOutput()),
                      QString::fromUtf8(orvik.readAllStandardError())};
    };
    const QString refusedLine =
        QStringLiteral("Подключение не сохранено (--no-check: сохранить без проверки)");
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        Workstation w{QString(), QString(), QString()};
        const QString conf = w.file(QStringLiteral("Data/database.conf"));
        QFile::remove(conf);

        const CliRun refused = connectCommand(w, {c.database, server->user()}, c.password);
        EXPECT_EQ(refused.exitCode, 1);
        EXPECT_EQ(refused.err.trimmed().toStdString(),
                  (c.expected + QLatin1Char('\n') + refusedLine).toStdString());
        EXPECT_FALSE(QFile::exists(conf));

        const CliRun untried =
            connectCommand(w, {c.database, server->user(), QStringLiteral("--no-check")}, c.password);
        EXPECT_EQ(untried.exitCode, 0) << qPrintable(untried.err);
        EXPECT_EQ(untried.out.trimmed(), conf);
        QFile stored(conf);
        ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
        EXPECT_TRUE(stored.readAll().contains(("database=" + c.database + '\n').toUtf8()));
    }

    // The right password: tried and stored; the workstation then works on the server's database.
    Workstation w{QString(), QString(), QString()};
    QFile::remove(w.file(QStringLiteral("Data/database.conf")));
    const QString database = server->connectionString(databaseName);
    const CliRun stored = connectCommand(w, {database, server->user()}, server->password());
    ASSERT_EQ(stored.exitCode, 0) << qPrintable(stored.err);
    const CliRun info = w.run({QStringLiteral("upgrade")});
    EXPECT_EQ(info.exitCode, 0) << qPrintable(info.err);
    EXPECT_EQ(info.out.trimmed(), QStringLiteral("14"));

    // Back to the folder's own file: tried as well, refused while there is none.
    const CliRun ownMissing = connectCommand(w, {QStringLiteral("-")}, QString());
    EXPECT_EQ(ownMissing.exitCode, 1);
    EXPECT_TRUE(ownMissing.err.contains(QStringLiteral("файл базы данных не найден")))
        << qPrintable(ownMissing.err);
    QFile kept(w.file(QStringLiteral("Data/database.conf")));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_TRUE(kept.readAll().startsWith(("database=" + database + '\n').toUtf8()));
}

}  // namespace
}  // namespace server_test
