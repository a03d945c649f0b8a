#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace testsupport {

// A Firebird server of the test's own (the `firebird` program of Debian's firebird3.0-server),
// never the machine's service: its root folder (FIREBIRD) is a temporary folder with a
// firebird.conf of its own (a free port on 127.0.0.1 only, Super mode, Srp logins), its own
// security database with one administrator and a password made for this run, and its own
// lock and temporary folders. The databases it serves live in databaseFolder(). Stopped and
// removed when it goes.
//
// The test process must reach these databases only through the server: the embedded engine
// of the test process keeps other lock files and would not see the server's use of the file.
class FirebirdServerProcess {
public:
    FirebirdServerProcess();
    ~FirebirdServerProcess();
    FirebirdServerProcess(const FirebirdServerProcess&) = delete;
    FirebirdServerProcess& operator=(const FirebirdServerProcess&) = delete;

    // False when the server could not be set up or did not come up; startError() says why.
    bool running() const { return port_ > 0; }
    QByteArray startError() const { return startError_; }

    int port() const { return port_; }
    QString user() const { return QStringLiteral("SYSDBA"); }
    QString password() const { return password_; }
    QString databaseFolder() const;  // with a trailing '/'
    // "127.0.0.1/PORT:" + databaseFolder() + name
    QString connectionString(const QString& name) const;

    // Ends the server (SIGTERM, killed after a grace period); the databases stay in place.
    void stop();

private:
    bool setUp();
    bool runIsql(const QString& script, const QString& database = {});
    QProcessEnvironment serverEnvironment() const;

    QTemporaryDir root_;
    QProcess process_;
    QString password_;
    int port_ = 0;
    QByteArray startError_;
};

}  // namespace testsupport
