#pragma once

#include <QByteArray>
#include <QList>
#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

// A raw HTTP peer on 127.0.0.1 for the transport tests: every accepted connection reads one
// request and plays the next step of a script (the last step repeats). It can answer anything,
// well-formed or not, act as a proxy, stall, or cut the connection, which a real server
// cannot be made to do on demand.
class ScriptedServer {
public:
    struct Peer {
        int fd;
        const std::atomic<bool>* stopping;
        void send(const QByteArray& bytes) const;
        // Waits up to `ms` (or until the server stops) without answering.
        void stall(int ms) const;
    };
    using Step = std::function<void(const Peer&, const QByteArray& request)>;

    explicit ScriptedServer(QList<Step> script);
    ~ScriptedServer();
    ScriptedServer(const ScriptedServer&) = delete;
    ScriptedServer& operator=(const ScriptedServer&) = delete;

    int port() const { return port_; }
    QByteArray address() const;          // "127.0.0.1:PORT"
    QList<QByteArray> requests() const;  // raw requests seen, head and body

    // Common steps.
    static Step reply(const QByteArray& raw);  // send these bytes, then close
    static Step status(int code, const QByteArray& body = {}, const QByteArray& headers = {});
    static Step silent(int ms);  // accept, read, never answer
    static Step drop();          // close without a byte

private:
    void run();
    void serve(int fd);

    QList<Step> script_;
    int listenFd_ = -1;
    int port_ = 0;
    int served_ = 0;
    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_;
    QList<QByteArray> requests_;
    std::thread thread_;
};

// Header value of a raw request ("" when absent); names compare without case.
QByteArray requestHeader(const QByteArray& request, const QByteArray& name);
QByteArray requestLine(const QByteArray& request);
QByteArray requestBody(const QByteArray& request);
