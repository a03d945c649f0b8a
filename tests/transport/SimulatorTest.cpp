// The main paths of the transfers against the project's distributor simulator.

#include "Peers.h"
#include "TransportFixture.h"
#include "archive/uZipFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// One of the customers that SimulatorPeer generates.
const TAuthInfo kCustomer{QStringLiteral("0042"), QStringLiteral("secret12")};

class WithSimulator : public TransportTest {
protected:
    // SetUp runs after sim was constructed, so each test gets its own generated catalogue and
    // server. A peer that failed to start stops the test with its error message.
    void SetUp() override
    {
        TransportTest::SetUp();
        ASSERT_TRUE(sim.ok()) << sim.error().toStdString();
        pointServerAt(sim.address());
    }
    // Resolves a path inside the simulator's folder, so downloads and uploads can be compared byte
    // for byte.
    QByteArray served(const QString& relative) const { return readAll(sim.root() + "/" + relative); }

    SimulatorPeer sim;
};

TEST_F(WithSimulator, DownloadsTheCommonArchiveAndTheCustomersFiles)
{
    // The common archive is fetched without credentials; the copy must match the served file and
    // pass UnZipValidate.
    ASSERT_EQ(
        HTTPGetFileEx(QStringLiteral("ORVIK/DATA/COMMON/data2.zip"), path("data2.zip"), direct(), nullptr),
        0);
    EXPECT_EQ(readAll(path("data2.zip")), served("ORVIK/DATA/COMMON/data2.zip"));
    EXPECT_EQ(UnZipValidate(path("data2.zip")), 0);

    ASSERT_EQ(
        HTTPGetFileEx(QStringLiteral("ORVIK/DATA/0042/0042.cfg"), path("0042.cfg"), direct(), &kCustomer), 0);
    EXPECT_EQ(readAll(path("0042.cfg")), served("ORVIK/DATA/0042/0042.cfg"));
}

TEST_F(WithSimulator, CredentialOutcomes)
{
    const TAuthInfo wrong{QStringLiteral("0042"), QStringLiteral("wrongpwd")};
    const TAuthInfo other{QStringLiteral("0077"), QStringLiteral("password")};
    const QString cfg = QStringLiteral("ORVIK/DATA/0042/0042.cfg");
    // No credentials, a wrong password and another customer's credentials each fail on the 0042
    // file, while 0077 reads its own. The archive is absent from the customer folder and
    // nothing.zip from the common one, and both give the same code.
    EXPECT_EQ(HTTPGetFileEx(cfg, path("a.cfg"), direct(), nullptr), 13);
    EXPECT_EQ(HTTPGetFileEx(cfg, path("a.cfg"), direct(), &wrong), 6);
    EXPECT_EQ(HTTPGetFileEx(cfg, path("a.cfg"), direct(), &other), 6);
    EXPECT_EQ(HTTPGetFileEx(QStringLiteral("ORVIK/DATA/0077/0077.cfg"), path("b.cfg"), direct(), &other), 0);
    EXPECT_EQ(HTTPGetFileEx(QStringLiteral("ORVIK/DATA/0042/data2.zip"), path("c"), direct(), &kCustomer), 8);
    EXPECT_EQ(HTTPGetFileEx(QStringLiteral("ORVIK/DATA/COMMON/nothing.zip"), path("d"), direct(), nullptr),
              8);
    // None of the failed attempts leaves a.cfg behind.
    EXPECT_FALSE(exists(path("a.cfg")));
}

TEST_F(WithSimulator, FaultsEndInCodesAndLeaveTheTarget)
{
    const QString remote = QStringLiteral("ORVIK/DATA/COMMON/data2.zip");
    writeFile(path("data2.zip"), "old");
    // Each fault is switched on alone, with a reset in between, and the target must still hold
    // "old" after all three failures.
    ASSERT_TRUE(sim.control("fault=drop-body&on=1"));
    EXPECT_EQ(HTTPGetFileEx(remote, path("data2.zip"), direct(), nullptr), 5);
    ASSERT_TRUE(sim.control("reset=1"));
    ASSERT_TRUE(sim.control("fault=no-content-length&on=1"));
    EXPECT_EQ(HTTPGetFileEx(remote, path("data2.zip"), direct(), nullptr), 3);
    ASSERT_TRUE(sim.control("reset=1"));
    ASSERT_TRUE(sim.control("fault=always-401&on=1"));
    EXPECT_EQ(HTTPGetFileEx(remote, path("data2.zip"), direct(), &kCustomer), 6);
    EXPECT_EQ(readAll(path("data2.zip")), "old");
}

