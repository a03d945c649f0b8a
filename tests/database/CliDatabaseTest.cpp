/*
 * Tests the orvik command-line program by running it as a separate process against a temporary
 * program folder. The tests create a database, upgrade one, and read and change the stored
 * settings, checking exit codes, output text and the resulting files. The settings test runs in
 * order: it creates the database, stores an access code, tries refused changes, saves valid ones,
 * and then checks that the printed listing hides secrets.
 */
#include "DbFixture.h"

#include "common/AccessCode.h"

#include <QFileInfo>
#include <QProcess>
#include <utility>

using namespace dbtest;

namespace {

// Exit code plus the whole of stdout and stderr, each decoded as UTF-8.
struct CliRun {
    int code;
    QString out;
    QString err;
};

// --home is passed before the other arguments. A run that takes longer than 120 s is recorded as a
// failure, but its partial result is still returned.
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
    // The file is removed first, because create-database refuses to replace an existing database.
    QFile::remove(file);
    const CliRun first = orvik(folder.path(), {QStringLiteral("create-database")});
    ASSERT_EQ(first.code, 0) << first.err.toStdString();
    // Group and other read/write bits must all be clear; no condition is placed on the owner's
    // bits.
    EXPECT_EQ(QFileInfo(file).permissions() & (QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                               QFileDevice::ReadOther | QFileDevice::WriteOther),
              QFileDevice::Permissions());
    {
        Db db(file);
        // A fresh database is at version 14 and uses the WIN1251 character set.
        EXPECT_EQ(db.value(QStringLiteral("SELECT VERID FROM TBLVERSIONS")).toInt(), 14);
        EXPECT_EQ(
            db.value(QStringLiteral("SELECT RDB$CHARACTER_SET_NAME FROM RDB$DATABASE")).toString().trimmed(),
            QStringLiteral("WIN1251"));
    }
    // The exact bytes are kept so the refused second run can be shown to leave the file untouched.
    const QByteArray before = folder.read(QStringLiteral("Data/DB.gdb"));
    const CliRun again = orvik(folder.path(), {QStringLiteral("create-database")});
    EXPECT_EQ(again.code, 1);
    EXPECT_TRUE(again.err.contains(QStringLiteral("уже существует"))) << again.err.toStdString();
    EXPECT_EQ(folder.read(QStringLiteral("Data/DB.gdb")), before) << "an existing database is never replaced";
}

// A missing file is no failed upgrade: the message says the database could not be opened.
TEST(CliDatabase, UpgradePrintsTheVersionOrWhyTheDatabaseDidNotOpen)
{
    testsupport::TempProgramFolder folder;
    // Starting from a version 8 copy means upgrade has several steps to run before it prints 14.
    copyDatabaseAtVersion(folder.file(QStringLiteral("Data/DB.gdb")), 8);
    const CliRun ok = orvik(folder.path(), {QStringLiteral("upgrade")});
    EXPECT_EQ(ok.code, 0) << ok.err.toStdString();
    EXPECT_EQ(ok.out.trimmed(), QStringLiteral("14"));

    QFile::remove(folder.file(QStringLiteral("Data/DB.gdb")));
    const CliRun missing = orvik(folder.path(), {QStringLiteral("upgrade")});
    EXPECT_EQ(missing.code, 1);
    // A missing file is reported as a failure to open, with the path, a CR LF pair and the reason,
    // rather than as a failed upgrade.
    EXPECT_EQ(missing.err.trimmed(), QStringLiteral("Не удалось открыть базу данных (файл %1):\r\nфайл базы "
                                                    "данных не найден")
                                         .arg(folder.file(QStringLiteral("Data/DB.gdb"))));
    EXPECT_TRUE(missing.out.isEmpty());
}

// The settings from the command line: printed without secrets, changed only through the page's
// checks.
TEST(CliDatabase, SettingsArePrintedWithoutSecretsAndSavedWithThePagesChecks)
{
    testsupport::TempProgramFolder folder;
    QFile::remove(folder.file(QStringLiteral("Data/DB.gdb")));
    ASSERT_EQ(orvik(folder.path(), {QStringLiteral("create-database")}).code, 0);
    // 742 is expected back as HTTPID=0742, zero-padded to four digits.
    const QString code = EncodeAccessCode(742, "secret42");

    const CliRun stored =
        orvik(folder.path(), {QStringLiteral("settings"), QStringLiteral("set-code"), code});
    ASSERT_EQ(stored.code, 0) << stored.err.toStdString();
    EXPECT_EQ(stored.out.trimmed(), QStringLiteral("[HTTPID=0742]"));

    struct Refused {
        const char* name;
        QStringList args;
        const char* message;
    } refused[] = {
        {"a group typed short", {"set-code", QString(code).remove(5, 1)}, "Неправильно введен код"},
        {"named proxy without address", {"set", "network", "2"}, "Неправильно введен порт прокси"},
        {"a port that is not a number", {"set", "proxy-port", "80a"}, "Недопустимое значение"},
    };
    for (const Refused& r : refused) {
        const CliRun run = orvik(folder.path(), QStringList{QStringLiteral("settings")} + r.args);
        EXPECT_EQ(run.code, 1) << r.name;
        EXPECT_TRUE(run.err.contains(QString::fromUtf8(r.message)))
            << r.name << ": " << run.err.toStdString();
    }
    // Address and port are set before network 2, because network 2 alone was refused above for
    // lacking a proxy address.
    for (const auto& [name, value] :
         {std::pair{"proxy-address", "proxy.local"}, std::pair{"proxy-port", "3128"},
          std::pair{"proxy-password", "пароль"}, std::pair{"network", "2"}}) {
        const CliRun set = orvik(folder.path(), {QStringLiteral("settings"), QStringLiteral("set"),
                                                 QString::fromLatin1(name), QString::fromUtf8(value)});
        EXPECT_EQ(set.code, 0) << name << ": " << set.err.toStdString();
    }

    const CliRun shown = orvik(folder.path(), {QStringLiteral("settings")});
    ASSERT_EQ(shown.code, 0) << shown.err.toStdString();
    // Empty lines are dropped so each remaining line can be matched whole as name=value.
    const QStringList lines = shown.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    EXPECT_TRUE(lines.contains(QStringLiteral("access-code=stored [HTTPID=0742]")))
        << shown.out.toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("network=2")));
    EXPECT_TRUE(lines.contains(QStringLiteral("proxy-port=3128")));
    EXPECT_TRUE(lines.contains(QStringLiteral("proxy-password=********")));
    // The first 11 characters cover the code's first three groups; neither they nor the plain
    // password may appear anywhere in the listing.
    EXPECT_FALSE(shown.out.contains(code.left(11)));
    EXPECT_FALSE(shown.out.contains(QStringLiteral("пароль")));
    EXPECT_FALSE(shown.out.contains(QStringLiteral("secret42")));
}
