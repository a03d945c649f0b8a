// Synchronous writes stay on for every database file the program makes, restores or upgrades,
// whatever the file came with: the header's own flag is read after each.

#include "FaultRuns.h"
#include "IsqlDatabase.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <QProcess>
#include <QStandardPaths>
#include <functional>

namespace {

using faults::HeaderForcedWrites;

class ForcedWritesTest : public ::testing::Test {
public:  // the table's steps are given the fixture
    faults::OrvikRun orvik(const QStringList& args)
    {
        faults::RunOptions options;
        options.home = home.path();
        return faults::runOrvik(options, args);
    }
    QString database() const { return home.file(QStringLiteral("Data/DB.gdb")); }

    // What an administrator (or another tool) may do to the file: gfix -write async.
    void switchOff(const QString& file)
    {
        QProcess gfix;
        gfix.setProcessChannelMode(QProcess::MergedChannels);
        gfix.start(QStandardPaths::findExecutable(QStringLiteral("gfix")),
                   {QStringLiteral("-write"), QStringLiteral("async"), file});
        ASSERT_TRUE(gfix.waitForFinished(60000));
        ASSERT_EQ(gfix.exitCode(), 0) << gfix.readAll().toStdString();
        ASSERT_EQ(HeaderForcedWrites(file), 0);
    }

    testsupport::TempProgramFolder home;
};

TEST_F(ForcedWritesTest, EveryFileTheProgramMakesRestoresOrUpgradesWritesSynchronously)
{
    struct Case {
        const char* name;
        std::function<void(ForcedWritesTest&)> prepare;  // leaves a file with them off (or none)
        QStringList command;
    };
    const QString backup = home.file(QStringLiteral("async.fbk"));
    const Case cases[] = {
        {"a new database", [](ForcedWritesTest&) {}, {QStringLiteral("create-database")}},
        {"a version-14 file switched off by hand, opened",
         [](ForcedWritesTest& t) {
             ASSERT_EQ(t.orvik({QStringLiteral("create-database")}).code, 0);
             t.switchOff(t.database());
         },
         {QStringLiteral("database-info")}},
        {"a version-8 file without them, upgraded",
         [](ForcedWritesTest& t) {
             testsupport::InstallIsqlDatabase(t.home, testsupport::fielddb::Version8());
             t.switchOff(t.database());
         },
         {QStringLiteral("upgrade")}},
        {"a backup of a file without them, restored",
         [backup](ForcedWritesTest& t) {
             ASSERT_EQ(t.orvik({QStringLiteral("create-database")}).code, 0);
             t.switchOff(t.database());
             const faults::OrvikRun r = t.orvik({QStringLiteral("backup"), backup});
             ASSERT_EQ(r.code, 0) << r;
             t.switchOff(t.database());  // the backup itself switched them on again
         },
         {QStringLiteral("restore"), backup}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(database());
        c.prepare(*this);
        if (HasFatalFailure()) return;
        const faults::OrvikRun r = orvik(c.command);
        ASSERT_EQ(r.code, 0) << r;
        EXPECT_EQ(HeaderForcedWrites(database()), 1);
    }
}

}  // namespace
