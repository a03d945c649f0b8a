// The updater `renew` as a real process in a program folder of its own: what it installs, how
// it refuses a hostile list, and that it leaves either the old files or the new ones.
#include "UpdateFixture.h"

#include "common/Cp1251.h"
#include "update/RenewJournal.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QThread>
#include <csignal>
#include <cstring>

using namespace update_test;

namespace {

// A program folder holding a copy of `renew`.
class RenewFolder {
public:
    RenewFolder()
    {
        QFile::copy(testsupport::binDir() + QStringLiteral("/renew"), file(QStringLiteral("renew")));
        QDir().mkpath(file(QStringLiteral("In")));
    }
    QString path() const { return QFileInfo(dir_.path()).canonicalFilePath() + QLatin1Char('/'); }
    QString file(const QString& relative) const { return path() + relative; }
    void write(const QString& relative, const QByteArray& bytes, bool executable = false) const
    {
        writeFile(file(relative), bytes, executable);
    }
    QByteArray read(const QString& relative) const { return readFile(file(relative)); }
    bool exists(const QString& relative) const { return QFileInfo::exists(file(relative)); }
    void list(const QString& lines) const { write(QStringLiteral("In/updates.txt"), ToCp1251(lines)); }
    QString log() const { return QString::fromUtf8(read(QStringLiteral("Data/renew.log"))); }

