/*
 * Runs a private Firebird server for tests out of a temporary root folder. The constructor makes a
 * random administrator password, then setUp() fills the root with links and copies of the
 * installed engine files and has isql, through its embedded engine, create the security database
 * with that password. Then, up to three times, it writes a full firebird.conf for a freshly found
 * loopback port, starts the server and polls until the server accepts connections.
 * serverEnvironment() points both the isql run and the server at the same root, lock and temporary
 * folders. A failure leaves a message in startError_ and port_ at 0, and the destructor calls
 * stop().
 */
#include "FirebirdServerProcess.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testsupport {
namespace {

// Debian installs the engine's plugins, character sets and messages in
// /usr/lib/<multiarch>/firebird/3.0; the server finds them through its root folder.
QString engineFolder()
{
    // The plain /usr/lib path is tried first, then the same path under each subfolder of /usr/lib.
    // The first one holding plugins/libEngine12.so wins, and an empty result makes setUp() report
    // the server as not installed.
    const QDir lib(QStringLiteral("/usr/lib"));
    QStringList candidates{QStringLiteral("/usr/lib/firebird/3.0")};
    for (const QString& arch : lib.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        candidates << lib.filePath(arch + QStringLiteral("/firebird/3.0"));
    for (const QString& folder : candidates)
        if (QFileInfo::exists(folder + QStringLiteral("/plugins/libEngine12.so"))) return folder;
    return {};
}

QString serverProgram()
{
    // An executable in one of the two fixed places is taken before PATH is searched; an empty
    // string means none was found.
    for (const QString& candidate :
         {QStringLiteral("/usr/sbin/firebird"), QStringLiteral("/usr/bin/firebird")})
        if (QFileInfo(candidate).isExecutable()) return candidate;
    return QStandardPaths::findExecutable(QStringLiteral("firebird"));
}

sockaddr_in loopback(int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    return address;
}

int freeLoopbackPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = loopback(0);
    socklen_t length = sizeof address;
    int port = 0;
    // Binding to port 0 lets the kernel pick a free port, which getsockname() reads back. The
    // socket is closed at once, so the port is only known free at that moment. The result is 0
    // when either call fails.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

bool accepting(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in address = loopback(port);
    // A completed TCP connect on the loopback means something listens on the port; the connection
    // is closed without sending anything.
    const bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

}  // namespace

FirebirdServerProcess::FirebirdServerProcess()
{
    if (!root_.isValid()) {
        startError_ = "no temporary folder for the server";
        return;
    }
    // Letters and digits only: it goes into an isql script between quotes.
    static const char alphabet[] = "abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    for (int i = 0; i < 16; ++i)
        password_ += QLatin1Char(alphabet[QRandomGenerator::global()->bounded(int(sizeof alphabet) - 1)]);
    // setUp() leaves a minimal firebird.conf for isql, which the loop below then overwrites with
    // the server's full one.
    if (!setUp()) return;

    // A port found free a moment ago may be taken by the time the server binds it: try again.
    for (int attempt = 0; attempt < 3 && port_ == 0; ++attempt) {
        const int port = freeLoopbackPort();
        QFile conf(root_.filePath(QStringLiteral("firebird.conf")));
        if (!conf.open(QIODevice::WriteOnly)) {
            startError_ = "cannot write firebird.conf";
            return;
        }
        const QString root = root_.path();
        // Both SecurityDatabase and the DatabaseAccess restriction use the root, so the server
        // opens databases only under root/databases.
        conf.write(QStringLiteral("RemoteServicePort = %1\n"
                                  "RemoteBindAddress = 127.0.0.1\n"
                                  "RemoteAuxPort = 0\n"
                                  "ServerMode = Super\n"
                                  "SecurityDatabase = %2/security3.fdb\n"
                                  "AuthServer = Srp\n"
                                  "UserManager = Srp\n"
                                  "DatabaseAccess = Restrict %2/databases\n"
                                  "GuardianOption = 0\n")
                       .arg(port)
                       .arg(root)
                       .toUtf8());
        conf.close();

        // This is the same environment as the isql run, so the server reads this firebird.conf and
        // the security database isql made. Merged channels put stderr into the output read on
        // failure.
        process_.setProcessEnvironment(serverEnvironment());
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.start(serverProgram(), {});
        if (!process_.waitForStarted(10000)) {
            startError_ = "the firebird server did not start: " + process_.errorString().toUtf8();
            return;
        }
        // Polls every 50 ms for up to 15 seconds. The loop also ends when the server process
        // exits, so a server that dies at start is not waited on for the full deadline.
        QDeadlineTimer deadline(15000);
        while (!deadline.hasExpired() && process_.state() == QProcess::Running) {
            if (accepting(port)) {
                port_ = port;
                break;
            }
            QThread::msleep(50);
        }
        if (port_ == 0) {
            // The server is stopped before its output is read, and a next attempt picks a new
            // port.
            stop();
            startError_ = "the firebird server did not listen: " + process_.readAll();
        }
    }
}

FirebirdServerProcess::~FirebirdServerProcess()
{
    stop();
}

QString FirebirdServerProcess::databaseFolder() const
{
    // Example: a root of /tmp/abc gives "/tmp/abc/databases/".
    return root_.path() + QStringLiteral("/databases/");
}

QString FirebirdServerProcess::connectionString(const QString& name) const
{
    return QStringLiteral("127.0.0.1/%1:%2%3").arg(port_).arg(databaseFolder(), name);
}

QProcessEnvironment FirebirdServerProcess::serverEnvironment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("FIREBIRD"), root_.path());
    env.insert(QStringLiteral("FIREBIRD_LOCK"), root_.filePath(QStringLiteral("lock")));
    env.insert(QStringLiteral("FIREBIRD_TMP"), root_.filePath(QStringLiteral("tmp")));
    return env;
}

