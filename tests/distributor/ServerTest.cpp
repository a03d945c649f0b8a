// The simulator as clients meet it: real HTTP on 127.0.0.1 against a generated tree.

#include "AccessCodeEncoder.h"
#include "CatalogueGenerator.h"
#include "HttpClient.h"
#include "OrderPackage.h"
#include "TestSupport.h"
#include "common/AccessCode.h"
#include "common/Cp1251.h"

#include <curl/curl.h>

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

using namespace testdist;

namespace {

// Gives an empty array when the file cannot be opened, so a test comparing against a missing file
// compares with empty bytes instead of stopping here.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Server paths begin with a slash, while file() takes the same path relative to the generated tree
// without it. kOwnCfg sits in customer 0042's own folder and so needs that customer's credentials;
// kUpload is where upload() posts.
const QString kCommonZip = QStringLiteral("/ORVIK/DATA/COMMON/data2.zip");
const QString kOwnCfg = QStringLiteral("/ORVIK/DATA/0042/0042.cfg");
const QString kUpload = QStringLiteral("/ORVIK/DATA/COMMON/up.php");

// One generated tree and one simulator for the whole suite; each test resets the faults.
class SimulatorTest : public ::testing::Test {
protected:
    // Builds one tree and starts one server process for every test in the fixture. The
    // expectations below rest on these three customers: 0042's own .cfg and archive are served,
    // 0100's data2.zip answers 404 although its credentials are accepted, and 0300's Cyrillic
    // password checks how credentials are encoded.
    static void SetUpTestSuite()
    {
        dir_ = new QTemporaryDir;
        distributor::GeneratorOptions o;
        o.outDir = dir_->path();
        o.layout = 23;
        o.catalogue.positions = 300;
        o.customers = {{QStringLiteral("0042"), QStringLiteral("secret12"), true, QStringLiteral("5"), 1},
                       {QStringLiteral("0100"), QStringLiteral("other-pw"), false, QStringLiteral("0"), 0},
                       {QStringLiteral("0300"), QStringLiteral("пароль12"), false, QStringLiteral("0"), 0}};
        distributor::generateTree(o);
        sim_ = new Simulator(dir_->path());
    }
    static void TearDownTestSuite()
    {
        // The simulator goes first: its destructor stops the server process before the directory
        // it serves is removed.
        delete sim_;
        delete dir_;
    }
    void SetUp() override
    {
        // Asserted in every test because the process is shared and could have exited during an
        // earlier test; the start error becomes the failure message.
        ASSERT_TRUE(sim_->running()) << sim_->startError().toStdString();
        ASSERT_TRUE(sim_->control(QStringLiteral("reset=1")));
    }
    static QString file(const QString& rel) { return dir_->filePath(rel); }
    // An empty userPassword sends no Authorization header at all, which is how the tests ask
    // anonymously.
    static HttpResult get(const QString& path, const QByteArray& userPassword = {})
    {
        HttpRequest r{sim_->url(path)};
        r.userPassword = userPassword;
        return http(r);
    }
    static HttpResult head(const QString& path)
    {
        HttpRequest r{sim_->url(path)};
        r.method = "HEAD";
        return http(r);
    }
    // Posts a multipart body built by uploadBody with the boundary that kBoundaryHeader announces,
    // always naming the file ord.zip. The customer travels only as the form's user field; no
    // Authorization header is sent.
    static HttpResult upload(const QString& user, const QByteArray& archive)
    {
        HttpRequest r{sim_->url(kUpload)};
        r.method = "POST";
        r.contentType = kBoundaryHeader;
        r.body = uploadBody(user, QStringLiteral("ord.zip"), archive);
        return http(r);
    }

    static QTemporaryDir* dir_;
    static Simulator* sim_;
};

QTemporaryDir* SimulatorTest::dir_ = nullptr;
Simulator* SimulatorTest::sim_ = nullptr;

}  // namespace

