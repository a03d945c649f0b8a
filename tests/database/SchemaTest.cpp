/*
 * Checks that a new database reports version 14, holds exactly one settings row and has maker 0.
 * It also checks that the SQL scripts built into the program match, text for text, the files under
 * sql/ in the source tree: create.sql and upgrade scripts 9 to 14.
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

TEST(SqlScripts, BuiltInScriptsAreTheFilesOfTheSourceTree)
{
    // The build does not track the script files; a stale program would carry old scripts.
    auto file = [](const QString& relative) {
        QFile f(testsupport::sourceDir() + QStringLiteral("/sql/") + relative);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << relative.toStdString();
        return QString::fromUtf8(f.readAll());
    };
    EXPECT_EQ(CreateDatabaseScript(), file(QStringLiteral("create.sql")))
        << "touch src/database/SqlScripts.cpp";
    for (int v = 9; v <= 14; ++v)
        EXPECT_EQ(UpgradeScript(v), file(QStringLiteral("upgrade/ver%1.sql").arg(v))) << v;
    // Versions outside 9–14 have no upgrade script and give an empty string.
    EXPECT_TRUE(UpgradeScript(8).isEmpty());
    EXPECT_TRUE(UpgradeScript(15).isEmpty());
}
