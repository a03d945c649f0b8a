// Credentials on the wire are cp1251, like every text of the protocol: a password with Cyrillic
// letters (as an access code can carry) or a Cyrillic proxy user must reach the server as the
// cp1251 bytes, on every path that sends them.

#include "Peers.h"
#include "TransportFixture.h"
#include "archive/uZipFiles.h"

#include <QDir>

namespace {

// "пароль12", "прокси", "пароль" as cp1251 bytes; the Base64 values below are worked out by hand
// from these bytes.
const TAuthInfo kCyrillicCustomer{QStringLiteral("0042"), QStringLiteral("пароль12")};
const QByteArray kCustomerBasic = "Basic MDA0Mjrv4PDu6/wxMg==";  // "0042:" EF E0 F0 EE EB FC "12"
const QByteArray kProxyBasic = "Basic 7/Du6vHoOu/g8O7r/A==";     // EF F0 EE EA F1 E8 ":" EF E0 F0 EE EB FC

TEST(Cp1251Credentials, BasicValueIsBase64OfTheCp1251Bytes)
{
    const struct {
        const char* name;
        QString user, password;
        QByteArray value;
    } cases[] = {
        {"Cyrillic password", QStringLiteral("0042"), QStringLiteral("пароль12"), kCustomerBasic},
        {"Cyrillic user and password", QStringLiteral("прокси"), QStringLiteral("пароль"), kProxyBasic},
        {"Yo in both cases", QStringLiteral("Ёлка"), QStringLiteral("ёжик"), "Basic qOvq4Dq45ujq"},
        {"ASCII unchanged", QStringLiteral("0042"), QStringLiteral("secret12"), "Basic MDA0MjpzZWNyZXQxMg=="},
        {"empty", QString(), QString(), "Basic Og=="},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BasicAuthorizationValue(c.user, c.password), c.value);
    }
    EXPECT_EQ(HttpCredentialBytes(QStringLiteral("пароль12")), QByteArray("\xEF\xE0\xF0\xEE\xEB\xFC"
                                                                          "12"));
}

class Cp1251OnTheWire : public TransportTest {
protected:
    const THttpProxyInfo proxyFor(const ScriptedServer& proxy) const
    {
        return THttpProxyInfo{QString::fromLatin1(proxy.address()), QStringLiteral("прокси"),
                              QStringLiteral("пароль")};
    }
    QString package()
    {
        writeFile(path("ord.zip"), "abc");
        return path("ord.zip");
    }
};

// Each request that carries credentials, whether written by us (the first request) or by the
// HTTP library from the user and password options (the retries), carries the cp1251 bytes.
TEST_F(Cp1251OnTheWire, DownloadFirstRequestAndServerRetry)
{
    ScriptedServer server({ScriptedServer::status(401), ScriptedServer::status(200, "cfg")});
    pointServerAt(server.address());
    ASSERT_EQ(HTTPGetFileEx(QStringLiteral("ORVIK/DATA/0042/0042.cfg"), path("0042.cfg"), direct(),
                            &kCyrillicCustomer),
              0);
    ASSERT_EQ(server.requests().size(), 2);
    EXPECT_EQ(requestHeader(server.requests().at(0), "Authorization"), kCustomerBasic);
    EXPECT_EQ(requestHeader(server.requests().at(1), "Authorization"), kCustomerBasic);
}

TEST_F(Cp1251OnTheWire, DownloadThroughProxyAndBothRetries)
{
    ScriptedServer proxy(
        {ScriptedServer::status(407), ScriptedServer::status(401), ScriptedServer::status(200, "price")});
    pointServerAt("orvik.example");
    const THttpProxyInfo info = proxyFor(proxy);
    ASSERT_EQ(HTTPGetFileEx(QStringLiteral("ORVIK/DATA/0042/data2.zip"), path("data2.zip"), viaProxy(info),
                            &kCyrillicCustomer),
              0);
    ASSERT_EQ(proxy.requests().size(), 3);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(requestHeader(proxy.requests().at(i), "Proxy-Authorization"), kProxyBasic);
        EXPECT_EQ(requestHeader(proxy.requests().at(i), "Authorization"), kCustomerBasic);
    }
}

TEST_F(Cp1251OnTheWire, UploadProbeRetryAndPost)
{
    ScriptedServer proxy({ScriptedServer::status(407), ScriptedServer::status(200),
                          ScriptedServer::status(200, "File uploaded successfully")});
    pointServerAt("orvik.example");
    const THttpProxyInfo info = proxyFor(proxy);
    ASSERT_EQ(HTTPPostFile(package(), QStringLiteral("ORVIK/DATA/COMMON/up.php"), viaProxy(info),
                           &kCyrillicCustomer),
              0);
    ASSERT_EQ(proxy.requests().size(), 3);
    EXPECT_TRUE(requestHeader(proxy.requests().at(0), "Proxy-Authorization").isEmpty());
    EXPECT_EQ(requestHeader(proxy.requests().at(1), "Proxy-Authorization"), kProxyBasic);
    EXPECT_EQ(requestHeader(proxy.requests().at(2), "Proxy-Authorization"), kProxyBasic);
}

// ---------------------------------------------------------------------------------------------
// The same against the project's simulator, which reads credentials as cp1251 on its own.

class Cp1251WithSimulator : public TransportTest {
protected:
    void SetUp() override
    {
        TransportTest::SetUp();
        ASSERT_TRUE(sim.ok()) << sim.error().toStdString();
        pointServerAt(sim.address());
    }

    // The simulator as an authenticating proxy too, for a user of Cyrillic letters.
    SimulatorPeer sim{{QStringLiteral("--proxy-credentials"), QStringLiteral("прокси:пароль")}};
    const TAuthInfo customer{QStringLiteral("0099"), QStringLiteral("пароль12")};
    const QString cfg = QStringLiteral("ORVIK/DATA/0099/0099.cfg");
    const QString up = QStringLiteral("ORVIK/DATA/COMMON/up.php");
};

TEST_F(Cp1251WithSimulator, CyrillicPasswordAndProxyUserAreAccepted)
{
    const THttpProxyInfo proxy{QString::fromLatin1(sim.address()), QStringLiteral("прокси"),
                               QStringLiteral("пароль")};
    ASSERT_EQ(HTTPGetFileEx(cfg, path("0099.cfg"), viaProxy(proxy), &customer), 0);
    EXPECT_EQ(readAll(path("0099.cfg")), readAll(sim.root() + "/" + cfg));
    ASSERT_EQ(HTTPPostFile(orderPackage(), up, viaProxy(proxy), &customer), 0);
    EXPECT_EQ(readAll(sim.root() + "/uploads/0099/1.zip"), readAll(path("ord.zip")));

    // The same letters in another case are another password; the proxy wants its own user.
    const TAuthInfo upper{QStringLiteral("0099"), QStringLiteral("ПАРОЛЬ12")};
    EXPECT_EQ(HTTPGetFileEx(cfg, path("x.cfg"), viaProxy(proxy), &upper), 6);
    const THttpProxyInfo otherUser{QString::fromLatin1(sim.address()), QStringLiteral("Прокси"),
                                   QStringLiteral("пароль")};
    EXPECT_EQ(HTTPGetFileEx(cfg, path("x.cfg"), viaProxy(otherUser), &customer), 1);
    EXPECT_EQ(HTTPPostFile(orderPackage(), up, viaProxy(otherUser), &customer), 8);
}

}  // namespace
