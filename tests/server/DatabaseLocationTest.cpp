// Where the program's database is: the connection string, the workstation's settings file and
// what reaches the engine from them.

#include "TestSupport.h"

#include "common/OrvikError.h"
#include "database/DatabaseFile.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QProcess>

namespace {

TEST(DatabaseLocation, ConnectionStrings)
{
    struct Row {
        const char* text;
        bool server;
        const char* host;
        int port;
        const char* path;
        const char* described;
    };
    const Row rows[] = {
        {"/home/apteka/Data/DB.gdb", false, "", 0, "/home/apteka/Data/DB.gdb",
         "файл /home/apteka/Data/DB.gdb"},
        {"/odd:name/DB.gdb", false, "", 0, "/odd:name/DB.gdb", "файл /odd:name/DB.gdb"},
        {"dbhost:/srv/orvik/DB.gdb", true, "dbhost", 0, "/srv/orvik/DB.gdb",
         "сервер dbhost, /srv/orvik/DB.gdb"},
        {"10.0.0.5/3051:/srv/DB.gdb", true, "10.0.0.5", 3051, "/srv/DB.gdb",
         "сервер 10.0.0.5:3051, /srv/DB.gdb"},
        {" apteka-srv.local/65535:orvik ", true, "apteka-srv.local", 65535, "orvik",
         "сервер apteka-srv.local:65535, orvik"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        const DatabaseLocation l = ParseDatabaseLocation(QString::fromUtf8(r.text));
        EXPECT_EQ(l.server, r.server);
        EXPECT_EQ(l.host, QString::fromUtf8(r.host));
        EXPECT_EQ(l.port, r.port);
        EXPECT_EQ(l.path, QString::fromUtf8(r.path));
        EXPECT_EQ(l.describe(), QString::fromUtf8(r.described));
        EXPECT_EQ(ParseDatabaseLocation(l.connectionString()).connectionString(), l.connectionString());
    }
    for (const char* bad : {"", "   ", "host:", ":/path", "host/:/x", "host/0:/x", "host/70000:/x",
                            "ho st:/x", "host/12a:/x", "a;b:/x", "host:/x\n/y"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(ParseDatabaseLocation(QString::fromUtf8(bad)), OrvikError);
    }
}

class DatabaseSettingsFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* name : {"ORVIK_DB", "ORVIK_DB_USER", "ORVIK_DB_PASSWORD"}) {
            saved.append({name, qgetenv(name), qEnvironmentVariableIsSet(name)});
            qunsetenv(name);
        }
    }
    void TearDown() override
    {
        for (const auto& s : saved)
            if (s.wasSet)
                qputenv(s.name, s.value);
            else
                qunsetenv(s.name);
    }
    struct Saved {
        const char* name;
        QByteArray value;
        bool wasSet;
    };
    QList<Saved> saved;
    testsupport::TempProgramFolder home;
};

// Without settings the program works on its own file; a workstation set up for a server
// reaches the server with the stored user and password, and the file is its owner's alone.
TEST_F(DatabaseSettingsFile, PointsTheProgramAtAServer)
{
    fb::ConnectParams embedded = DatabaseConnectParams();
    EXPECT_EQ(embedded.databaseName, home.file(QStringLiteral("Data/DB.gdb")));
    EXPECT_EQ(embedded.userName, QStringLiteral("SYSDBA"));
    EXPECT_FALSE(ProgramDatabaseLocation().server);

    WriteDatabaseSettings({QStringLiteral("dbhost/3051:/srv/orvik/DB.gdb"), QStringLiteral("CLERK"),
                           QStringLiteral("пароль 7=x")});
    EXPECT_EQ(
        QFile::permissions(DatabaseSettingsFileName()),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);
    const fb::ConnectParams server = DatabaseConnectParams();
    EXPECT_EQ(server.databaseName, QStringLiteral("dbhost/3051:/srv/orvik/DB.gdb"));
    EXPECT_EQ(server.userName, QStringLiteral("CLERK"));
    EXPECT_EQ(server.password, QStringLiteral("пароль 7=x"));
    EXPECT_TRUE(ProgramDatabaseLocation().server);

    // The environment still wins (tests, the demo).
    qputenv("ORVIK_DB", QFile::encodeName(home.file(QStringLiteral("other.gdb"))));
    EXPECT_EQ(DatabaseConnectParams().databaseName, home.file(QStringLiteral("other.gdb")));
}