// Headers are keyed by lower-case name, so content-length is looked up that way; its value must
// equal the size of the file on disk, written as decimal text.
TEST_F(SimulatorTest, CommonFileWithContentLength)
{
    const HttpResult r = get(kCommonZip);
    EXPECT_EQ(r.status, 200);
    const QByteArray expected = readFile(file(QStringLiteral("ORVIK/DATA/COMMON/data2.zip")));
    EXPECT_EQ(r.body, expected);
    ASSERT_TRUE(r.hasHeader("content-length"));
    EXPECT_EQ(r.headers.at("content-length"), std::to_string(expected.size()));
}

// Unknown files, the bare COMMON directory and paths outside the tree give 404. Percent-encoded
// dot segments and an empty segment give 400, so the server refuses them as malformed instead of
// looking them up.
TEST_F(SimulatorTest, MissingAndMalformedPaths)
{
    struct Case {
        const char* path;
        long status;
    } cases[] = {
        {"/ORVIK/DATA/COMMON/nothing.zip", 404},
        {"/ORVIK/DATA/COMMON/", 404},  // no listings
        {"/elsewhere.txt", 404},
        {"/ORVIK/DATA/COMMON/%2e%2e/%2e%2e/customers.txt", 400},
        {"/ORVIK/DATA//COMMON/data2.zip", 400},
    };
    for (const Case& c : cases) EXPECT_EQ(get(QString::fromLatin1(c.path)).status, c.status) << c.path;
}

// Every 401 must also carry WWW-Authenticate. An unknown customer is answered 401, not 404, while
// accepted credentials for an absent file give 404. The two Cyrillic cases show that the server
// compares the Authorization bytes with the cp1251 form of the stored password, so the UTF-8 bytes
// of the same letters fail.
TEST_F(SimulatorTest, CustomerFolderNeedsThatCustomersCredentials)
{
    struct Case {
        const char* name;
        const char* path;
        QByteArray credentials;
        long status;
    } cases[] = {
        {"none", "/ORVIK/DATA/0042/0042.cfg", {}, 401},
        {"right", "/ORVIK/DATA/0042/0042.cfg", "0042:secret12", 200},
        {"wrong password", "/ORVIK/DATA/0042/0042.cfg", "0042:secret13", 401},
        {"another customer", "/ORVIK/DATA/0042/0042.cfg", "0100:other-pw", 401},
        {"unknown customer", "/ORVIK/DATA/0777/0777.cfg", "0777:secret12", 401},
        {"own archive", "/ORVIK/DATA/0042/data2.zip", "0042:secret12", 200},
        {"missing file: blocked code", "/ORVIK/DATA/0100/data2.zip", "0100:other-pw", 404},
        {"common needs none", "/ORVIK/DATA/COMMON/UpdateInfo2.zip", {}, 200},
        // Credentials are cp1251 bytes: "пароль12" is EF E0 F0 EE EB FC 31 32.
        {"Cyrillic password in cp1251", "/ORVIK/DATA/0300/0300.cfg",
         "0300:\xEF\xE0\xF0\xEE\xEB\xFC"
         "12",
         200},
        {"Cyrillic password in UTF-8", "/ORVIK/DATA/0300/0300.cfg",
         "0300:\xD0\xBF\xD0\xB0\xD1\x80\xD0\xBE\xD0\xBB\xD1\x8C"
         "12",
         401},
    };
    for (const Case& c : cases) {
        const HttpResult r = get(QString::fromLatin1(c.path), c.credentials);
        EXPECT_EQ(r.status, c.status) << c.name;
        if (c.status == 401) {
            EXPECT_TRUE(r.hasHeader("www-authenticate")) << c.name;
        }
    }
    // The .cfg body is the CRLF-separated text the generator wrote for customer 0042 from its
    // options.
    EXPECT_EQ(get(kOwnCfg, "0042:secret12").body, QByteArray("1\r\n5\r\n1\r\n"));
}

// HEAD on the COMMON directory answers 200 even though GET on it is 404. HEAD on a file leaves the
// body empty because the client asks curl for no body.
TEST_F(SimulatorTest, HeadProbe)
{
    EXPECT_EQ(head(QStringLiteral("/ORVIK/DATA/COMMON/")).status, 200);
    const HttpResult r = head(kCommonZip);
    EXPECT_EQ(r.status, 200);
    EXPECT_TRUE(r.body.isEmpty());
    EXPECT_EQ(head(QStringLiteral("/ORVIK/DATA/COMMON/nothing.zip")).status, 404);
}