TEST_F(WithSimulator, UploadsAnOrderPackage)
{
    const QString package = orderPackage();
    ASSERT_EQ(HTTPPostFile(package, QStringLiteral("ORVIK/DATA/COMMON/up.php"), direct(), &kCustomer), 0);
    // The upload must land in the customer's folder as 1.zip, byte for byte.
    EXPECT_EQ(served("uploads/0042/1.zip"), readAll(package));
}

TEST_F(WithSimulator, RefusedUploads)
{
    const QString up = QStringLiteral("ORVIK/DATA/COMMON/up.php");
    EXPECT_EQ(HTTPPostFile(orderPackage(63), up, direct(), &kCustomer), 3);  // a bad package
    const QString package = orderPackage();
    // An unknown customer, a server-side reject and a refused HEAD each fail, and no upload file
    // exists afterwards.
    const TAuthInfo stranger{QStringLiteral("9999"), QStringLiteral("x")};
    EXPECT_EQ(HTTPPostFile(package, up, direct(), &stranger), 3);
    ASSERT_TRUE(sim.control("fault=upload-reject&on=1"));
    EXPECT_EQ(HTTPPostFile(package, up, direct(), &kCustomer), 3);
    ASSERT_TRUE(sim.control("reset=1"));
    ASSERT_TRUE(sim.control("fault=refuse-head&on=1"));
    EXPECT_EQ(HTTPPostFile(package, up, direct(), &kCustomer), 5);
    EXPECT_FALSE(QFileInfo::exists(sim.root() + "/uploads/0042/1.zip"));
}

// The simulator can also play an authenticating proxy that answers 407 to wrong credentials
// (tinyproxy answers those with 401).
TEST_F(WithSimulator, AsProxyWithCredentials)
{
    // Turns proxy mode on with these credentials, so the proxy and the target server share one
    // address.
    ASSERT_TRUE(sim.control("proxy=puser:ppass"));
    const THttpProxyInfo right{QString::fromLatin1(sim.address()), QStringLiteral("puser"),
                               QStringLiteral("ppass")};
    const THttpProxyInfo wrong{QString::fromLatin1(sim.address()), QStringLiteral("puser"),
                               QStringLiteral("nope")};
    const QString cfg = QStringLiteral("ORVIK/DATA/0042/0042.cfg");
    const QString up = QStringLiteral("ORVIK/DATA/COMMON/up.php");

    EXPECT_EQ(HTTPGetFileEx(cfg, path("0042.cfg"), viaProxy(right), &kCustomer), 0);
    // Wrong proxy credentials and direct access while proxy mode is on give different codes for
    // GET and POST.
    EXPECT_EQ(HTTPGetFileEx(cfg, path("x.cfg"), viaProxy(wrong), &kCustomer), 1);
    EXPECT_EQ(HTTPGetFileEx(cfg, path("x.cfg"), direct(), &kCustomer), 12);
    EXPECT_EQ(HTTPPostFile(orderPackage(), up, viaProxy(right), &kCustomer), 0);
    EXPECT_EQ(HTTPPostFile(orderPackage(), up, viaProxy(wrong), &kCustomer), 8);
    EXPECT_EQ(HTTPPostFile(orderPackage(), up, direct(), &kCustomer), 7);
    // A forced 407 makes even the right credentials fail, with the same code as wrong ones.
    ASSERT_TRUE(sim.control("fault=proxy-407&on=1"));
    EXPECT_EQ(HTTPGetFileEx(cfg, path("x.cfg"), viaProxy(right), &kCustomer), 1);
}

}  // namespace
