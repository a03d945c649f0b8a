// Transfers through a real proxy: tinyproxy with Basic authentication in front of the
// distributor simulator.

#include "Peers.h"
#include "TransportFixture.h"
#include "archive/uZipFiles.h"

#include <QDir>

namespace {

const TAuthInfo kCustomer{QStringLiteral("0042"), QStringLiteral("secret12")};
const QString kCommon = QStringLiteral("ORVIK/DATA/COMMON/data2.zip");
const QString kCfg = QStringLiteral("ORVIK/DATA/0042/0042.cfg");
const QString kUp = QStringLiteral("ORVIK/DATA/COMMON/up.php");

class ThroughTinyproxy : public TransportTest {
protected:
    void SetUp() override
    {
        TransportTest::SetUp();
        ASSERT_TRUE(sim.ok()) << sim.error().toStdString();
        ASSERT_TRUE(proxy.ok()) << proxy.error().toStdString();
        pointServerAt(sim.address());
        right = THttpProxyInfo{QString::fromLatin1(proxy.address()), QStringLiteral("puser"),
                               QStringLiteral("ppass")};
        wrong = THttpProxyInfo{QString::fromLatin1(proxy.address()), QStringLiteral("puser"),
                               QStringLiteral("bad")};
    }

    SimulatorPeer sim;
    TinyproxyPeer proxy{"puser", "ppass"};
    THttpProxyInfo right;
    THttpProxyInfo wrong;
};

TEST_F(ThroughTinyproxy, NamedProxyWithTheRightCredentials)
{
    ASSERT_EQ(HTTPGetFileEx(kCommon, path("data2.zip"), viaProxy(right), nullptr), 0);
    EXPECT_EQ(readAll(path("data2.zip")), readAll(sim.root() + "/" + kCommon));
    EXPECT_EQ(HTTPGetFileEx(kCfg, path("0042.cfg"), viaProxy(right), &kCustomer), 0);
    // The probe meets the proxy's demand, the post goes through with the same credentials.
    EXPECT_EQ(HTTPPostFile(orderPackage(), kUp, viaProxy(right), &kCustomer), 0);
}

TEST_F(ThroughTinyproxy, NamedProxyWithWrongCredentials)
{
    // tinyproxy answers wrong credentials with 401, which the download takes for the server's.
    EXPECT_EQ(HTTPGetFileEx(kCommon, path("data2.zip"), viaProxy(wrong), nullptr), 13);
    EXPECT_EQ(HTTPGetFileEx(kCfg, path("0042.cfg"), viaProxy(wrong), &kCustomer), 6);
    EXPECT_EQ(HTTPPostFile(orderPackage(), kUp, viaProxy(wrong), &kCustomer), 5);  // the probe ends in 401
    EXPECT_FALSE(exists(path("data2.zip")));
}

TEST_F(ThroughTinyproxy, ProxyDemandWithoutAProxyRecord)
{
    // The environment names the proxy; the settings say "system settings" but hold no record.
    qputenv("http_proxy", "http://" + proxy.address());
    const THttpConnectInfo system{kAccessPreconfig, nullptr};
    EXPECT_EQ(HTTPGetFileEx(kCommon, path("data2.zip"), system, nullptr), 12);
    EXPECT_EQ(HTTPPostFile(orderPackage(), kUp, system, &kCustomer), 7);
}

TEST_F(ThroughTinyproxy, DirectAccessIgnoresTheEnvironmentsProxy)
{
    qputenv("http_proxy", "http://" + proxy.address());
    qputenv("HTTP_PROXY", "http://" + proxy.address());
    EXPECT_EQ(HTTPGetFileEx(kCommon, path("data2.zip"), direct(), nullptr), 0);
    EXPECT_EQ(HTTPPostFile(orderPackage(), kUp, direct(), &kCustomer), 0);
}

}  // namespace
