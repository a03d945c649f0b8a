/*
 * Builds a private engine root from the machine's Firebird 3.0 files and the program's packaging
 * configuration, points this process at it, and measures the machine's pace with a timed insert
 * loop into a throwaway database. PackagedEngineRoot runs before UsePackagedEngine, and both
 * before any database is opened.
 */
#include "BenchEngine.h"

#include "database/fb/FbDatabase.h"
#include "database/fb/FbStatement.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <cstdio>
#include <cstdlib>

#include "TestSupport.h"

QString PackagedEngineRoot(const QString& dir)
{
    const QString system = QStringLiteral("/usr/lib/x86_64-linux-gnu/firebird/3.0");
    const QString systemConf = QStringLiteral("/etc/firebird/3.0");
    const QString packaging = testsupport::sourceDir() + QStringLiteral("/packaging/");
    // QFile::copy does not create folders, so the targets' subfolders are made first.
    QDir(dir).mkpath(QStringLiteral("plugins"));
    QDir(dir).mkpath(QStringLiteral("intl"));
    const QList<QPair<QString, QString>> files = {
        {system + QStringLiteral("/plugins/libEngine12.so"), QStringLiteral("plugins/libEngine12.so")},
        {system + QStringLiteral("/plugins/libfbtrace.so"), QStringLiteral("plugins/libfbtrace.so")},
        {system + QStringLiteral("/intl/libfbintl.so"), QStringLiteral("intl/libfbintl.so")},
        {systemConf + QStringLiteral("/fbintl.conf"), QStringLiteral("intl/fbintl.conf")},
        {system + QStringLiteral("/firebird.msg"), QStringLiteral("firebird.msg")},
        {packaging + QStringLiteral("firebird.conf"), QStringLiteral("firebird.conf")},
        {packaging + QStringLiteral("plugins.conf"), QStringLiteral("plugins.conf")},
    };
    for (const auto& [from, to] : files) {
        // QFile::copy also fails when the target already exists, so `dir` is expected to be empty.
        if (!QFile::copy(from, dir + QLatin1Char('/') + to)) {
            std::fprintf(stderr, "cannot copy %s\n", qPrintable(from));
            std::exit(1);
        }
    }
    return dir;
}

void UsePackagedEngine(const QString& root)
{
    qputenv("FIREBIRD", QFile::encodeName(root));
    qputenv("FIREBIRD_BOOT_BUILD", "1");
    qputenv("FIREBIRD_MSG", QFile::encodeName(root));
}

double PlainInsertLoopMs(const QString& file, int lines)
{
    // A database left by an earlier call would make Create fail, so any old file is removed first.
    QFile::remove(file);
    fb::ConnectParams params;
    params.databaseName = file;
    fb::Database db(params);
    db.Create();
    {
        fb::Transaction ddl(db);
        fb::Statement(ddl, QStringLiteral("CREATE TABLE PACELINES (ID INTEGER NOT NULL PRIMARY KEY, "
                                          "TITLE VARCHAR(50))"))
            .Execute();
        ddl.Commit();
    }
    // The clock starts after the table is created and is read before Drop, so only the
    // check-and-insert loop is timed.
    QElapsedTimer timer;
    timer.start();
    {
        fb::Transaction work(db);
        fb::Statement check(work, QStringLiteral("SELECT ID FROM PACELINES WHERE ID = :ID"));
        fb::Statement insert(work, QStringLiteral("INSERT INTO PACELINES (ID, TITLE) VALUES (:ID, :TITLE)"));
        check.Prepare();
        insert.Prepare();
        for (int i = 1; i <= lines; ++i) {
            check.SetParam(QStringLiteral("ID"), i);
            // The table is new and the ids rise, so the check always comes back empty and every
            // line costs one select and one insert.
            if (check.FetchAll().isEmpty()) {
                insert.SetParam(QStringLiteral("ID"), i);
                insert.SetParam(QStringLiteral("TITLE"), QStringLiteral("Наименование строки %1").arg(i));
                insert.Execute();
            }
        }
        work.Commit();
    }
    const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    db.Drop();
    return ms;
}