// The upload folder is cleared first because the tree outlives single tests. Two identical uploads
// must land as 1.zip and then 2.zip, each holding the exact posted package. Each reply must
// contain the lower-case word successfully.
TEST_F(SimulatorTest, ValidUploadIsStoredPerCustomer)
{
    const QByteArray package = orderPackage(64, 128, 20);
    const QString folder = file(QStringLiteral("uploads/0100"));
    QDir(folder).removeRecursively();
    for (const char* n : {"1", "2"}) {
        const HttpResult r = upload(QStringLiteral("0100"), package);
        EXPECT_EQ(r.status, 200);
        EXPECT_TRUE(r.body.contains("successfully")) << r.body.toStdString();
        EXPECT_EQ(readFile(folder + QStringLiteral("/%1.zip").arg(QLatin1String(n))), package);
    }
}

// A refused upload still answers HTTP 200; the refusal shows only in a body that begins with
// ERROR: and lacks successfully. Nothing may be stored, so neither customer's upload folder exists
// afterwards, the unknown 0777 included.
TEST_F(SimulatorTest, InvalidUploadsAreRefusedAndNotStored)
{
    QDir(file(QStringLiteral("uploads/0042"))).removeRecursively();
    struct Case {
        const char* name;
        QString user;
        QByteArray archive;
    } cases[] = {
        {"items of 100 bytes", QStringLiteral("0042"), orderPackage(64, 100, 20)},
        {"header of 65 bytes", QStringLiteral("0042"), orderPackage(65, 64, 20)},
        {"info missing", QStringLiteral("0042"), orderPackage(64, 64, -1)},
        {"unknown customer", QStringLiteral("0777"), orderPackage(64, 64, 20)},
        {"not a zip", QStringLiteral("0042"), QByteArray("abc")},
    };
    for (const Case& c : cases) {
        const HttpResult r = upload(c.user, c.archive);
        EXPECT_EQ(r.status, 200) << c.name;
        EXPECT_FALSE(r.body.contains("successfully")) << c.name;
        EXPECT_TRUE(r.body.startsWith("ERROR: ")) << c.name << ": " << r.body.toStdString();
    }
    EXPECT_FALSE(QDir(file(QStringLiteral("uploads/0042"))).exists());
    EXPECT_FALSE(QDir(file(QStringLiteral("uploads/0777"))).exists());
}

TEST_F(SimulatorTest, DropBodyCutsTheTransferShort)
{
    // With drop-body the server still announces the full length but sends only the first half, for
    // example 500 of 1000 bytes. Curl then reports CURLE_PARTIAL_FILE while the status stays 200.
    ASSERT_TRUE(sim_->control(QStringLiteral("fault=drop-body&on=1")));
    const HttpResult r = get(kCommonZip);
    const QByteArray full = readFile(file(QStringLiteral("ORVIK/DATA/COMMON/data2.zip")));
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.headers.at("content-length"), std::to_string(full.size()));
    EXPECT_EQ(r.curlCode, CURLE_PARTIAL_FILE);
    EXPECT_EQ(r.body, full.left(full.size() / 2));
}

TEST_F(SimulatorTest, NoContentLengthStillSendsTheFile)
{
    // Without Content-Length and without chunked encoding, the body can only end when the
    // connection closes, and the whole file must still arrive.
    ASSERT_TRUE(sim_->control(QStringLiteral("fault=no-content-length&on=1")));
    const HttpResult r = get(kCommonZip);
    EXPECT_EQ(r.status, 200);
    EXPECT_FALSE(r.hasHeader("content-length"));
    EXPECT_FALSE(r.hasHeader("transfer-encoding"));
    EXPECT_EQ(r.body, readFile(file(QStringLiteral("ORVIK/DATA/COMMON/data2.zip"))));
}

TEST_F(SimulatorTest, Always401EvenWithRightCredentials)
{
    // always-401 reaches even the common files, which otherwise need no credentials; switching it
    // off restores normal answers within the same test.
    ASSERT_TRUE(sim_->control(QStringLiteral("fault=always-401&on=1")));
    EXPECT_EQ(get(kOwnCfg, "0042:secret12").status, 401);
    EXPECT_EQ(get(kCommonZip).status, 401);
    ASSERT_TRUE(sim_->control(QStringLiteral("fault=always-401&on=0")));
    EXPECT_EQ(get(kOwnCfg, "0042:secret12").status, 200);
}

