/*
 * Checks that a newly made test database stores version 14, has one settings row and has maker 0.
 * Also checks that starting TdmlMain on a version-8 copy upgrades it to 14 without showing any
 * message.
 */
#include "DbFixture.h"

#include "database/datMain.h"

#include <QFile>
#include <QFileInfo>

using namespace dbtest;

TEST_F(DatabaseTest, NewDatabaseHasVersion14AndDefaults)
{
    Db db(file);
    EXPECT_EQ(db.value(QStringLiteral("SELECT VERID FROM TBLVERSIONS")).toInt(), 14);
    EXPECT_EQ(db.value(QStringLiteral("SELECT COUNT(*) FROM TBLSETTINGS")).toLongLong(), 1);
    EXPECT_EQ(db.value(QStringLiteral("SELECT MAKERID FROM TBLMAKERS WHERE MAKERID = 0")).toInt(), 0);
}

TEST(Upgrade, Version8DatabaseUpgradesTo14)
{
    testsupport::TempProgramFolder folder;
    const QString file = folder.file(QStringLiteral("Data/DB.gdb"));
    copyDatabaseAtVersion(file, 8);
    QStringList messages;
    {
        // dm lives in its own block, so it is destroyed before the messages are checked and the
        // file is opened again.
        TdmlMain dm(paramsFor(file), [&](const QString& m) { messages << m; });
        EXPECT_FALSE(dm.UpgradeFailed()) << dm.UpgradeMessage().toStdString();
        EXPECT_EQ(dm.SchemaVersion(), 14);
    }
    EXPECT_TRUE(messages.isEmpty());
    Db db(file);
    EXPECT_EQ(db.value(QStringLiteral("SELECT VERID FROM TBLVERSIONS")).toInt(), 14);
}
