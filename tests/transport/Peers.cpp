/*
 * Starts the real peers that the transport tests talk to, and supplies two loopback socket
 * helpers. freeLoopbackPort asks the kernel for an unused port by binding to port 0, and
 * waitForPort polls with plain connects until a started process listens. SimulatorPeer first runs
 * the simulator binary in its generate mode to fill a temporary folder, then hands that folder to
 * a serving process. TinyproxyPeer writes a configuration into its own temporary folder and runs
 * tinyproxy on a port chosen in advance. Either constructor stops at the first failure, records a
 * message in error_ and leaves port_ at 0, which is what ok() reports.
 */
#include "Peers.h"

#include "TestSupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The port is converted to network byte order; port 0 lets bind pick any free port.
sockaddr_in loopback(int port)
{
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(quint16(port));
    return addr;
}

// A connected socket to 127.0.0.1:port, or -1.
int connectTo(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr = loopback(port);
    // On success the caller owns the returned descriptor and must close it.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) return fd;
    ::close(fd);
    return -1;
}

}  // namespace

int freeLoopbackPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr = loopback(0);
    socklen_t len = sizeof addr;
    int port = 0;
    // Returns 0 when bind or getsockname fails. The socket is closed before returning, so the port
    // is free again for the process that is then told to use it.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
        port = ntohs(addr.sin_port);
    ::close(fd);
    return port;
}

bool waitForPort(int port, int ms)
{
    QElapsedTimer clock;
    clock.start();
    // Tries every 50 ms, so with ms = 5000 that is about 100 connects. Each successful connection
    // is closed at once without sending a byte.
    while (clock.elapsed() < ms) {
        const int fd = connectTo(port);
        if (fd >= 0) {
            ::close(fd);
            return true;
        }
        QThread::msleep(50);
    }
    return false;
}

namespace {

void stop(QProcess& process)
{
    // Asks for a clean exit first and kills only if the process has not ended within 3 s, so a
    // teardown takes at most about 6 s.
    if (process.state() == QProcess::NotRunning) return;
    process.terminate();
    if (!process.waitForFinished(3000)) {
        process.kill();
        process.waitForFinished(3000);
    }
}

}  // namespace

SimulatorPeer::SimulatorPeer(const QStringList& serveOptions)
{
    const QString program = testsupport::binDir() + QStringLiteral("/orvik-distributor");
    // Any early return leaves port_ at 0, so ok() is false and error() says why.
    if (!QFile::exists(program)) {
        error_ = QStringLiteral("no simulator at ") + program;
        return;
    }
    QProcess generate;
    generate.start(
        program,
        {QStringLiteral("generate"), QStringLiteral("--out"), dir_.path(), QStringLiteral("--positions"),
         QStringLiteral("40"), QStringLiteral("--layout"), QStringLiteral("23"), QStringLiteral("--customer"),
         QStringLiteral("0042:secret12"), QStringLiteral("--customer"), QStringLiteral("0077:password"),
         QStringLiteral("--customer"), QStringLiteral("0099:пароль12")});
    // Generation may take up to 20 s. A timeout and a non-zero exit are reported the same way,
    // with the tool's standard error.
    if (!generate.waitForFinished(20000) || generate.exitCode() != 0) {
        error_ = QStringLiteral("generate failed: ") + QString::fromUtf8(generate.readAllStandardError());
        return;
    }
    // The server serves the catalogue just generated into dir_.
    server_ = std::make_unique<testsupport::SimulatorProcess>(dir_.path(), serveOptions);
    if (!server_->running()) {
        error_ = QStringLiteral("simulator did not start: ") + QString::fromUtf8(server_->startError());
        return;
    }
    port_ = server_->port();
}

// Members are destroyed in reverse order of declaration, so server_ goes before dir_ and its
// folder.
SimulatorPeer::~SimulatorPeer() = default;

bool SimulatorPeer::control(const QByteArray& query)
{
    // False when construction stopped before server_ was created.
    return server_ && server_->control(QString::fromUtf8(query));
}

TinyproxyPeer::TinyproxyPeer(const QByteArray& user, const QByteArray& password)
{
    const QString program = QStringLiteral("/usr/bin/tinyproxy");
    if (!QFile::exists(program)) {
        error_ = QStringLiteral("tinyproxy is not installed");
        return;
    }
    // The port is fixed here because it must be written into the configuration before tinyproxy
    // starts.
    const int port = freeLoopbackPort();
    const QByteArray folder = QFile::encodeName(dir_.path());
    const QByteArray config = "Port " + QByteArray::number(port) +
                              "\n"
                              "Listen 127.0.0.1\n"
                              "Timeout 10\n"
                              "MaxClients 20\n"
                              "Allow 127.0.0.1\n"
                              "BasicAuth " +
                              user + " " + password +
                              "\n"
                              "LogFile \"" +
                              folder +
                              "/tinyproxy.log\"\n"
                              "LogLevel Info\n"
                              "PidFile \"" +
                              folder + "/tinyproxy.pid\"\n";
    QFile file(dir_.filePath(QStringLiteral("tinyproxy.conf")));
    // A short write counts as a failure, so tinyproxy never reads a truncated configuration.
    if (!file.open(QIODevice::WriteOnly) || file.write(config) != config.size()) {
        error_ = QStringLiteral("cannot write the tinyproxy configuration");
        return;
    }
    file.close();
    // -d keeps tinyproxy in the foreground, so process_ tracks the proxy itself and stop() can end
    // it.
    process_.start(program, {QStringLiteral("-d"), QStringLiteral("-c"), file.fileName()});
    // Being started is not enough: the port must also accept a connection within 5 s.
    if (!process_.waitForStarted(3000) || !waitForPort(port, 5000)) {
        error_ =
            QStringLiteral("tinyproxy did not start: ") + QString::fromUtf8(process_.readAllStandardError());
        return;
    }
    port_ = port;
}

TinyproxyPeer::~TinyproxyPeer()
{
    // Runs in the destructor body, before dir_ is destroyed, so the proxy stops before its
    // configuration and log folder go away.
    stop(process_);
}