    // Starts renew as the client does: in the program folder, the list as a relative name.
    void start(QProcess& process, const QStringList& more = {}) const
    {
        process.setWorkingDirectory(path());
        process.start(file(QStringLiteral("renew")), QStringList{QStringLiteral("In/updates.txt")} + more);
        process.waitForStarted(5000);
    }
    int run(const QStringList& more = {}) const
    {
        QProcess process;
        start(process, more);
        if (!process.waitForFinished(30000)) return -1;
        return process.exitCode();
    }
    // Every file left in the folder tree, but renew and its log.
    QStringList leftovers(const QString& suffix) const
    {
        QStringList found;
        QDirIterator it(path(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString f = it.next();
            if (f.endsWith(suffix)) found << f;
        }
        return found;
    }

private:
    QTemporaryDir dir_;
};

bool waitFor(const std::function<bool()>& condition, int ms = 10000)
{
    QDeadlineTimer deadline(ms);
    while (!condition()) {
        if (deadline.hasExpired()) return false;
        QThread::msleep(20);
    }
    return true;
}

}  // namespace

TEST(Renew, InstallsEveryListedPackageOverItsFile)
{
    RenewFolder f;
    f.write(QStringLiteral("orvikclient"), "client v1", true);
    f.write(QStringLiteral("lib.dat"), "lib v1");
    f.write(QStringLiteral("In/orvikclient"), "client v2");
    writeZip(f.file(QStringLiteral("In/lib.dat.zip")),
             {{QStringLiteral("other"), "x"}, {QStringLiteral("LIB.DAT"), "lib v2"}});
    f.write(QStringLiteral("In/readme.txt"), "new help");
    f.list(
        QStringLiteral("\"In\\orvikclient\"=\"orvikclient\"\r\n\"In\\lib.dat.zip\"=\"lib.dat\"\r\n"
                       "\"In\\readme.txt\"=\"Документы\\readme.txt\"\r\n"));

    EXPECT_EQ(f.run(), 0) << f.log().toStdString();
    EXPECT_EQ(f.read(QStringLiteral("orvikclient")), "client v2");
    EXPECT_TRUE(QFileInfo(f.file(QStringLiteral("orvikclient"))).isExecutable());
    EXPECT_EQ(f.read(QStringLiteral("lib.dat")), "lib v2");
    EXPECT_EQ(f.read(QStringLiteral("Документы/readme.txt")), "new help");
    EXPECT_TRUE(QDir(f.file(QStringLiteral("In"))).isEmpty());
    EXPECT_TRUE(f.leftovers(QStringLiteral(".back")).isEmpty());
    EXPECT_TRUE(f.leftovers(QLatin1String(kStagedSuffix)).isEmpty());
    EXPECT_FALSE(f.exists(QLatin1String(kRenewJournalName)));
    EXPECT_TRUE(f.log().contains(QStringLiteral("installed 3 file(s)")));
}

// Nothing a list names may lead outside the program folder; such a list installs nothing.
TEST(Renew, RefusesAListThatLeadsOutsideTheProgramFolder)
{
    const struct {
        const char* name;
        QString line;
    } cases[] = {
        {"parent folder target", QStringLiteral("\"In\\pkg\"=\"..\\outside.txt\"")},
        {"absolute target", QStringLiteral("\"In\\pkg\"=\"/tmp/outside.txt\"")},
        {"package outside In", QStringLiteral("\"In\\..\\..\\pkg\"=\"a.txt\"")},
        {"not the list form", QStringLiteral("In\\pkg=a.txt")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RenewFolder f;
        f.write(QStringLiteral("In/pkg"), "payload");
        f.write(QStringLiteral("a.txt"), "old");
        f.list(QStringLiteral("\"In\\pkg\"=\"a.txt\"\r\n") + c.line + QStringLiteral("\r\n"));
        EXPECT_EQ(f.run(), 1);
        EXPECT_EQ(f.read(QStringLiteral("a.txt")), "old");
        EXPECT_FALSE(QFileInfo::exists(f.path() + QStringLiteral("../outside.txt")));
        EXPECT_FALSE(f.exists(QStringLiteral("In/updates.txt")));
        EXPECT_TRUE(f.log().contains(QStringLiteral("refused"))) << f.log().toStdString();
    }
}

// A folder that is a link to elsewhere does not carry a file out of the program folder.
TEST(Renew, DoesNotWriteThroughALinkedFolder)
{
    RenewFolder f;
    QTemporaryDir elsewhere;
    QFile::link(elsewhere.path(), f.file(QStringLiteral("linked")));
    f.write(QStringLiteral("In/pkg"), "payload");
    f.list(QStringLiteral("\"In\\pkg\"=\"linked\\file.txt\"\r\n"));
    EXPECT_EQ(f.run(), 1);
    EXPECT_FALSE(QFileInfo::exists(elsewhere.path() + QStringLiteral("/file.txt")));
}

TEST(Renew, ADamagedPackageChangesNothing)
{
    RenewFolder f;
    f.write(QStringLiteral("a.txt"), "a v1");
    f.write(QStringLiteral("b.txt"), "b v1");
    f.write(QStringLiteral("In/a.txt"), "a v2");
    writeZip(f.file(QStringLiteral("In/b.zip")), {{QStringLiteral("not-b.txt"), "b v2"}});
    f.list(QStringLiteral("\"In\\a.txt\"=\"a.txt\"\r\n\"In\\b.zip\"=\"b.txt\"\r\n"));
    EXPECT_EQ(f.run(), 1);
    EXPECT_EQ(f.read(QStringLiteral("a.txt")), "a v1");
    EXPECT_EQ(f.read(QStringLiteral("b.txt")), "b v1");
    EXPECT_TRUE(f.leftovers(QLatin1String(kStagedSuffix)).isEmpty());
    EXPECT_TRUE(f.log().contains(QStringLiteral("nothing installed")));
}

// The second file cannot be put in place (a folder stands there): the first is put back.
TEST(Renew, AFailureHalfWayPutsEveryReplacedFileBack)
{
    RenewFolder f;
    f.write(QStringLiteral("a.txt"), "a v1");
    f.write(QStringLiteral("b.txt/inside"), "a folder where a file should be");
    f.write(QStringLiteral("In/a.txt"), "a v2");
    f.write(QStringLiteral("In/b.txt"), "b v2");
    f.list(QStringLiteral("\"In\\a.txt\"=\"a.txt\"\r\n\"In\\b.txt\"=\"b.txt\"\r\n"));
    EXPECT_EQ(f.run(), 1);
    EXPECT_EQ(f.read(QStringLiteral("a.txt")), "a v1");
    EXPECT_TRUE(f.log().contains(QStringLiteral("the old files are back"))) << f.log().toStdString();
    EXPECT_TRUE(f.leftovers(QStringLiteral(".back")).isEmpty());
    EXPECT_FALSE(f.exists(QLatin1String(kRenewJournalName)));
}

// Killed between two files: the next start finds the journal and puts the old files back.
TEST(Renew, AnUpdaterKilledHalfWayIsUndoneAtTheNextStart)
{
    for (const bool byRenew : {false, true}) {
        SCOPED_TRACE(byRenew ? "undone by the next renew" : "undone by the program's start");
        RenewFolder f;
        f.write(QStringLiteral("a.txt"), "a v1");
        f.write(QStringLiteral("In/a.txt"), "a v2");
        f.write(QStringLiteral("In/new.txt"), "new");
        f.write(QStringLiteral("b.txt"), "b v1");
        f.write(QStringLiteral("In/b.txt"), "b v2");
        f.list(QStringLiteral(
            "\"In\\a.txt\"=\"a.txt\"\r\n\"In\\new.txt\"=\"new.txt\"\r\n\"In\\b.txt\"=\"b.txt\"\r\n"));
        QProcess renew;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ORVIK_RENEW_HOLD_AFTER"), QStringLiteral("2"));
        renew.setProcessEnvironment(env);
        f.start(renew);
        ASSERT_TRUE(waitFor([&] { return f.log().contains(QStringLiteral("holding")); }));
        // While it runs, its journal is not touched.
        EXPECT_TRUE(RecoverInterruptedRenewal(f.path()).isEmpty());
        renew.kill();
        renew.waitForFinished(5000);
        EXPECT_EQ(f.read(QStringLiteral("a.txt")), "a v2");  // the mix the kill left
        EXPECT_EQ(f.read(QStringLiteral("b.txt")), "b v1");

        if (byRenew) {
            f.list(QString());
            EXPECT_EQ(f.run(), 0);
        } else {
            EXPECT_FALSE(RecoverInterruptedRenewal(f.path()).isEmpty());
        }
        EXPECT_EQ(f.read(QStringLiteral("a.txt")), "a v1");
        EXPECT_EQ(f.read(QStringLiteral("b.txt")), "b v1");
        EXPECT_FALSE(f.exists(QStringLiteral("new.txt")));
        EXPECT_FALSE(f.exists(QLatin1String(kRenewJournalName)));
        EXPECT_TRUE(f.leftovers(QStringLiteral(".back")).isEmpty());
    }
}

// The mode a file gets: a replaced file keeps its own, a new one gets it from what it is (a
// program, a library or a script runs; anything else is data), less the umask; a zip member's
// mode is not taken, and no file or folder becomes writable by the group or others.
TEST(Renew, FilesGetTheirModesFromWhatTheyAreAndTheUmask)
{
    const QByteArray elf = QByteArray(
                               "\x7f"
                               "ELF\x02\x01\x01",
                               7) +
                           QByteArray(64, '\0');
    struct Case {
        const char* name;
        bool zip;
        QByteArray content;
        int existingMode;  // -1: a new file
        mode_t umask;
        int expected;
    };
    const Case cases[] = {
        {"a new program, plain package", false, elf, -1, 022, 0755},
        {"a new program, zip package", true, elf, -1, 022, 0755},
        {"a new script", false, "#!/bin/sh\necho hi\n", -1, 022, 0755},
        {"a new data file, plain package", false, "help text", -1, 022, 0644},
        {"a new data file, zip package", true, "help text", -1, 022, 0644},
        {"a new program, private umask", false, elf, -1, 077, 0700},
        {"a new data file, private umask", true, "help text", -1, 077, 0600},
        {"a new program, open umask", true, elf, -1, 0, 0755},
        {"a replaced program keeps its mode", false, elf, 0750, 022, 0750},
        {"a replaced file loses others' write bits", true, "help text", 0666, 0, 0644},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RenewFolder f;
        const QString target = QStringLiteral("sub/dir/file.bin");
        if (c.existingMode >= 0) {
            f.write(target, "old");
            ::chmod(QFile::encodeName(f.file(target)).constData(), mode_t(c.existingMode));
        }
        const QString package = c.zip ? QStringLiteral("file.bin.zip") : QStringLiteral("file.bin");
        if (c.zip)
            writeZip(f.file(QStringLiteral("In/") + package), {{QStringLiteral("file.bin"), c.content}},
                     0666);
        else
            f.write(QStringLiteral("In/") + package, c.content);
        f.list(QStringLiteral("\"In\\%1\"=\"sub\\dir\\file.bin\"\r\n").arg(package));

        const mode_t previous = ::umask(c.umask);
        const int code = f.run();
        ::umask(previous);
        ASSERT_EQ(code, 0) << f.log().toStdString();
        EXPECT_EQ(f.read(target), c.content);
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(f.file(target)).constData(), &st), 0);
        EXPECT_EQ(int(st.st_mode & 07777), c.expected) << std::oct << (st.st_mode & 07777);
        for (const QString& folder : {QStringLiteral("sub"), QStringLiteral("sub/dir")}) {
            ASSERT_EQ(::stat(QFile::encodeName(f.file(folder)).constData(), &st), 0);
            if (c.existingMode < 0) {
                EXPECT_EQ(int(st.st_mode & 022), 0) << folder.toStdString();
            }
        }
    }
}