bool FirebirdServerProcess::setUp()
{
    const QString engine = engineFolder();
    if (engine.isEmpty() || serverProgram().isEmpty()) {
        startError_ = "the Firebird server is not installed (Debian package firebird3.0-server)";
        return false;
    }
    const QDir root(root_.path());
    // lock and tmp are the folders serverEnvironment() names; databases is the one firebird.conf
    // restricts access to.
    for (const char* folder : {"lock", "tmp", "databases"}) root.mkpath(QLatin1String(folder));
    // The engine's own files, shared read-only with the installation.
    for (const char* name : {"plugins", "firebird.msg", "plugins.conf"}) {
        const QString target = engine + QLatin1Char('/') + QLatin1String(name);
        // canonicalFilePath() resolves symlinks in the installed path, so each link points
        // straight at the real file or folder. A missing target or an existing link makes
        // QFile::link fail and ends setUp().
        if (!QFile::link(QFileInfo(target).canonicalFilePath(), root.filePath(QLatin1String(name)))) {
            startError_ = "cannot link " + target.toUtf8();
            return false;
        }
    }
    // The character sets are copied: the engine does not find WIN1251 in a linked folder.
    root.mkpath(QStringLiteral("intl"));
    const QDir intl(engine + QStringLiteral("/intl"));
    for (const QString& name : intl.entryList(QDir::Files)) {
        if (!QFile::copy(QFileInfo(intl.filePath(name)).canonicalFilePath(),
                         root.filePath(QStringLiteral("intl/") + name))) {
            startError_ = "cannot copy " + intl.filePath(name).toUtf8();
            return false;
        }
    }
    QFile(root.filePath(QStringLiteral("databases.conf"))).open(QIODevice::WriteOnly);
    // The security database, made by the embedded engine under the server's root before the
    // server runs, with the one administrator the tests log in as.
    QFile conf(root.filePath(QStringLiteral("firebird.conf")));
    // This minimal firebird.conf only tells isql's embedded engine where to create the security
    // database and which user manager CREATE USER goes through.
    if (!conf.open(QIODevice::WriteOnly)) return false;
    conf.write(QStringLiteral("SecurityDatabase = %1/security3.fdb\nUserManager = Srp\n")
                   .arg(root_.path())
                   .toUtf8());
    conf.close();
    const QString security = root.filePath(QStringLiteral("security3.fdb"));
    // The password holds only letters and digits, so it cannot close the quotes it sits between.
    return runIsql(QStringLiteral("CREATE DATABASE '%1';\n"
                                  "CREATE USER SYSDBA PASSWORD '%2' USING PLUGIN Srp;\n"
                                  "COMMIT;\n")
                       .arg(security, password_));
}

bool FirebirdServerProcess::runIsql(const QString& script, const QString& database)
{
    const QString isql = QStandardPaths::findExecutable(QStringLiteral("isql-fb"));
    if (isql.isEmpty()) {
        startError_ = "isql-fb (Firebird's isql) is not installed";
        return false;
    }
    QProcess run;
    run.setProcessEnvironment(serverEnvironment());
    run.setProcessChannelMode(QProcess::MergedChannels);
    // -b makes isql stop with a non-zero exit at the first failing statement. With no database
    // argument, the script's own CREATE DATABASE opens the connection.
    QStringList args{QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("-user"),
                     QStringLiteral("SYSDBA")};
    if (!database.isEmpty()) args << database;
    run.start(isql, args);
    // The script goes to isql's standard input; closing the write channel marks its end so isql
    // can finish.
    run.write(script.toUtf8());
    run.closeWriteChannel();
    // A 60-second timeout, a crash or a non-zero exit code each count as failure. The process is
    // killed in case it still runs, and its merged output becomes the message.
    if (!run.waitForFinished(60000) || run.exitStatus() != QProcess::NormalExit || run.exitCode() != 0) {
        run.kill();
        startError_ = "isql failed while making the server's security database: " + run.readAll();
        return false;
    }
    return true;
}

void FirebirdServerProcess::stop()
{
    // Returns at once when the server never started or already ended, so stop() followed by the
    // destructor does nothing twice.
    if (process_.state() == QProcess::NotRunning) return;
    // The server may take its time over SIGTERM; what it serves is thrown away anyway.
    process_.terminate();
    // SIGTERM gets three seconds, then SIGKILL and up to five more seconds for the process to end.
    if (!process_.waitForFinished(3000)) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

}  // namespace testsupport