// A server gets no built-in password: without stored credentials the connection is refused
// by the program with its own message, before anything is sent to the server.
TEST_F(DatabaseSettingsFile, ServerWithoutCredentialsIsRefusedPlainly)
{
    WriteDatabaseSettings({QStringLiteral("127.0.0.1/1:/srv/DB.gdb"), QString(), QString()});
    const fb::ConnectParams params = DatabaseConnectParams();
    EXPECT_TRUE(params.password.isEmpty());
    fb::Database database(params);
    try {
        database.Open();
        FAIL() << "opened without credentials";
    } catch (const OrvikError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Не заданы пользователь и пароль сервера базы данных"));
    }
}

TEST_F(DatabaseSettingsFile, MalformedFilesAndValuesAreRefused)
{
    home.write(QStringLiteral("Data/database.conf"), "database=dbhost:/x\nport=3050\n");
    EXPECT_THROW(ReadDatabaseSettings(), OrvikError);
    home.write(QStringLiteral("Data/database.conf"), "database=dbhost/99999:/x\n");
    EXPECT_THROW(DatabaseConnectParams(), OrvikError);
    // A value that would make a second line of the file is never written.
    EXPECT_THROW(WriteDatabaseSettings({QStringLiteral("dbhost:/x"), QStringLiteral("CLERK"),
                                        QStringLiteral("pw\ndatabase=/tmp/evil.gdb")}),
                 OrvikError);
    home.write(QStringLiteral("Data/database.conf"), "# comment\n\ndatabase=dbhost:/x\nuser=U\npassword=P\n");
    EXPECT_EQ(ReadDatabaseSettings()->password, QStringLiteral("P"));
}

// `orvik connect-database` takes the password from its input, never from its arguments (stored
// untried here: no server answers at that name).
TEST_F(DatabaseSettingsFile, ConnectCommandReadsThePasswordFromInput)
{
    QProcess orvik;
    orvik.start(testsupport::binDir() + QStringLiteral("/orvik"),
                {QStringLiteral("--home"), home.path(), QStringLiteral("connect-database"),
                 QStringLiteral("dbhost/3051:/srv/orvik/DB.gdb"), QStringLiteral("CLERK"),
                 QStringLiteral("--no-check")});
    orvik.write("s3cret word\n");
    orvik.closeWriteChannel();
    ASSERT_TRUE(orvik.waitForFinished(30000));
    ASSERT_EQ(orvik.exitCode(), 0) << orvik.readAllStandardError().constData();
    EXPECT_FALSE(orvik.readAll().contains("s3cret"));
    const auto stored = ReadDatabaseSettings();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->user, QStringLiteral("CLERK"));
    EXPECT_EQ(stored->password, QStringLiteral("s3cret word"));

    // No password on input: nothing is stored for a server.
    QProcess missing;
    missing.start(testsupport::binDir() + QStringLiteral("/orvik"),
                  {QStringLiteral("--home"), home.path(), QStringLiteral("connect-database"),
                   QStringLiteral("otherhost:/x"), QStringLiteral("CLERK")});
    missing.closeWriteChannel();
    ASSERT_TRUE(missing.waitForFinished(30000));
    EXPECT_EQ(missing.exitCode(), 2);
    EXPECT_EQ(ReadDatabaseSettings()->database, QStringLiteral("dbhost/3051:/srv/orvik/DB.gdb"));
}

}  // namespace
