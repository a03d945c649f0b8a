/*
 * Runs a scripted HTTP peer. The constructor binds a listening socket on a kernel-chosen loopback
 * port and starts one thread that accepts connections one at a time. For each connection,
 * readRequest collects a full request, serve records it under mutex_ and runs the next script
 * step, which answers through Peer, and run then closes the connection. Peer carries the shared
 * stopping_ flag, so long steps end when the destructor sets it. The free functions pick apart
 * recorded requests.
 */
#include "ScriptedServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

namespace {

// Reads one request (head and, when announced, body); gives up after a few seconds.
QByteArray readRequest(int fd, const std::atomic<bool>& stopping)
{
    QByteArray data;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    qsizetype wanted = -1;
    while (!stopping && std::chrono::steady_clock::now() < deadline) {
        if (wanted < 0) {
            const qsizetype end = data.indexOf("\r\n\r\n");
            if (end >= 0) {
                const QByteArray length = requestHeader(data, "Content-Length");
                // The head's end, plus 4 for the blank line, plus the body. For example, a head
                // ending at 120 with Content-Length 30 needs 154 bytes; without Content-Length the
                // head alone is enough.
                wanted = end + 4 + (length.isEmpty() ? 0 : length.toLongLong());
            }
        }
        if (wanted >= 0 && data.size() >= wanted) break;
        pollfd p{fd, POLLIN, 0};
        // 50 ms polls keep the stop flag and the 5 s deadline checked. A closed or failed
        // connection ends reading with whatever was received.
        if (poll(&p, 1, 50) <= 0) continue;
        char buffer[65536];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        data.append(buffer, n);
    }
    return data;
}

}  // namespace

void ScriptedServer::Peer::send(const QByteArray& bytes) const
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        // Loops because send may take only part of the bytes. MSG_NOSIGNAL turns a closed client
        // into an error return instead of SIGPIPE, and any error just drops the rest.
        const ssize_t n = ::send(fd, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
        if (n <= 0) return;
        done += n;
    }
}

void ScriptedServer::Peer::stall(int ms) const
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!*stopping && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

ScriptedServer::ScriptedServer(QList<Step> script) : script_(std::move(script))
{
    listenFd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port, which getsockname reads back below.
    addr.sin_port = 0;
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listenFd_, 16) != 0)
        throw std::runtime_error("cannot listen on 127.0.0.1");
    socklen_t len = sizeof addr;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    // The thread starts only after port_ is set.
    thread_ = std::thread([this] { run(); });
}

ScriptedServer::~ScriptedServer()
{
    stopping_ = true;
    // Joins before closing listenFd_, since run keeps polling that descriptor until it sees
    // stopping_.
    thread_.join();
    ::close(listenFd_);
}

QByteArray ScriptedServer::address() const
{
    return "127.0.0.1:" + QByteArray::number(port_);
}

QList<QByteArray> ScriptedServer::requests() const
{
    std::lock_guard lock(mutex_);
    return requests_;
}

void ScriptedServer::run()
{
    while (!stopping_) {
        pollfd p{listenFd_, POLLIN, 0};
        if (poll(&p, 1, 50) <= 0) continue;
        const int fd = ::accept(listenFd_, nullptr, nullptr);
        if (fd < 0) continue;
        // Connections are served one after another, so a stalling step keeps later clients waiting
        // in the listen backlog until it ends.
        serve(fd);
        ::close(fd);
    }
}

void ScriptedServer::serve(int fd)
{
    const QByteArray request = readRequest(fd, stopping_);
    if (request.isEmpty()) return;  // a probe or a client that gave up: not a step
    {
        std::lock_guard lock(mutex_);
        requests_.append(request);
    }
    if (script_.isEmpty()) return;
    // served_ is touched only by this thread, so it needs no lock. The last step repeats: a script
    // {a, b} answers a, b, b, and so on.
    const Step& step = script_.at(qMin<qsizetype>(served_, script_.size() - 1));
    ++served_;
    step(Peer{fd, &stopping_}, request);
}

ScriptedServer::Step ScriptedServer::reply(const QByteArray& raw)
{
    return [raw](const Peer& peer, const QByteArray&) { peer.send(raw); };
}

ScriptedServer::Step ScriptedServer::status(int code, const QByteArray& body, const QByteArray& headers)
{
    // For example, status(404, "x") yields the status line HTTP/1.1 404 Status, Connection: close,
    // Content-Length: 1, a blank line and x. Extra headers are inserted verbatim, so each must end
    // with CR LF.
    const QByteArray raw = "HTTP/1.1 " + QByteArray::number(code) + " Status\r\nConnection: close\r\n" +
                           headers + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    return reply(raw);
}

ScriptedServer::Step ScriptedServer::silent(int ms)
{
    return [ms](const Peer& peer, const QByteArray&) { peer.stall(ms); };
}

ScriptedServer::Step ScriptedServer::drop()
{
    // Sends nothing; run closes the connection once the step returns.
    return [](const Peer&, const QByteArray&) {};
}

QByteArray requestHeader(const QByteArray& request, const QByteArray& name)
{
    const qsizetype end = request.indexOf("\r\n\r\n");
    // Only the head is searched. Splitting on LF and trimming removes the CR, and the first line
    // is skipped as the request line. The first matching header wins.
    const QList<QByteArray> lines = request.left(end < 0 ? request.size() : end).split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == name.toLower())
            return line.mid(colon + 1).trimmed();
    }
    return {};
}

QByteArray requestLine(const QByteArray& request)
{
    return request.left(request.indexOf("\r\n"));
}

QByteArray requestBody(const QByteArray& request)
{
    const qsizetype end = request.indexOf("\r\n\r\n");
    // Empty when the head never ended.
    return end < 0 ? QByteArray() : request.mid(end + 4);
}
