/*
 * Checks what the program does when it starts. RunStartChecks is run on a temporary program
 * folder, covering database write access, clearing the exchange folders and the backup file, and
 * creating missing folders. The tests also cover the command-line update switch, the handoff from
 * a second start to the running window, and a clean exit on system signals. UiPrompt::Script
 * captures every message box, so each failure is asserted by its text and count. The last two
 * tests start the built binaries as child processes, each with its own instance key and runtime
 * folder, so they do not meet another run or a user's instance.
 */
#include "ShellTests.h"

#include "NewDatabaseWindow.h"

#include "TestSupport.h"
#include "shell/SingleInstance.h"
#include "shell/Startup.h"
#include "shell/UiPrompt.h"
#include "shell/unMain.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>

using testsupport::TempProgramFolder;

void StartupTest::missingDatabaseEndsWithTheWriteAccessMessage()
{
    TempProgramFolder home;
    UiPrompt::Script script;
    // Without Data/DB.gdb the write probe fails, so the checks stop after exactly one message
    // naming the Data folder.
    QVERIFY(!RunStartChecks());
    QCOMPARE(script.boxes.size(), 1);
    QCOMPARE(script.boxes[0].text,
             QStringLiteral("Запуск программы не возможен, необходимы права на запись в папку:\r\n") +
                 home.path() + QStringLiteral("Data\r\nОбратитесь с системному администратору"));
    QCOMPARE(script.boxes[0].caption, UiPrompt::AppTitle);
    QCOMPARE(script.boxes[0].icon, MsgIcon::None);
}

void StartupTest::lockedDatabaseEndsWithTheWriteAccessMessage()
{
    TempProgramFolder home;
    home.write(QStringLiteral("Data/DB.gdb"), "db");
    // First proves the probe passes on an unlocked file, so the later failure can only come from
    // the lock.
    QVERIFY(ProbeDatabaseWriteAccess(home.file(QStringLiteral("Data/DB.gdb"))));
    // Another program holds the file.
    const int fd = ::open(QFile::encodeName(home.file(QStringLiteral("Data/DB.gdb"))).constData(), O_RDWR);
    QVERIFY(fd >= 0);
    // flock takes an exclusive advisory lock that lasts until the descriptor is closed below, so
    // the checks run against a held file.
    QCOMPARE(::flock(fd, LOCK_EX), 0);
    UiPrompt::Script script;
    QVERIFY(!RunStartChecks());
    QCOMPARE(script.boxes.size(), 1);
    ::close(fd);
    // A read-only file cannot be written either.
    QFile::setPermissions(home.file(QStringLiteral("Data/DB.gdb")), QFile::ReadOwner);
    if (::geteuid() != 0)  // root writes anyway
        QVERIFY(!ProbeDatabaseWriteAccess(home.file(QStringLiteral("Data/DB.gdb"))));
}

void StartupTest::exchangeFoldersAndOldVersionsAreCleared()
{
    TempProgramFolder home;
    home.write(QStringLiteral("Data/DB.gdb"), "db");
    home.write(QStringLiteral("In/data2.zip"), "z");
    home.write(QStringLiteral("In/readonly.txt"), "r");
    // A read-only file is still removed, because deleting a file depends on the folder's
    // permissions, not the file's.
    QFile::setPermissions(home.file(QStringLiteral("In/readonly.txt")), QFile::ReadOwner);
    home.write(QStringLiteral("In/.hidden"), "h");
    home.write(QStringLiteral("In/sub/kept.txt"), "k");
    home.write(QStringLiteral("Out/ord.zip"), "o");
    home.write(QStringLiteral("orvikclient.back"), "b");
    home.write(QStringLiteral("notes.txt"), "n");
    UiPrompt::Script script;
    QVERIFY(RunStartChecks());
    QVERIFY(script.boxes.isEmpty());
    // Only the hidden file and the subfolder remain, so the check removes the ordinary files of In
    // and leaves dot files and subfolders alone.
    QCOMPARE(QDir(home.file(QStringLiteral("In")))
                 .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             (QStringList{".hidden", "sub"}));
    QVERIFY(QFile::exists(home.file(QStringLiteral("In/sub/kept.txt"))));
    QVERIFY(QDir(home.file(QStringLiteral("Out"))).isEmpty());
    // The backup file in the program folder goes, while an unrelated file such as notes.txt stays.
    QVERIFY(!QFile::exists(home.file(QStringLiteral("orvikclient.back"))));
    QVERIFY(QFile::exists(home.file(QStringLiteral("notes.txt"))));
    QVERIFY(QFile::exists(home.file(QStringLiteral("Data/DB.gdb"))));
}

void StartupTest::updateParameter_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("update");
    // Only an exact upper-case UPDATE=YES directly after the program name counts; lower case or a
    // later position does not, while more arguments after it are allowed.
    QTest::newRow("none") << QStringList{"orvikclient"} << false;
    QTest::newRow("first") << QStringList{"orvikclient", "UPDATE=YES"} << true;
    QTest::newRow("lower case") << QStringList{"orvikclient", "update=yes"} << false;
    QTest::newRow("second position") << QStringList{"orvikclient", "x", "UPDATE=YES"} << false;
    QTest::newRow("first of two") << QStringList{"orvikclient", "UPDATE=YES", "x"} << true;
}

void StartupTest::updateParameter()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, update);
    QCOMPARE(IsUpdateStart(arguments), update);
}

