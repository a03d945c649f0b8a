#pragma once

#include "ScriptedServer.h"
#include "transport/uHttpProto.h"

#include <gtest/gtest.h>
#include <QTemporaryDir>

// Common ground of the transport tests: a scratch folder, short time limits (a hung peer
// must fail the test in seconds), no proxy from the environment unless a test sets one, and
// the server address pointed at a local peer.
class TransportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedTimeouts_ = HttpTransferTimeouts();
        HttpTransferTimeouts() = HttpTimeouts{2000, 2000};
        for (const char* name : {"http_proxy", "HTTP_PROXY", "no_proxy", "NO_PROXY", "ORVIK_SERVER"}) {
            saved_.append({name, qgetenv(name), qEnvironmentVariableIsSet(name)});
            qunsetenv(name);
        }
        ASSERT_TRUE(dir_.isValid());
    }
    void TearDown() override
    {
        HttpTransferTimeouts() = savedTimeouts_;
        for (const auto& s : saved_) {
            if (s.set)
                qputenv(s.name, s.value);
            else
                qunsetenv(s.name);
        }
    }

    void pointServerAt(const QByteArray& hostPort) { qputenv("ORVIK_SERVER", hostPort); }
    QString path(const QString& name) const { return dir_.path() + QLatin1Char('/') + name; }

    static THttpConnectInfo direct() { return THttpConnectInfo{kAccessDirect, nullptr}; }
    static THttpConnectInfo viaProxy(const THttpProxyInfo& proxy)
    {
        return THttpConnectInfo{kAccessNamedProxy, &proxy};
    }
    // A package the distributor server accepts: Order.ord (orderSize bytes; 64 is one order
    // record), OrderItems.oim (two item records), info.dat; zipped as ord.zip in the scratch folder.
    QString orderPackage(int orderSize = 64);

    static QByteArray basic(const QString& user, const QString& password)
    {
        return "Basic " + (user + QLatin1Char(':') + password).toUtf8().toBase64();
    }

    QTemporaryDir dir_;

private:
    struct Saved {
        const char* name;
        QByteArray value;
        bool set;
    };
    QList<Saved> saved_;
    HttpTimeouts savedTimeouts_;
};

QByteArray readAll(const QString& path);
void writeFile(const QString& path, const QByteArray& bytes);
bool exists(const QString& path);
