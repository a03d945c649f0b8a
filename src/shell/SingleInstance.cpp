/*
 * Keeps one running program per user over a local socket named by the key: NotifyRunning connects
 * as a client and sends "raise", Listen makes this process the server, and a connection sending
 * "raise" emits raiseRequested. Listen belongs after a failed NotifyRunning, since it removes an
 * existing socket of that name when listening fails. The destructor calls Release.
 */
#include "shell/SingleInstance.h"

#include <unistd.h>
#include <QLocalServer>
#include <QLocalSocket>
#include <QtGlobal>

namespace {
constexpr int kTimeoutMs = 2000;
}

SingleInstance::SingleInstance(const QString& key, QObject* parent) : QObject(parent), key_(key) {}

SingleInstance::~SingleInstance()
{
    Release();
}

QString SingleInstance::DefaultKey()
{
    const QString custom = qEnvironmentVariable("ORVIK_INSTANCE_KEY");
    if (!custom.isEmpty()) return custom;
    QString user = qEnvironmentVariable("USER");
    // With USER unset, the numeric user id keeps the key per user.
    if (user.isEmpty()) user = QString::number(getuid());
    return QStringLiteral("KEYTARVEL2004-") + user;
}

bool SingleInstance::NotifyRunning()
{
    QLocalSocket socket;
    socket.connectToServer(key_);
    // No server answers within two seconds: no other instance runs.
    if (!socket.waitForConnected(kTimeoutMs)) return false;
    socket.write("raise\n");
    socket.waitForBytesWritten(kTimeoutMs);
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(kTimeoutMs);
    return true;
}

bool SingleInstance::Listen()
{
    // A second Listen drops the earlier server first.
    Release();
    server_ = new QLocalServer(this);
    // Only this user may talk to the running program.
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, &SingleInstance::acceptConnection);
    if (server_->listen(key_)) return true;
    // A socket left behind by a program that crashed: nobody answered NotifyRunning, so take it over.
    QLocalServer::removeServer(key_);
    return server_->listen(key_);
}

void SingleInstance::Release()
{
    if (server_) {
        server_->close();
        delete server_;
        server_ = nullptr;
    }
}

void SingleInstance::acceptConnection()
{
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        // Each accepted socket deletes itself once the client disconnects.
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (socket->readAll().contains("raise")) emit raiseRequested();
        });
    }
}
