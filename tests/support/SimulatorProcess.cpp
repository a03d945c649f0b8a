/*
 * Runs the orvik-distributor simulator as a child process and talks to it. The constructor starts
 * it with port 0 and reads its first stdout line to learn the port; on failure it leaves port_ at
 * 0 and fills startError_. stop() and interrupt() share finish(), which also keeps the remaining
 * stderr in log_, and log() adds whatever stderr has arrived since. control() sends one raw HTTP
 * request over a plain socket.
 */
#include "SimulatorProcess.h"

#include "TestSupport.h"

#include <QDeadlineTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <csignal>

namespace testsupport {

SimulatorProcess::SimulatorProcess(const QString& root, const QStringList& extraArgs)
{
    process_.setProcessChannelMode(QProcess::SeparateChannels);
    process_.start(binDir() + QStringLiteral("/orvik-distributor"),
                   QStringList{QStringLiteral("serve"), QStringLiteral("--root"), root,
                               QStringLiteral("--port"), QStringLiteral("0")} +
                       extraArgs);
    if (!process_.waitForStarted(10000)) {
        startError_ = "orvik-distributor did not start: " + process_.errorString().toUtf8();
        return;
    }
    QByteArray first;
    QDeadlineTimer deadline(10000);
    // Reads stdout in 100 ms waits until a whole line has arrived, the 10-second deadline passes
    // or the process ends.
    while (!first.contains('\n') && !deadline.hasExpired() && process_.state() == QProcess::Running) {
        process_.waitForReadyRead(100);
        first += process_.readAllStandardOutput();
    }
    const QByteArray prefix = "listening on 127.0.0.1:";
    if (first.startsWith(prefix) && first.endsWith('\n')) port_ = first.mid(prefix.size()).trimmed().toInt();
    if (port_ <= 0) {
        // Gives a failing simulator up to two seconds to exit so its stderr is complete before it
        // goes into startError_.
        process_.waitForFinished(2000);
        startError_ = first + process_.readAllStandardError();
    }
}

SimulatorProcess::~SimulatorProcess()
{
    stop();
}

QString SimulatorProcess::address() const
{
    return QStringLiteral("127.0.0.1:%1").arg(port_);
}

QString SimulatorProcess::url(const QString& path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(path);
}

int SimulatorProcess::stop()
{
    return finish(false);
}

int SimulatorProcess::interrupt()
{
    return finish(true);
}

int SimulatorProcess::finish(bool interrupted)
{
    // Once the process has ended, the earlier exit code is returned again, so the destructor's
    // stop() changes nothing.
    if (process_.state() == QProcess::NotRunning) return process_.exitCode();
    if (interrupted)
        ::kill(static_cast<pid_t>(process_.processId()), SIGINT);
    else
        process_.terminate();
    if (!process_.waitForFinished(10000)) {
        process_.kill();
        process_.waitForFinished(2000);
        return -1;
    }
    log_ += process_.readAllStandardError();
    return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
}

QByteArray SimulatorProcess::log()
{
    if (process_.state() == QProcess::Running) {
        process_.waitForReadyRead(50);
        log_ += process_.readAllStandardError();
    }
    return log_;
}

bool SimulatorProcess::control(const QString& query) const
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(quint16(port_));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return false;
    }
    const QByteArray request =
        "GET /__control?" + query.toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    ::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL);
    QByteArray answer;
    pollfd p{fd, POLLIN, 0};
    // Reads until at least 12 bytes (the length of "HTTP/1.1 200") have come, the peer closes, or
    // 2 seconds pass without data.
    while (answer.size() < 12 && ::poll(&p, 1, 2000) > 0) {
        char buffer[512];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        answer.append(buffer, n);
    }
    ::close(fd);
    return answer.startsWith("HTTP/1.1 200");
}

}  // namespace testsupport