// It waits for the program that started it (its pid, then the single-instance socket) and
// restarts it: with "UPDATE=YES" after a complete installation, without after a failed one.
TEST(Renew, WaitsForTheProgramAndRestartsIt)
{
    const QString key = QStringLiteral("orvik-renew-test-%1").arg(::getpid());
    qputenv("ORVIK_INSTANCE_KEY", key.toUtf8());
    const auto unsetKey = qScopeGuard([] { qunsetenv("ORVIK_INSTANCE_KEY"); });
    for (const bool complete : {true, false}) {
        SCOPED_TRACE(complete ? "complete" : "failed");
        RenewFolder f;
        f.write(QStringLiteral("client"), "#!/bin/sh\necho \"$@\" > started.txt\n", true);
        f.write(QStringLiteral("a.txt"), "a v1");
        if (complete) f.write(QStringLiteral("In/a.txt"), "a v2");
        f.list(QStringLiteral("\"In\\a.txt\"=\"a.txt\"\r\n"));

        QProcess program;
        program.start(QStringLiteral("sleep"), {QStringLiteral("60")});
        ASSERT_TRUE(program.waitForStarted());
        // The program's single-instance socket, still listening.
        const QByteArray socketPath = QFile::encodeName(QDir::tempPath() + QLatin1Char('/') + key);
        ::unlink(socketPath.constData());
        const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, socketPath.constData(), size_t(socketPath.size()));
        ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        ::listen(listener, 4);

        QProcess renew;
        f.start(renew, {QStringLiteral("--wait-pid"), QString::number(program.processId()),
                        QStringLiteral("--restart"), QStringLiteral("client")});
        QThread::msleep(400);
        EXPECT_EQ(f.read(QStringLiteral("a.txt")), "a v1");  // the program still runs
        program.kill();
        program.waitForFinished();
        QThread::msleep(400);
        EXPECT_EQ(renew.state(), QProcess::Running);  // its socket still answers
        ::close(listener);
        ::unlink(socketPath.constData());
        ASSERT_TRUE(renew.waitForFinished(10000));
        EXPECT_EQ(renew.exitCode(), complete ? 0 : 1);
        EXPECT_EQ(f.read(QStringLiteral("a.txt")), complete ? "a v2" : "a v1");
        ASSERT_TRUE(waitFor([&] { return f.exists(QStringLiteral("started.txt")); }));
        EXPECT_EQ(f.read(QStringLiteral("started.txt")), complete ? "UPDATE=YES\n" : "\n");
    }
}