TEST_F(SimulatorTest, RefuseHead)
{
    // refuse-head answers HEAD with 403, while GET of a file is untouched.
    ASSERT_TRUE(sim_->control(QStringLiteral("fault=refuse-head&on=1")));
    EXPECT_EQ(head(QStringLiteral("/ORVIK/DATA/COMMON/")).status, 403);
    EXPECT_EQ(get(kCommonZip).status, 200);
}

TEST_F(SimulatorTest, UploadRejectAnswersWithoutTheWord)
{
    // The reply differs from a success only by the capital S, so a case-sensitive check for the
    // lower-case word sees a refusal.
    ASSERT_TRUE(sim_->control(QStringLiteral("fault=upload-reject&on=1")));
    const HttpResult r = upload(QStringLiteral("0042"), orderPackage(64, 64, 20));
    EXPECT_EQ(r.status, 200);
    EXPECT_TRUE(r.body.contains("Successfully"));
    EXPECT_FALSE(r.body.contains("successfully"));
}

TEST_F(SimulatorTest, Proxy407WhateverTheProxyCredentials)
{
    // proxy-407 answers every method with 407 and Proxy-Authenticate, even when the request goes
    // straight to the server with a Proxy-Authorization header. Uploads are refused the same way.
    ASSERT_TRUE(sim_->control(QStringLiteral("fault=proxy-407&on=1")));
    HttpRequest r{sim_->url(kCommonZip)};
    r.proxyHeader = "Basic " + QByteArray("pu:pp").toBase64();
    for (const QByteArray& method : {QByteArray("GET"), QByteArray("HEAD")}) {
        r.method = method;
        const HttpResult res = http(r);
        EXPECT_EQ(res.status, 407) << method.constData();
        EXPECT_TRUE(res.hasHeader("proxy-authenticate")) << method.constData();
    }
    EXPECT_EQ(upload(QStringLiteral("0042"), orderPackage(64, 64, 20)).status, 407);
}

TEST_F(SimulatorTest, ProxyCredentialsThenServerCredentials)
{
    // Proxy credentials are checked first. No proxy credentials or a wrong proxy password gives
    // 407. The right proxy pair without customer credentials gives 401. Both together give 200
    // with the real .cfg body.
    ASSERT_TRUE(sim_->control(QStringLiteral("proxy=pu:pp")));
    // Talked to as a proxy: absolute URLs, Proxy-Authorization checked first, then the customer's.
    HttpRequest r{QStringLiteral("http://distributor.invalid") + kOwnCfg};
    // An empty path makes url() return just the scheme, host and port. Curl uses that as the proxy
    // address while the request names a host under .invalid.
    r.viaProxy = sim_->url(QString());
    EXPECT_EQ(http(r).status, 407);
    r.proxyHeader = "Basic " + QByteArray("pu:wrong").toBase64();
    EXPECT_EQ(http(r).status, 407);
    r.proxyHeader = "Basic " + QByteArray("pu:pp").toBase64();
    EXPECT_EQ(http(r).status, 401);
    r.userPassword = "0042:secret12";
    const HttpResult ok = http(r);
    EXPECT_EQ(ok.status, 200);
    EXPECT_EQ(ok.body, QByteArray("1\r\n5\r\n1\r\n"));

    // A proxy user of Cyrillic letters ("прокси:пароль", set as UTF-8 text) is met by its cp1251 bytes.
    ASSERT_TRUE(sim_->control(QStringLiteral("proxy=") +
                              QString::fromLatin1(QUrl::toPercentEncoding(QStringLiteral("прокси:пароль")))));
    // These bytes pass while the UTF-8 encoding of the same text gets 407, so proxy credentials
    // follow the same cp1251 rule as customer passwords.
    r.proxyHeader = "Basic " + QByteArray("\xEF\xF0\xEE\xEA\xF1\xE8:\xEF\xE0\xF0\xEE\xEB\xFC").toBase64();
    EXPECT_EQ(http(r).status, 200);
    r.proxyHeader = "Basic " + QStringLiteral("прокси:пароль").toUtf8().toBase64();
    EXPECT_EQ(http(r).status, 407);
}