void StartupTest::secondStartRaisesTheFirst()
{
    QTemporaryDir runtime;
    // The process id and current time make the key unique, so an earlier or parallel run cannot
    // answer as the listener.
    const QString key =
        QStringLiteral("orvik-test-%1-%2").arg(::getpid()).arg(QDateTime::currentMSecsSinceEpoch());

    // This test process is the running program, its window minimised.
    SingleInstance first(key);
    QVERIFY(first.Listen());
    NewDatabaseWindow f;  // its program folder is the one of both starts
    TfrmMain& window = *f.window;
    const auto folderContents = [&f] {
        QStringList names;
        QDirIterator it(f.home.path(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) names << it.next();
        names.sort();
        return names;
    };
    const QStringList before = folderContents();
    int raised = 0;
    // Counts raise requests, so exactly one is proven to arrive from the second start.
    QObject::connect(&first, &SingleInstance::raiseRequested, &window, [&] {
        ++raised;
        window.RaiseFromAnotherInstance();
    });
    window.showMinimized();
    window.FirstActivationPending = false;  // no order opened, no question asked
    QTRY_VERIFY(window.isMinimized());

    // A second start of the real program ends at once, silently, and the first comes forward.
    QProcess second;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ORVIK_INSTANCE_KEY"), key);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    second.setProcessEnvironment(env);
    // The second process gets no arguments and the same key; it must find the listener, end with
    // code 0 and print nothing.
    second.start(testsupport::binDir() + QStringLiteral("/orvikclient"), {});
    QVERIFY2(second.waitForStarted(), qPrintable(second.errorString()));
    QTRY_COMPARE_WITH_TIMEOUT(second.state(), QProcess::NotRunning, 10000);
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    QCOMPARE(second.readAllStandardOutput(), QByteArray());
    // QTRY waits because the request reaches this process through the event loop after the second
    // process has ended.
    QTRY_COMPARE(raised, 1);
    QVERIFY(!window.isMinimized());
    // Nothing of the second start touched the program folder (no start checks ran).
    QCOMPARE(folderContents(), before);
}

void StartupTest::freshProgramFolderGetsItsFolders()
{
    TempProgramFolder home;
    home.write(QStringLiteral("Data/DB.gdb"), "db");
    QDir(home.file(QStringLiteral("In"))).removeRecursively();
    QDir(home.file(QStringLiteral("Out"))).removeRecursively();
    QVERIFY(!QFileInfo::exists(home.file(QStringLiteral("In"))));
    UiPrompt::Script script;
    QVERIFY(RunStartChecks());
    QVERIFY(script.boxes.isEmpty());
    QVERIFY(QFileInfo(home.file(QStringLiteral("In"))).isDir());
    QVERIFY(QFileInfo(home.file(QStringLiteral("Out"))).isDir());

    // A file where a folder belongs cannot be replaced: the exchange-folder message says so.
    QVERIFY(QDir(home.file(QStringLiteral("Out"))).removeRecursively());
    home.write(QStringLiteral("Out"), "not a folder");
    QVERIFY(RunStartChecks());
    QCOMPARE(script.boxes.size(), 1);
    QVERIFY(script.boxes[0].text.startsWith(QStringLiteral(
        "Невозможно очистить папки обмена файлами (\"In\" и \"Out\")\r\nНевозможно создать папку:")));
}

namespace {

// The process has the database open: the program is past its start checks and its signal
// handlers are in place.
bool holdsFile(qint64 pid, const QString& file)
{
    // Each entry of /proc/<pid>/fd is a link to an open file, so a target equal to the canonical
    // path shows the process holds it; where that folder is missing, the result is false.
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    for (const QFileInfo& fd : fds.entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
        if (fd.symLinkTarget() == file) return true;
    return false;
}

// Runs the command-line tool on the given home and returns its exit code, or -1 if it runs longer
// than 60 seconds or crashes.
int runOrvik(const QString& home, const QStringList& args)
{
    QProcess p;
    p.start(testsupport::binDir() + QStringLiteral("/orvik"),
            QStringList{QStringLiteral("--home"), home} + args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit) return -1;
    return p.exitCode();
}

}  // namespace

void StartupTest::systemSignalClosesCleanly_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM (shutdown)") << int(SIGTERM);
    QTest::newRow("SIGHUP (logout)") << int(SIGHUP);
    QTest::newRow("SIGINT (terminal)") << int(SIGINT);
}

void StartupTest::systemSignalClosesCleanly()
{
    QFETCH(int, signal);
    QTemporaryDir home;
    QTemporaryDir runtime;
    QCOMPARE(runOrvik(home.path(), {QStringLiteral("create-database")}), 0);
    // canonicalFilePath resolves links, so the path can equal the /proc link targets compared in
    // holdsFile.
    const QString database = QFileInfo(home.path() + QStringLiteral("/Data/DB.gdb")).canonicalFilePath();

    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ORVIK_HOME"), home.path());
    env.insert(QStringLiteral("ORVIK_INSTANCE_KEY"),
               QStringLiteral("orvik-signal-%1-%2").arg(::getpid()).arg(QDateTime::currentMSecsSinceEpoch()));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    program.setProcessEnvironment(env);
    program.start(testsupport::binDir() + QStringLiteral("/orvikclient"), {});
    QVERIFY2(program.waitForStarted(), qPrintable(program.errorString()));
    // Polls for up to 20 seconds until the program holds the database open, its start checks
    // behind it.
    QTRY_VERIFY_WITH_TIMEOUT(holdsFile(program.processId(), database), 20000);
    // Let the window come up and ask its first question (no price list yet): the signal then
    // meets an open message box.
    QTest::qWait(1500);
    QCOMPARE(program.state(), QProcess::Running);

    // Sends the row's signal; normal exit with code 0 shows the program handled it and closed
    // rather than being killed by it.
    QCOMPARE(::kill(pid_t(program.processId()), signal), 0);
    QVERIFY(program.waitForFinished(20000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);

    // The database was let go: another process attaches it at once.
    QCOMPARE(runOrvik(home.path(), {QStringLiteral("upgrade")}), 0);
}
