// renew: installs the program files the client downloaded. Started by the client (or by
// `orvik`) from the program folder as
//     renew In/updates.txt [--wait-pid PID] [--restart PROGRAM]
// it waits until the program that started it has ended, installs every package of the list
// over the file named beside it, all or nothing, removes the packages and the list, writes
// what it did to Data/renew.log and, with --restart, starts PROGRAM again ("UPDATE=YES" after a
// complete installation). It never touches a file outside its own folder.

#include "RenewInstall.h"

#include "common/ProgramVersion.h"
#include "update/ProgramFileNames.h"
#include "update/RenewJournal.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

namespace {

constexpr int kWaitLimitSeconds = 600;

class RenewLogFile {
public:
    explicit RenewLogFile(const QString& path) : file_(path)
    {
        file_.open(QIODevice::Append | QIODevice::Text);
    }
    void operator()(const QString& line)
    {
        const QString stamped =
            QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss  ")) + line +
            QLatin1Char('\n');
        file_.write(stamped.toUtf8());
        file_.flush();
    }

private:
    QFile file_;
};

// The state letter of /proc/PID/stat (after the parenthesised name, which may hold anything).
char processState(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return 0;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close >= 0 && close + 2 < line.size() ? line.at(close + 2) : 0;
}

// A program that has ended but was not yet reaped by its parent (a zombie, or one being torn
// down) has ended: its parent may be waiting for our output to end before it reaps it.
bool processAlive(qint64 pid)
{
    if (pid <= 0 || (::kill(pid_t(pid), 0) != 0 && errno != EPERM)) return false;
    const char state = processState(pid);
    return state != 'Z' && state != 'X';
}

// The client's single-instance socket: a program that still answers on it has not ended.
bool instanceListening()
{
    QString key = qEnvironmentVariable("ORVIK_INSTANCE_KEY");
    if (key.isEmpty()) {
        QString user = qEnvironmentVariable("USER");
        if (user.isEmpty()) user = QString::number(::getuid());
        key = QStringLiteral("KEYTARVEL2004-") + user;
    }
    const QByteArray path = QFile::encodeName(QDir::tempPath() + QLatin1Char('/') + key);
    sockaddr_un address{};
    if (size_t(path.size()) >= sizeof(address.sun_path)) return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    ::close(fd);
    return connected;
}

bool waitForProgramEnd(qint64 pid)
{
    for (int tenths = 0; tenths < kWaitLimitSeconds * 10; ++tenths) {
        if (!processAlive(pid) && !instanceListening()) return true;
        QThread::msleep(100);
    }
    return false;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (QCoreApplication::arguments().mid(1) == QStringList{QStringLiteral("--version")}) {
        std::fputs(qPrintable(ProgramVersionText() + QLatin1Char('\n')), stdout);
        return 0;
    }
    const QString folder =
        QFileInfo(QCoreApplication::applicationDirPath()).canonicalFilePath() + QLatin1Char('/');
    // The log is the folder's data, not one of its program files (which an update compares).
    QDir().mkpath(folder + QStringLiteral("Data"));
    RenewLogFile logFile(folder + QStringLiteral("Data/renew.log"));
    const RenewLog log = [&logFile](const QString& line) { logFile(line); };

    QString listArgument;
    qint64 waitPid = 0;
    QString restart;
    const QStringList args = QCoreApplication::arguments().mid(1);
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--wait-pid") && i + 1 < args.size())
            waitPid = args[++i].toLongLong();
        else if (args[i] == QLatin1String("--restart") && i + 1 < args.size())
            restart = args[++i];
        else if (listArgument.isEmpty())
            listArgument = args[i];
    }
    log(QStringLiteral("renew %1 started: %2").arg(ProgramVersionText(), args.join(QLatin1Char(' '))));
    if (listArgument.isEmpty()) {
        log(QStringLiteral("usage: renew In/updates.txt [--wait-pid PID] [--restart PROGRAM]"));
        return 2;
    }
    if (!restart.isEmpty() && !IsSafeFileName(restart)) {
        log(QStringLiteral("refused: %1 is not a program of this folder").arg(restart));
        restart.clear();
    }

    if (!waitForProgramEnd(waitPid)) {
        log(QStringLiteral("the program did not end: nothing installed"));
        return 1;
    }
    for (const QString& line : RecoverInterruptedRenewal(folder)) log(line);

    // The list lives in In/ of this folder, whatever the current folder is.
    const QString listFile = QFileInfo(QDir::current(), listArgument).absoluteFilePath();
    const QString inFolder = folder + QStringLiteral("In/");
    bool installed = false;
    std::vector<ListedPackage> packages;
    if (QFileInfo(listFile).absolutePath() + QLatin1Char('/') != inFolder &&
        QFileInfo(QFileInfo(listFile).absolutePath()).canonicalFilePath() + QLatin1Char('/') != inFolder) {
        log(QStringLiteral("refused: the list %1 is not in %2").arg(listFile, inFolder));
    } else if (!QFileInfo::exists(listFile)) {
        log(QStringLiteral("no list of updates: nothing to install"));
        installed = true;
    } else if (ReadUpdateList(listFile, packages, log)) {
        installed = InstallPackages(folder, packages, log);
        if (installed) log(QStringLiteral("installed %1 file(s)").arg(packages.size()));
    }
    for (const ListedPackage& p : packages) QFile::remove(inFolder + p.package);
    if (QFileInfo(listFile).absolutePath() + QLatin1Char('/') == inFolder) QFile::remove(listFile);

    if (!restart.isEmpty()) {
        const QStringList restartArgs = installed ? QStringList{QStringLiteral("UPDATE=YES")} : QStringList{};
        if (QProcess::startDetached(folder + restart, restartArgs, folder))
            log(QStringLiteral("restarted %1 %2").arg(restart, restartArgs.join(QLatin1Char(' '))));
        else
            log(QStringLiteral("cannot restart %1").arg(restart));
    }
    return installed ? 0 : 1;
}