TEST_F(SimulatorTest, ControlRejectsUnknownSwitches)
{
    // control() is false for an unknown fault name, for an on value other than 0 or 1, and for an
    // unknown key. The status listing is read with a plain get because control() only reports
    // success; its first line names the active faults.
    EXPECT_FALSE(sim_->control(QStringLiteral("fault=melt-down&on=1")));
    EXPECT_FALSE(sim_->control(QStringLiteral("fault=drop-body&on=yes")));
    EXPECT_FALSE(sim_->control(QStringLiteral("nonsense=1")));
    ASSERT_TRUE(sim_->control(QStringLiteral("fault=refuse-head&on=1")));
    const HttpResult status = get(QStringLiteral("/__control?status=1"));
    EXPECT_TRUE(status.body.startsWith("faults: refuse-head\n")) << status.body.toStdString();
}

// The process runs on its own smaller tree, with faults given as repeated --fault options, both
// active from the start. After a clean stop, stderr must log the request line with its status. It
// must never hold the customer password, the Base64 Authorization credentials, or the proxy
// password set through control.
TEST(SimulatorProcess, FaultsFromTheCommandLineAndCleanStopWithoutCredentialsInTheLog)
{
    QTemporaryDir dir;
    distributor::GeneratorOptions o;
    o.outDir = dir.path();
    o.catalogue.positions = 20;
    o.customers = {{QStringLiteral("0042"), QStringLiteral("secret12"), false, QStringLiteral("0"), 0}};
    distributor::generateTree(o);
    Simulator sim(dir.path(), {QStringLiteral("--fault"), QStringLiteral("refuse-head"),
                               QStringLiteral("--fault"), QStringLiteral("upload-reject")});
    ASSERT_TRUE(sim.running()) << sim.startError().toStdString();
    HttpRequest h{sim.url(QStringLiteral("/ORVIK/DATA/COMMON/"))};
    h.method = "HEAD";
    EXPECT_EQ(http(h).status, 403);
    HttpRequest g{sim.url(kOwnCfg)};
    g.userPassword = "0042:secret12";
    EXPECT_EQ(http(g).status, 200);
    EXPECT_TRUE(sim.control(QStringLiteral("proxy=pu:proxysecret")));

    // The log is filled only by stop() or interrupt(), so it is read after the process has ended.
    EXPECT_EQ(sim.stop(), 0);
    const QByteArray log = sim.log();
    EXPECT_TRUE(log.contains("GET /ORVIK/DATA/0042/0042.cfg 200")) << log.toStdString();
    for (const QByteArray& secret :
         {QByteArray("secret12"), QByteArray("0042:secret12").toBase64(), QByteArray("proxysecret")})
        EXPECT_FALSE(log.contains(secret)) << secret.constData();
}

// The root is an empty directory with no generated tree or customers file, and the server must
// still start and answer HEAD on the common folder. interrupt() sends SIGINT, and the process must
// exit with code 0.
TEST(SimulatorProcess, CtrlCStopsItCleanly)
{
    QTemporaryDir dir;
    Simulator sim(dir.path());
    ASSERT_TRUE(sim.running()) << sim.startError().toStdString();
    HttpRequest h{sim.url(QStringLiteral("/ORVIK/DATA/COMMON/"))};
    h.method = "HEAD";
    EXPECT_EQ(http(h).status, 200);  // answered even before any file exists
    EXPECT_EQ(sim.interrupt(), 0);
}

