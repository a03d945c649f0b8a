#include "DbFixture.h"

#include <QFileInfo>
#include <QProcess>

using namespace dbtest;

namespace {

struct CliRun {
    int code;
    QString out;
    QString err;
};

CliRun orvik(const QString& home, const QStringList& args)
{
    QProcess p;
    p.start(testsupport::binDir() + QStringLiteral("/orvik"),
            QStringList{QStringLiteral("--home"), home} + args);
    EXPECT_TRUE(p.waitForFinished(120000));
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

}  // namespace

TEST(CliDatabase, CreateDatabaseMakesAPrivateVersion14File)
{
    testsupport::TempProgramFolder folder;
    const QString file = folder.file(QStringLiteral("Data/DB.gdb"));
    QFile::remove(file);
    const CliRun first = orvik(folder.path(), {QStringLiteral("create-database")});
    ASSERT_EQ(first.code, 0) << first.err.toStdString();
    EXPECT_EQ(QFileInfo(file).permissions() & (QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                               QFileDevice::ReadOther | QFileDevice::WriteOther),
              QFileDevice::Permissions());
    {
        Db db(file);
        EXPECT_EQ(db.value(QStringLiteral("SELECT VERID FROM TBLVERSIONS")).toInt(), 14);
        EXPECT_EQ(
            db.value(QStringLiteral("SELECT RDB$CHARACTER_SET_NAME FROM RDB$DATABASE")).toString().trimmed(),
            QStringLiteral("WIN1251"));
    }
    const QByteArray before = folder.read(QStringLiteral("Data/DB.gdb"));
    const CliRun again = orvik(folder.path(), {QStringLiteral("create-database")});
    EXPECT_EQ(again.code, 1);
    EXPECT_TRUE(again.err.contains(QStringLiteral("уже существует"))) << again.err.toStdString();
    EXPECT_EQ(folder.read(QStringLiteral("Data/DB.gdb")), before) << "an existing database is never replaced";
}

TEST(CliDatabase, UpgradePrintsTheVersionOrTheUpgradeMessage)
{
    testsupport::TempProgramFolder folder;
    copyDatabaseAtVersion(folder.file(QStringLiteral("Data/DB.gdb")), 8);
    const CliRun ok = orvik(folder.path(), {QStringLiteral("upgrade")});
    EXPECT_EQ(ok.code, 0) << ok.err.toStdString();
    EXPECT_EQ(ok.out.trimmed(), QStringLiteral("14"));

    QFile::remove(folder.file(QStringLiteral("Data/DB.gdb")));
    const CliRun missing = orvik(folder.path(), {QStringLiteral("upgrade")});
    EXPECT_EQ(missing.code, 1);
    EXPECT_TRUE(missing.err.startsWith(
        QStringLiteral("При обновлении структуры базы произошли ошибки, обратитесь к Вашему менеджеру\r\n")))
        << missing.err.toStdString();
    EXPECT_TRUE(missing.out.isEmpty());
}
