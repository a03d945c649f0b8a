// A server's answer as the transport reads it: a loopback peer replays the fuzzed bytes to the
// download (HTTPGetFileEx) or to the order upload (HTTPPostFile: the HEAD probe, then the POST).
// Whatever the answer, a failed download leaves no file at the target name (a partial body
// stays in the ".down" file, which the next attempt starts afresh).
//
// Input: a byte choosing the transfer, then the answers, separated by "\n--next--\n" (one per
// request the client makes; the last answer repeats).

#include "FuzzSupport.h"
#include "transport/HttpRecords.h"
#include "transport/uHttpProto.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QFile>
#include <atomic>
#include <mutex>
#include <thread>

namespace {

class ReplayPeer {
public:
    ReplayPeer()
    {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) std::abort();
        socklen_t length = sizeof address;
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        if (listen(listener_, 16) != 0) std::abort();
        std::thread([this] { serve(); }).detach();
    }
    int port() const { return port_; }
    void setAnswers(QList<QByteArray> answers)
    {
        std::lock_guard lock(mutex_);
        answers_ = std::move(answers);
        next_ = 0;
    }

private:
    void serve()
    {
        for (;;) {
            const int peer = accept(listener_, nullptr, nullptr);
            if (peer < 0) continue;
            timeval limit{2, 0};
            setsockopt(peer, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
            readRequest(peer);
            QByteArray answer;
            {
                std::lock_guard lock(mutex_);
                if (!answers_.isEmpty()) answer = answers_.at(std::min(next_++, int(answers_.size()) - 1));
            }
            for (qsizetype sent = 0; sent < answer.size();) {
                const ssize_t n =
                    send(peer, answer.constData() + sent, size_t(answer.size() - sent), MSG_NOSIGNAL);
                if (n <= 0) break;
                sent += n;
            }
            shutdown(peer, SHUT_RDWR);
            close(peer);
        }
    }
    // The request head and as much of its body as Content-Length announces.
    static void readRequest(int peer)
    {
        QByteArray request;
        char buffer[4096];
        qsizetype bodyStart = -1;
        qsizetype wanted = 0;
        for (;;) {
            if (bodyStart >= 0 && request.size() - bodyStart >= wanted) return;
            const ssize_t n = recv(peer, buffer, sizeof buffer, 0);
            if (n <= 0) return;
            request.append(buffer, n);
            if (bodyStart < 0) {
                const qsizetype end = request.indexOf("\r\n\r\n");
                if (end < 0) continue;
                bodyStart = end + 4;
                const QByteArray head = request.left(end).toLower();
                const qsizetype at = head.indexOf("content-length:");
                if (at >= 0)
                    wanted = head.mid(at + 15, head.indexOf('\r', at) - at - 15).trimmed().toLongLong();
                if (head.contains("expect: 100-continue")) return;  // the answer comes before the body
            }
        }
    }

    int listener_ = -1;
    int port_ = 0;
    std::mutex mutex_;
    QList<QByteArray> answers_;
    int next_ = 0;
};

ReplayPeer& peer()
{
    static ReplayPeer* p = [] {
        auto* created = new ReplayPeer;
        qputenv("ORVIK_SERVER", QByteArray("127.0.0.1:") + QByteArray::number(created->port()));
        HttpTransferTimeouts().connectMs = 2000;
        HttpTransferTimeouts().stallMs = 2000;
        return created;
    }();
    return *p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ReplayPeer& server = peer();
    fuzz::Reader in{data, size};
    const uint8_t choice = in.byte();
    const QByteArray rest = in.rest();
    QList<QByteArray> answers;
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = rest.indexOf("\n--next--\n", from);
        answers << rest.mid(from, at < 0 ? -1 : at - from);
        if (at < 0) break;
        from = at + 10;
    }
    server.setAnswers(answers);

    const TAuthInfo auth{QStringLiteral("1234"), QStringLiteral("secret12")};
    THttpConnectInfo connect;
    if (choice & 1) {
        const QString package =
            fuzz::writeScratch(QStringLiteral("ord.zip"), reinterpret_cast<const uint8_t*>("PK"), 2);
        (void)HTTPPostFile(package, QStringLiteral("ORVIK/DATA/COMMON/up.php"), connect, &auth);
    } else {
        const QString target = fuzz::scratch() + QStringLiteral("/data2.zip");
        QFile::remove(target);
        const qint32 result =
            HTTPGetFileEx(QStringLiteral("ORVIK/DATA/COMMON/data2.zip"), target, connect, &auth, nullptr);
        if (result != 0 && QFile::exists(target)) __builtin_trap();
    }
    return 0;
}
