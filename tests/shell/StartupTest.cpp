#include "ShellTests.h"

#include "TestSupport.h"
#include "shell/SingleInstance.h"
#include "shell/Startup.h"
#include "shell/UiPrompt.h"
#include "shell/unMain.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using testsupport::TempProgramFolder;

void StartupTest::missingDatabaseEndsWithTheWriteAccessMessage()
{
    TempProgramFolder home;
    UiPrompt::Script script;
    QVERIFY(!RunStartChecks());
    QCOMPARE(script.boxes.size(), 1);
    QCOMPARE(script.boxes[0].text,
             QStringLiteral("Запуск программы не возможен, необходимы права на запись в папку:\r\n") + home.path() +
                 QStringLiteral("Data\r\nОбратитесь с системному администратору"));
    QCOMPARE(script.boxes[0].caption, UiPrompt::AppTitle);
    QCOMPARE(script.boxes[0].icon, MsgIcon::None);
}

void StartupTest::lockedDatabaseEndsWithTheWriteAccessMessage()
{
    TempProgramFolder home;
    home.write(QStringLiteral("Data/DB.gdb"), "db");
    QVERIFY(ProbeDatabaseWriteAccess(home.file(QStringLiteral("Data/DB.gdb"))));
    // Another program holds the file.
    const int fd = ::open(QFile::encodeName(home.file(QStringLiteral("Data/DB.gdb"))).constData(), O_RDWR);
    QVERIFY(fd >= 0);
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
    QFile::setPermissions(home.file(QStringLiteral("In/readonly.txt")), QFile::ReadOwner);
    home.write(QStringLiteral("In/.hidden"), "h");
    home.write(QStringLiteral("In/sub/kept.txt"), "k");
    home.write(QStringLiteral("Out/ord.zip"), "o");
    home.write(QStringLiteral("orvikclient.back"), "b");
    home.write(QStringLiteral("notes.txt"), "n");
    UiPrompt::Script script;
    QVERIFY(RunStartChecks());
    QVERIFY(script.boxes.isEmpty());
    QCOMPARE(QDir(home.file(QStringLiteral("In"))).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             (QStringList{".hidden", "sub"}));
    QVERIFY(QFile::exists(home.file(QStringLiteral("In/sub/kept.txt"))));
    QVERIFY(QDir(home.file(QStringLiteral("Out"))).isEmpty());
    QVERIFY(!QFile::exists(home.file(QStringLiteral("orvikclient.back"))));
    QVERIFY(QFile::exists(home.file(QStringLiteral("notes.txt"))));
    QVERIFY(QFile::exists(home.file(QStringLiteral("Data/DB.gdb"))));
}

void StartupTest::updateParameter_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("update");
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
    TempProgramFolder home;
    QTemporaryDir runtime;
    const QString key = QStringLiteral("orvik-test-%1-%2").arg(::getpid()).arg(QDateTime::currentMSecsSinceEpoch());

    // This test process is the running program, its window minimised.
    SingleInstance first(key);
    QVERIFY(first.Listen());
    TfrmMain window;
    int raised = 0;
    QObject::connect(&first, &SingleInstance::raiseRequested, &window, [&] {
        ++raised;
        window.RaiseFromAnotherInstance();
    });
    window.showMinimized();
    QTRY_VERIFY(window.isMinimized());

    // A second start of the real program ends at once, silently, and the first comes forward.
    QProcess second;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ORVIK_INSTANCE_KEY"), key);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
    second.setProcessEnvironment(env);
    second.start(testsupport::binDir() + QStringLiteral("/orvikclient"), {});
    QVERIFY2(second.waitForStarted(), qPrintable(second.errorString()));
    QTRY_COMPARE_WITH_TIMEOUT(second.state(), QProcess::NotRunning, 10000);
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    QCOMPARE(second.readAllStandardOutput(), QByteArray());
    QTRY_COMPARE(raised, 1);
    QVERIFY(!window.isMinimized());
    // Nothing of the second start touched the program folder (no start checks ran).
    QVERIFY(QDir(home.file(QStringLiteral("Data"))).isEmpty());
}
