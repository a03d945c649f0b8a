// The administrator's commands of `orvik`: database-info, backup and restore, on the embedded
// file of a program folder and on a database of the test's own server.

#include "ServerFixture.h"

#include "database/DatabaseFile.h"
#include "database/fb/FbStatement.h"

#include <QDir>
#include <QFileInfo>
#include <functional>

namespace server_test {
namespace {

// A program folder working on its own embedded file.
class EmbeddedWorkstation : public Workstation {
public:
    EmbeddedWorkstation() : Workstation(QString(), QString(), QString())
    {
        QFile::remove(file(QStringLiteral("Data/database.conf")));
    }
};

QString infoValue(const QString& output, const QString& label)
{
    for (const QString& line : output.split(QLatin1Char('\n')))
        if (line.startsWith(label + QStringLiteral(": "))) return line.mid(label.size() + 2);
    return {};
}

class AdminCommands : public ServerFixture {
protected:
    // The round trip on one workstation: a price list and an order, a backup, a change made
    // after it, a restore that brings back the state of the backup.
    // `firstStocked` gives a position with stock, read by whatever reaches the database.
    // `restoreRemains`: where a failed restore would have left a half-made database.
    void roundTrip(const Workstation& w, const QString& expectedLocation,
                   const std::function<int()>& firstStocked, const QString& restoreRemains)
    {
        ASSERT_EQ(w.run({QStringLiteral("import-archive"), writeArchive(QStringLiteral("price.zip"), 400)})
                      .exitCode,
                  0);
        const CliRun opened = w.run({QStringLiteral("order"), QStringLiteral("open"), QStringLiteral("-1")});
        ASSERT_EQ(opened.exitCode, 0) << qPrintable(opened.err);
        const QString order = opened.out.trimmed();

        const CliRun info = w.run({QStringLiteral("database-info")});
        ASSERT_EQ(info.exitCode, 0) << qPrintable(info.err);
        EXPECT_EQ(infoValue(info.out, QStringLiteral("База данных")), expectedLocation);
        EXPECT_EQ(infoValue(info.out, QStringLiteral("Версия базы")), QStringLiteral("14"));
        EXPECT_TRUE(infoValue(info.out, QStringLiteral("Версия Firebird")).startsWith(QStringLiteral("3.0")));
        EXPECT_GT(infoValue(info.out, QStringLiteral("Размер")).section(QLatin1Char(' '), 0, 0).toLongLong(),
                  100000);
        const QString positions = infoValue(info.out, QStringLiteral("Позиций прайс-листа"));
        EXPECT_GT(positions.toInt(), 300);
        EXPECT_EQ(infoValue(info.out, QStringLiteral("Заказов")), QStringLiteral("1"));
        // A new database: pages of 16 KiB, 1,024 of them cached, as its header asks of any engine.
        EXPECT_EQ(infoValue(info.out, QStringLiteral("Размер страницы")), QStringLiteral("16384 байт"));
        EXPECT_EQ(infoValue(info.out, QStringLiteral("Кэш страниц")), QStringLiteral("1024"));

        const QString backup = work.filePath(QStringLiteral("saved.fbk"));
        const CliRun saved = w.run({QStringLiteral("backup"), backup});
        ASSERT_EQ(saved.exitCode, 0) << qPrintable(saved.err);
        EXPECT_GT(QFileInfo(backup).size(), 10000);
        EXPECT_FALSE(
            QFileInfo(backup).permissions().testAnyFlags(QFileDevice::ReadOther | QFileDevice::ReadGroup));

        const QString item = QString::number(firstStocked());
        const CliRun typed =
            w.run({QStringLiteral("order"), QStringLiteral("set"), order, item, QStringLiteral("3")});
        ASSERT_EQ(typed.exitCode, 0) << qPrintable(typed.err);
        const auto total = [&w] {
            return w.run({QStringLiteral("orders")}).out.section(QLatin1Char('\t'), 4, 4);
        };
        ASSERT_NE(total(), QStringLiteral("0.00"));
        const QString changed = total();

        // Files that are no whole backup: each refused by name within moments (gbak is asked
        // for another volume at the end of a cut file and must not wait for an answer), the
        // database untouched. `orvik`'s own input stays open, as a terminal's would.
        QFile whole(backup);
        ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
        const QByteArray bytes = whole.readAll();
        QByteArray noise(50000, Qt::Uninitialized);
        quint32 seed = 12345;
        for (char& c : noise) c = char((seed = seed * 1103515245u + 12345u) >> 24);
        const struct {
            const char* name;
            QByteArray content;
        } damaged[] = {
            {"cut.fbk", bytes.left(bytes.size() / 2)},
            {"empty.fbk", QByteArray()},
            {"noise.fbk", noise},
        };
        for (const auto& d : damaged) {
            SCOPED_TRACE(d.name);
            const QString path = work.filePath(QString::fromLatin1(d.name));
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(d.content);
            f.close();
            const CliRun bad = w.run({QStringLiteral("restore"), path}, 60000);
            EXPECT_EQ(bad.exitCode, 1) << "ran " << bad.elapsedMs << " ms";
            EXPECT_TRUE(bad.err.startsWith(
                QStringLiteral("Файл %1 не является целой резервной копией базы данных").arg(path)))
                << qPrintable(bad.err);
            EXPECT_FALSE(bad.err.contains(QStringLiteral("Press return"))) << qPrintable(bad.err);
            EXPECT_EQ(total(), changed);
            EXPECT_FALSE(QFileInfo::exists(restoreRemains)) << qPrintable(restoreRemains);
        }

        const CliRun restored = w.run({QStringLiteral("restore"), backup});
        ASSERT_EQ(restored.exitCode, 0) << qPrintable(restored.err);
        const CliRun after = w.run({QStringLiteral("database-info")});
        EXPECT_EQ(infoValue(after.out, QStringLiteral("Заказов")), QStringLiteral("1"));
        EXPECT_EQ(infoValue(after.out, QStringLiteral("Позиций прайс-листа")), positions);
        EXPECT_EQ(infoValue(after.out, QStringLiteral("Размер страницы")), QStringLiteral("16384 байт"));
        EXPECT_EQ(infoValue(after.out, QStringLiteral("Кэш страниц")), QStringLiteral("1024"));
        const CliRun orders = w.run({QStringLiteral("orders")});
        EXPECT_TRUE(orders.out.startsWith(order + QLatin1Char('\t'))) << qPrintable(orders.out);
        EXPECT_EQ(total(), QStringLiteral("0.00"));
        // The restored database is the program's as before: it opens and takes writes.
        EXPECT_EQ(w.run({QStringLiteral("upgrade")}).out.trimmed(), QStringLiteral("14"));
    }
};

TEST_F(AdminCommands, BackupAndRestoreOnTheServer)
{
    roundTrip(
        *a,
        QStringLiteral("сервер 127.0.0.1:%1, %2%3")
            .arg(server->port())
            .arg(server->databaseFolder(), databaseName),
        [this] {
            return query(QStringLiteral("SELECT MIN(INVITEMID) FROM TBLINVITEMS WHERE REMSTOCK >= 10"))
                .value(0)
                .value(0)
                .toInt();
        },
        server->databaseFolder() + databaseName + QStringLiteral(".restore"));
}

TEST_F(AdminCommands, BackupAndRestoreOfTheEmbeddedFile)
{
    EmbeddedWorkstation w;
    ASSERT_EQ(w.run({QStringLiteral("create-database")}).exitCode, 0);
    const QString file = QDir(w.home()).filePath(QStringLiteral("Data/DB.gdb"));
    // Read while no `orvik` runs: the file is the test's alone for that moment.
    roundTrip(
        w, QStringLiteral("файл ") + file,
        [&file] {
            fb::ConnectParams p;
            p.databaseName = file;
            p.userName = QStringLiteral("SYSDBA");
            p.password = DefaultDatabasePassword();
            fb::Database database(p);
            fb::Transaction t(database);
            return fb::Statement(
                       t, QStringLiteral("SELECT MIN(INVITEMID) FROM TBLINVITEMS WHERE REMSTOCK >= 10"))
                .FetchAll()
                .value(0)
                .value(0)
                .toInt();
        },
        file + QStringLiteral(".restore"));
    EXPECT_FALSE(QFileInfo(w.file(QStringLiteral("Data/DB.gdb")))
                     .permissions()
                     .testAnyFlags(QFileDevice::ReadOther | QFileDevice::ReadGroup));
    EXPECT_FALSE(QFileInfo::exists(w.file(QStringLiteral("Data/DB.gdb.restore"))));
}

}  // namespace
}  // namespace server_test