// The customers file in the root is read at start. Its second line has no colon, so the process
// exits before announcing a port, and the start error names the file and that line.
TEST(SimulatorProcess, CustomersFileWithBadLineStopsTheStart)
{
    QTemporaryDir dir;
    QFile f(dir.filePath(QStringLiteral("customers.txt")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("0042:secret12\nno-colon-here\n");
    f.close();
    Simulator sim(dir.path());
    EXPECT_FALSE(sim.running());
    EXPECT_TRUE(sim.startError().contains("customers.txt:2")) << sim.startError().toStdString();
}

// The access code round-trips through the client's decoder and then serves as the only customer
// line given by --customers; the tree holds just that customer's .cfg. The server must accept the
// encoded user and password and refuse another password.
TEST(SimulatorProcess, CustomerGivenByAccessCode)
{
    // The result is dereferenced directly, so the test relies on encoding succeeding for these
    // inputs.
    const QString code = *distributor::encodeAccessCode(QStringLiteral("0042"), QStringLiteral("secret12"));
    const TDecodedAccessCode decoded = DecodeAccessCode(code);  // the client's reading of the code
    EXPECT_EQ(decoded.UserID, QStringLiteral("0042"));
    EXPECT_EQ(decoded.Password, QStringLiteral("secret12"));

    QTemporaryDir dir;
    QDir().mkpath(dir.filePath(QStringLiteral("ORVIK/DATA/0042")));
    QFile cfg(dir.filePath(QStringLiteral("ORVIK/DATA/0042/0042.cfg")));
    ASSERT_TRUE(cfg.open(QIODevice::WriteOnly));
    cfg.write("0\r\n0\r\n");
    cfg.close();
    QFile customers(dir.filePath(QStringLiteral("codes.txt")));
    ASSERT_TRUE(customers.open(QIODevice::WriteOnly));
    customers.write(code.toLatin1() + "\n");
    customers.close();

    Simulator sim(dir.path(), {QStringLiteral("--customers"), customers.fileName()});
    ASSERT_TRUE(sim.running()) << sim.startError().toStdString();
    HttpRequest r{sim.url(kOwnCfg)};
    r.userPassword = "0042:secret12";
    EXPECT_EQ(http(r).status, 200);
    r.userPassword = "0042:secret13";
    EXPECT_EQ(http(r).status, 401);
}

// The codes the simulator issues for Cyrillic passwords are read by the client exactly as the
// simulator reads them: the same password, the same cp1251 bytes.
TEST(SimulatorProcess, AccessCodeCommandForCyrillicPasswordDecodesInTheClient)
{
    // Runs the binary's access-code command and waits up to ten seconds. The expected code is
    // fixed text, so any change in how codes are built shows here first.
    QProcess p;
    p.start(testsupport::binDir() + QStringLiteral("/orvik-distributor"),
            {QStringLiteral("access-code"), QStringLiteral("0042"), QStringLiteral("пароль12")});
    ASSERT_TRUE(p.waitForFinished(10000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const QString code = QString::fromLatin1(p.readAllStandardOutput().trimmed());
    EXPECT_EQ(code, QStringLiteral("217-229-518-386-575-607-401-440-316-247"));
    const TDecodedAccessCode decoded = DecodeAccessCode(code);
    EXPECT_EQ(decoded.UserID, QStringLiteral("0042"));
    EXPECT_EQ(decoded.Password, QStringLiteral("пароль12"));
    EXPECT_EQ(ToCp1251(decoded.Password), QByteArray("\xEF\xE0\xF0\xEE\xEB\xFC"
                                                     "12"));

    // The simulator takes the same code as its customer and wants those bytes.
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath(QStringLiteral("ORVIK/DATA/0042")));
    QFile cfg(dir.filePath(QStringLiteral("ORVIK/DATA/0042/0042.cfg")));
    ASSERT_TRUE(cfg.open(QIODevice::WriteOnly));
    cfg.write("0\r\n0\r\n");
    cfg.close();
    QFile customers(dir.filePath(QStringLiteral("codes.txt")));
    ASSERT_TRUE(customers.open(QIODevice::WriteOnly));
    customers.write(code.toLatin1() + "\n");
    customers.close();
    Simulator sim(dir.path(), {QStringLiteral("--customers"), customers.fileName()});
    ASSERT_TRUE(sim.running()) << sim.startError().toStdString();
    HttpRequest r{sim.url(kOwnCfg)};
    // The password is sent as the cp1251 bytes of the decoded text, which is what the server
    // compares.
    r.userPassword = "0042:" + ToCp1251(decoded.Password);
    EXPECT_EQ(http(r).status, 200);
}