// A program that has ended but was not yet reaped by its parent (a zombie: its parent may be
// reading our output to its end before it reaps it) counts as ended.
TEST(Renew, AnEndedProgramNotYetReapedCountsAsEnded)
{
    RenewFolder f;
    f.write(QStringLiteral("a.txt"), "a v1");
    f.write(QStringLiteral("In/a.txt"), "a v2");
    f.list(QStringLiteral("\"In\\a.txt\"=\"a.txt\"\r\n"));
    qputenv("ORVIK_INSTANCE_KEY", QStringLiteral("orvik-renew-zombie-%1").arg(::getpid()).toUtf8());
    const auto unsetKey = qScopeGuard([] { qunsetenv("ORVIK_INSTANCE_KEY"); });
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ASSERT_GT(child, 0);
    const auto reap = qScopeGuard([child] { ::waitpid(child, nullptr, 0); });
    ASSERT_TRUE(waitFor([child] {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(child));
        return stat.open(QIODevice::ReadOnly) && stat.readAll().contains(") Z ");
    }));
    QDeadlineTimer quick(15000);
    EXPECT_EQ(f.run({QStringLiteral("--wait-pid"), QString::number(child)}), 0) << f.log().toStdString();
    EXPECT_FALSE(quick.hasExpired());
    EXPECT_EQ(f.read(QStringLiteral("a.txt")), "a v2");
}
