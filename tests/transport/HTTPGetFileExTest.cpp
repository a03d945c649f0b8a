/*
 * Drives HTTPGetFileEx against a ScriptedServer that plays back a fixed list of answers. Each test
 * then checks the returned code, the target file, the temporary file beside it (target plus
 * ".down") and what the server received. Every download test first points the transport at the
 * scripted server with pointServerAt. Most also seed the target with kOld, so a failed download
 * can be shown to leave it untouched. A table of answer cases covers failures that depend only on
 * the reply; single tests cover credentials, progress, timeouts, the rename, proxies and the
 * progress and error texts.
 */
#include "TestSupport.h"
#include "TransportFixture.h"
#include "archive/uZipFiles.h"
#include "common/OperationUi.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

using Step = ScriptedServer::Step;

// Returns the file's bytes, or the marker "<missing>" when it cannot be opened. An absent file
// therefore never compares equal to an expected empty body, such as the one in
// EmptyFileShowsTheByteCountForm.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Replaces any existing content. The tests use it both to seed the target with kOld and to plant a
// stale temporary file.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Writes three files into a pkg folder and zips them into ord.zip, returning the zip's path. Only
// Order.ord takes its size from orderSize; the other two have fixed sizes of 128 and 20 bytes.
QString TransportTest::orderPackage(int orderSize)
{
    QDir(path("pkg")).mkpath(".");
    writeFile(path("pkg/Order.ord"), QByteArray(orderSize, 'o'));
    writeFile(path("pkg/OrderItems.oim"), QByteArray(128, 'i'));
    writeFile(path("pkg/info.dat"), QByteArray(20, 'n'));
    ZipFilesToArchive(path("ord.zip"),
                      {path("pkg/Order.ord"), path("pkg/OrderItems.oim"), path("pkg/info.dat")});
    return path("ord.zip");
}

bool exists(const QString& path)
{
    return QFileInfo::exists(path);
}

namespace {

// Remote path without a leading slash. The request line adds the slash, giving "GET /" followed by
// this path, as the preemptive-credentials test checks.
const QString kRemote = QStringLiteral("ORVIK/DATA/0042/data2.zip");
// Seeded into the target before a download, so a failing download can be shown to leave the old
// content in place.
const QByteArray kOld = "previous price archive";

// Hands raw bytes to ScriptedServer::reply unchanged. The cases below use it for answers whose
// status line or headers are irregular.
Step statusLine(const QByteArray& head)
{
    return ScriptedServer::reply(head);
}

// ---------------------------------------------------------------------------------------------
// Outcomes that depend only on what the server answers.

struct AnswerCase {
    // Becomes the test name through PrintTo and the name generator at the instantiation, so it
    // must stay a valid gtest name made of letters, digits and underscores.
    const char* name;
    // A factory rather than a list, so each test instance builds its own steps when it calls
    // script().
    std::function<QList<Step>()> script;
    // Chooses whether the test passes the shared credentials or nullptr to HTTPGetFileEx.
    bool withAuth;
    // Return code HTTPGetFileEx must give for this answer.
    qint32 code;
    int requests;  // how many requests the server must have seen
};

// Lets gtest print a case by its name in failure output instead of dumping the struct's bytes.
void PrintTo(const AnswerCase& c, std::ostream* os)
{
    *os << c.name;
}

// Each entry pairs a scripted answer with the expected code and request count. A 401 with
// credentials leads to a second request. A 401 without credentials, a 302 and a 407 with no proxy
// configured each stop after one request.
const AnswerCase kAnswerCases[] = {
    {"NotFound", [] { return QList<Step>{ScriptedServer::status(404, "no such file")}; }, true, 8, 1},
    {"BadRequest", [] { return QList<Step>{ScriptedServer::status(400)}; }, false, 8, 1},
    {"ServerError", [] { return QList<Step>{ScriptedServer::status(500, "oops")}; }, true, 14, 1},
    {"RedirectIsNotFollowed",
     [] { return QList<Step>{ScriptedServer::status(302, {}, "Location: http://127.0.0.1:1/x\r\n")}; }, true,
     14, 1},
    {"NoContentLength",
     [] {
         // An HTTP/1.0 body ended by the close, with no Content-Length. The expected 3 is the same
         // code a length too large for 32 bits gives.
         return QList<Step>{statusLine("HTTP/1.0 200 OK\r\nConnection: close\r\n\r\nbody without length")};
     },
     true, 3, 1},
    {"NegativeContentLength",
     [] {
         // A negative Content-Length gives 5, not the 3 that a missing length gives.
         return QList<Step>{
             statusLine("HTTP/1.1 200 OK\r\nContent-Length: -5\r\nConnection: close\r\n\r\nabc")};
     },
     true, 5, 1},
    {"ContentLengthBeyond32Bits",
     [] {
         // 99999999999 exceeds the quint32 maximum of 4294967295, and the expected code equals
         // that of a missing length.
         return QList<Step>{
             statusLine("HTTP/1.1 200 OK\r\nContent-Length: 99999999999\r\nConnection: close\r\n\r\nabc")};
     },
     true, 3, 1},
    {"UnauthorisedWithoutAuthInfo", [] { return QList<Step>{ScriptedServer::status(401)}; }, false, 13, 1},
    {"UnauthorisedTwice", [] { return QList<Step>{ScriptedServer::status(401)}; }, true, 6, 2},
    {"UnauthorisedThenNotFound",
     [] {
         return QList<Step>{ScriptedServer::status(401), ScriptedServer::status(404)};
     },
     true, 8, 2},
    {"UnauthorisedThenDropped",
     [] {
         return QList<Step>{ScriptedServer::status(401), ScriptedServer::drop()};
     },
     true, 4, 2},
    {"ProxyAuthWithoutProxy", [] { return QList<Step>{ScriptedServer::status(407)}; }, true, 12, 1},
    {"EmptyReply", [] { return QList<Step>{ScriptedServer::drop()}; }, true, 5, 1},
    {"GarbledStatusLine",
     [] { return QList<Step>{statusLine("HTTP/1.1 abc OK\r\nContent-Length: 3\r\n\r\nabc")}; }, true, 5, 1},
    {"NoStatusLineAtAll", [] { return QList<Step>{statusLine("just some bytes\r\n")}; }, true, 11, 1},
    {"BodyCutShort",
     [] {
         // Only 10 of the announced 100 bytes arrive before the close, which gives 5.
         return QList<Step>{
             statusLine("HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n\r\n0123456789")};
     },
     true, 5, 1},
    {"BodyStalls",
     [] {
         // Sends 10 of 100 bytes and then stalls for 10000, far past the 6000 ms the test allows.
         // The download must therefore end on its own timeout.
         return QList<Step>{[](const ScriptedServer::Peer& peer, const QByteArray&) {
             peer.send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n0123456789");
             peer.stall(10000);
         }};
     },
     true, 5, 1},
};

// Runs the shared test once per entry of kAnswerCases.
class DownloadAnswer : public TransportTest, public ::testing::WithParamInterface<AnswerCase> {};

// For each case, checks the code, the time bound, that kOld is still in the target, and how many
// requests reached the server.
TEST_P(DownloadAnswer, GivesItsCodeAndLeavesTheTargetAlone)
{
    const AnswerCase& c = GetParam();
    ScriptedServer server(c.script());
    pointServerAt(server.address());
    const QString target = path("data2.zip");
    writeFile(target, kOld);
    const TAuthInfo auth{QStringLiteral("0042"), QStringLiteral("secret12")};

    QElapsedTimer clock;
    clock.start();
    // The credentials pointer is nullptr when withAuth is false. That is what separates
    // UnauthorisedWithoutAuthInfo (13) from the 401 cases that retry.
    EXPECT_EQ(HTTPGetFileEx(kRemote, target, direct(), c.withAuth ? &auth : nullptr), c.code);
    EXPECT_LT(clock.elapsed(), 6000) << "a bad peer must not hold the download";
    EXPECT_EQ(readAll(target), kOld);
    EXPECT_EQ(server.requests().size(), c.requests);
}

// The generator names each instance after its case, giving names such as
// Answers/DownloadAnswer.GivesItsCodeAndLeavesTheTargetAlone/NotFound.
INSTANTIATE_TEST_SUITE_P(Answers, DownloadAnswer, ::testing::ValuesIn(kAnswerCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------

class Download : public TransportTest {};

// A full successful download: the content, removal of the stale temporary file, the single
// request's line and headers, and the first and last progress lines.
TEST_F(Download, ReceivesTheFileWithPreemptiveCredentialsAndProgress)
{
    QByteArray body(300 * 1024, '\0');
    // Fills 300 KiB with a pattern that shifts per 256-byte block. Byte 1 is 7, and byte 256 is
    // 1792 + 1 = 1793, which wraps to 1. So block k starts at k mod 256, and neighbouring blocks
    // differ instead of repeating.
    for (int i = 0; i < body.size(); ++i) body[i] = char(i * 7 + i / 256);
    ScriptedServer server({ScriptedServer::status(200, body)});
    pointServerAt(server.address());
    const QString target = path("data2.zip");
    writeFile(target, kOld);
    // The stale temporary file must neither end up in the target nor survive a successful
    // download.
    writeFile(target + ".down", "leftover of an earlier attempt");
    const TAuthInfo auth{QStringLiteral("0042"), QStringLiteral("secret12")};
    testsupport::RecordingUi ui;

    ASSERT_EQ(HTTPGetFileEx(kRemote, target, direct(), &auth, &ui), 0);

    EXPECT_EQ(readAll(target), body);
    EXPECT_FALSE(exists(target + ".down"));
    ASSERT_EQ(server.requests().size(), 1);
    const QByteArray request = server.requests().first();
    EXPECT_EQ(requestLine(request), "GET /ORVIK/DATA/0042/data2.zip HTTP/1.1");
    // Credentials go out on the first request without waiting for a 401; the server saw only one
    // request.
    EXPECT_EQ(requestHeader(request, "Authorization"), basic("0042", "secret12"));
    // Without a proxy, no Proxy-Authorization header is sent.
    EXPECT_TRUE(requestHeader(request, "Proxy-Authorization").isEmpty());
    EXPECT_EQ(requestHeader(request, "Pragma"), "no-cache");
    EXPECT_EQ(requestHeader(request, "User-Agent"), HttpUserAgent().toUtf8());
    // Only the first and last lines are pinned, so the number of intermediate lines is left free.
    ASSERT_GE(ui.progress.size(), 2);
    EXPECT_EQ(ui.progress.first(), QStringLiteral("Загрузка файла. Завершено 0%"));
    EXPECT_EQ(ui.progress.last(), QStringLiteral("Загрузка файла. Завершено 100%"));
}

TEST_F(Download, EmptyFileShowsTheByteCountForm)
{
    ScriptedServer server({ScriptedServer::status(200, QByteArray())});
    pointServerAt(server.address());
    testsupport::RecordingUi ui;
    ASSERT_EQ(HTTPGetFileEx(kRemote, path("empty.cfg"), direct(), nullptr, &ui), 0);
    EXPECT_EQ(readAll(path("empty.cfg")), QByteArray());
    // With a total of 0 the text switches from the percent form to the byte-count form, and
    // exactly one line is shown.
    EXPECT_EQ(ui.progress, QStringList{QStringLiteral("Загрузка файла. Скачано 0 байт")});
}

// After a 401 the call repeats the request once. The second request carries Basic credentials
// built from the user and password in auth.
TEST_F(Download, RetriesOnceWithCredentialsOnANewConnection)
{
    ScriptedServer server({ScriptedServer::status(401), ScriptedServer::status(200, "cfg body")});
    pointServerAt(server.address());
    const TAuthInfo auth{QStringLiteral("0042"), QStringLiteral("secret12")};
    ASSERT_EQ(HTTPGetFileEx(QStringLiteral("ORVIK/DATA/0042/0042.cfg"), path("0042.cfg"), direct(), &auth),
              0);
    EXPECT_EQ(readAll(path("0042.cfg")), "cfg body");
    ASSERT_EQ(server.requests().size(), 2);
    EXPECT_EQ(requestHeader(server.requests().at(1), "Authorization"), basic("0042", "secret12"));
}

// A 404 leaves an empty temporary file and no target. The next successful call has to cope with
// that leftover and leaves no temporary file behind.
TEST_F(Download, NotFoundLeavesAnEmptyTemporaryFileThatTheNextCallRemoves)
{
    ScriptedServer server({ScriptedServer::status(404), ScriptedServer::status(200, "fresh")});
    pointServerAt(server.address());
    const QString target = path("data2.zip");
    ASSERT_EQ(HTTPGetFileEx(kRemote, target, direct(), nullptr), 8);
    EXPECT_TRUE(exists(target + ".down"));
    EXPECT_EQ(readAll(target + ".down"), QByteArray());
    EXPECT_FALSE(exists(target));
    ASSERT_EQ(HTTPGetFileEx(kRemote, target, direct(), nullptr), 0);
    EXPECT_EQ(readAll(target), "fresh");
    EXPECT_FALSE(exists(target + ".down"));
}

// A body shorter than its Content-Length gives 5 with LastWinInetError 12030, no system error.
// 12030 is the code CURLE_PARTIAL_FILE maps to in HttpSessionTest.
TEST_F(Download, ShortBodyKeepsTheOldTargetAndNamesTheBrokenConnection)
{
    ScriptedServer server({ScriptedServer::reply("HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\nonly part")});
    pointServerAt(server.address());
    writeFile(path("data2.zip"), kOld);
    EXPECT_EQ(HTTPGetFileEx(kRemote, path("data2.zip"), direct(), nullptr), 5);
    EXPECT_EQ(readAll(path("data2.zip")), kOld);
    EXPECT_EQ(LastWinInetError, 12030);
    EXPECT_EQ(LastSystemError, 0);
}

TEST_F(Download, RefusedConnectionGivesSevenAnd12029)
{
    int port = 0;
    {
        // Opens and at once destroys a server to get a local port with nothing listening, so the
        // connection is refused.
        ScriptedServer closed({});
        port = closed.port();
    }
    pointServerAt("127.0.0.1:" + QByteArray::number(port));
    // Refusal gives 7 and 12029, the code CURLE_COULDNT_CONNECT maps to.
    EXPECT_EQ(HTTPGetFileEx(kRemote, path("data2.zip"), direct(), nullptr), 7);
    EXPECT_EQ(LastWinInetError, 12029);
    EXPECT_EQ(LastSystemError, 0);
}

TEST_F(Download, SilentPeerTimesOutWith12002)
{
    // A peer that accepts and then sends nothing must time out in under 6000 ms. It must give
    // 12002, the code CURLE_OPERATION_TIMEDOUT maps to, and leave kOld in place.
    ScriptedServer server({ScriptedServer::silent(10000)});
    pointServerAt(server.address());
    writeFile(path("data2.zip"), kOld);
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(HTTPGetFileEx(kRemote, path("data2.zip"), direct(), nullptr), 5);
    EXPECT_LT(clock.elapsed(), 6000);
    EXPECT_EQ(LastWinInetError, 12002);
    EXPECT_EQ(readAll(path("data2.zip")), kOld);
}

TEST_F(Download, TricklingPeerIsGivenUp)
{
    // Sends the head, then one byte per 300 stall, 100 times. That is 30000 in all, three times
    // the 10000 ms bound, so the download must give up even though bytes keep arriving.
    ScriptedServer server({[](const ScriptedServer::Peer& peer, const QByteArray&) {
        peer.send("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n");
        for (int i = 0; i < 100; ++i) {
            peer.send("x");
            peer.stall(300);
        }
    }});
    pointServerAt(server.address());
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(HTTPGetFileEx(kRemote, path("data2.zip"), direct(), nullptr), 5);
    EXPECT_LT(clock.elapsed(), 10000);
    EXPECT_EQ(LastWinInetError, 12002);
    // No target existed before, and none may be created from the partial body.
    EXPECT_FALSE(exists(path("data2.zip")));
}

TEST_F(Download, UnknownAccessTypeOpensNothing)
{
    ScriptedServer server({ScriptedServer::status(200, "x")});
    pointServerAt(server.address());
    // Access type 2 is one HTTPOpenSession rejects, so no request is made. LastSystemError is 6,
    // the value HTTPGetLastError gives for a null handle.
    EXPECT_EQ(HTTPGetFileEx(kRemote, path("data2.zip"), THttpConnectInfo{2, nullptr}, nullptr), 5);
    EXPECT_EQ(LastSystemError, 6);
    EXPECT_EQ(server.requests().size(), 0);
}

TEST_F(Download, TargetThatCannotBeDeletedKeepsTheDataInTheTemporaryFile)
{
    ScriptedServer server({ScriptedServer::status(200, "new data")});
    pointServerAt(server.address());
    const QString target = path("data2.zip");
    ASSERT_TRUE(QDir().mkpath(target + "/inside"));  // a non-empty folder in the target's place
    // The non-empty folder cannot be replaced by the download. The call gives -1 and leaves the
    // received bytes in the temporary file.
    EXPECT_EQ(HTTPGetFileEx(kRemote, target, direct(), nullptr), -1);
    EXPECT_EQ(readAll(target + ".down"), "new data");
}

TEST_F(Download, TemporaryFileThatCannotBeCreatedGivesMinusOne)
{
    ScriptedServer server({ScriptedServer::status(200, "x")});
    pointServerAt(server.address());
    // The parent folders do not exist, so the temporary file cannot be created and the call gives
    // -1.
    EXPECT_EQ(HTTPGetFileEx(kRemote, path("no/such/folder/data2.zip"), direct(), nullptr), -1);
}

// The temporary file vanishes between the last block and the rename (another program
// cleaned the folder): the rename fails.
struct VanishingTempUi : testsupport::RecordingUi {
    // Path of the temporary file to delete; the test sets it before the download.
    QString temp;
    // Records the line first so the base class still keeps it, then removes the file once the 100%
    // line arrives.
    void ShowDownloadProgress(const QString& text) override
    {
        RecordingUi::ShowDownloadProgress(text);
        if (text.endsWith(QLatin1String("100%"))) QFile::remove(temp);
    }
};

TEST_F(Download, RenameFailureGivesNine)
{
    ScriptedServer server({ScriptedServer::status(200, "payload")});
    pointServerAt(server.address());
    VanishingTempUi ui;
    ui.temp = path("data2.zip.down");
    writeFile(path("data2.zip"), kOld);
    // With the temporary file gone the rename fails, which gives 9.
    EXPECT_EQ(HTTPGetFileEx(kRemote, path("data2.zip"), direct(), nullptr, &ui), 9);
}

// Implements DownloadProgressObserver as well as the recording UI, so the test receives the raw
// numbers alongside the text lines.
struct NumbersUi : testsupport::RecordingUi, DownloadProgressObserver {
    QList<QPair<quint32, quint32>> numbers;
    // Stores each (total, received) pair in the order reported.
    void DownloadProgress(quint32 total, quint32 received) override { numbers.append({total, received}); }
};

TEST_F(Download, ObserverGetsTheRawNumbers)
{
    ScriptedServer server({ScriptedServer::status(200, "12345")});
    pointServerAt(server.address());
    NumbersUi ui;
    ASSERT_EQ(HTTPGetFileEx(kRemote, path("f"), direct(), nullptr, &ui), 0);
    ASSERT_GE(ui.numbers.size(), 2);
    // For the 5-byte body the first pair is (5, 0), before any data, and the last is (5, 5).
    EXPECT_EQ(ui.numbers.first(), qMakePair(5u, 0u));
    EXPECT_EQ(ui.numbers.last(), qMakePair(5u, 5u));
}

// ---------------------------------------------------------------------------------------------
// Through a proxy (the scripted peer plays the proxy: it gets the absolute request URI).

class DownloadViaProxy : public TransportTest {
protected:
    // Server credentials shared by the proxy tests.
    const TAuthInfo auth{QStringLiteral("0042"), QStringLiteral("secret12")};
    // Uses the scripted peer's address as the proxy, with fixed proxy credentials that the tests
    // compare through basic().
    THttpProxyInfo proxyInfo(const ScriptedServer& proxy) const
    {
        return THttpProxyInfo{QString::fromLatin1(proxy.address()), QStringLiteral("puser"),
                              QStringLiteral("ppass")};
    }
};

TEST_F(DownloadViaProxy, SendsBothHeadersAtOnceToTheProxy)
{
    ScriptedServer proxy({ScriptedServer::status(200, "via proxy")});
    // This server name is never contacted; it only appears in the absolute URI sent to the proxy.
    pointServerAt("orvik.example:8080");
    const THttpProxyInfo info = proxyInfo(proxy);
    ASSERT_EQ(HTTPGetFileEx(kRemote, path("data2.zip"), viaProxy(info), &auth), 0);
    const QByteArray request = proxy.requests().first();
    EXPECT_EQ(requestLine(request), "GET http://orvik.example:8080/ORVIK/DATA/0042/data2.zip HTTP/1.1");
    // Proxy and server credentials both go out on the first request.
    EXPECT_EQ(requestHeader(request, "Proxy-Authorization"), basic("puser", "ppass"));
    EXPECT_EQ(requestHeader(request, "Authorization"), basic("0042", "secret12"));
}

TEST_F(DownloadViaProxy, ProxyRefusingTwiceGivesOne)
{
    ScriptedServer proxy({ScriptedServer::status(407)});
    pointServerAt("orvik.example");
    const THttpProxyInfo info = proxyInfo(proxy);
    // A 407 is retried once with proxy credentials, and a second 407 gives 1.
    EXPECT_EQ(HTTPGetFileEx(kRemote, path("data2.zip"), viaProxy(info), &auth), 1);
    ASSERT_EQ(proxy.requests().size(), 2);
    EXPECT_EQ(requestHeader(proxy.requests().at(1), "Proxy-Authorization"), basic("puser", "ppass"));
}

TEST_F(DownloadViaProxy, ProxyThenServerAuthenticationBothRetried)
{
    // 407, then 401, then 200: each challenge adds one request, and the third request carries both
    // headers.
    ScriptedServer proxy(
        {ScriptedServer::status(407), ScriptedServer::status(401), ScriptedServer::status(200, "price")});
    pointServerAt("orvik.example");
    const THttpProxyInfo info = proxyInfo(proxy);
    ASSERT_EQ(HTTPGetFileEx(kRemote, path("data2.zip"), viaProxy(info), &auth), 0);
    EXPECT_EQ(readAll(path("data2.zip")), "price");
    ASSERT_EQ(proxy.requests().size(), 3);
    const QByteArray last = proxy.requests().at(2);
    EXPECT_EQ(requestHeader(last, "Proxy-Authorization"), basic("puser", "ppass"));
    EXPECT_EQ(requestHeader(last, "Authorization"), basic("0042", "secret12"));
}

TEST_F(DownloadViaProxy, ProxyThenServerAuthenticationWithoutAuthInfoGivesThirteen)
{
    ScriptedServer proxy({ScriptedServer::status(407), ScriptedServer::status(401)});
    pointServerAt("orvik.example");
    const THttpProxyInfo info = proxyInfo(proxy);
    // Without auth info the server's 401 gives 13, as in the direct UnauthorisedWithoutAuthInfo
    // case.
    EXPECT_EQ(HTTPGetFileEx(kRemote, path("data2.zip"), viaProxy(info), nullptr), 13);
}

TEST_F(DownloadViaProxy, ProxyDroppingTheRetryGivesFour)
{
    ScriptedServer proxy({ScriptedServer::status(407), ScriptedServer::drop()});
    pointServerAt("orvik.example");
    const THttpProxyInfo info = proxyInfo(proxy);
    // A dropped connection on the retry gives 4, as UnauthorisedThenDropped does without a proxy.
    EXPECT_EQ(HTTPGetFileEx(kRemote, path("data2.zip"), viaProxy(info), &auth), 4);
}

TEST_F(DownloadViaProxy, EmptyProxyUserStillSendsTheHeader)
{
    ScriptedServer proxy({ScriptedServer::status(200, "ok")});
    pointServerAt("orvik.example");
    const THttpProxyInfo info{QString::fromLatin1(proxy.address()), QString(), QString()};
    ASSERT_EQ(HTTPGetFileEx(kRemote, path("data2.zip"), viaProxy(info), nullptr), 0);
    // Empty proxy user and password still produce a Proxy-Authorization header; it is compared
    // with a literal rather than through basic().
    EXPECT_EQ(requestHeader(proxy.requests().first(), "Proxy-Authorization"), "Basic Og==");
}

// ---------------------------------------------------------------------------------------------

TEST(DownloadTexts, ProgressLine)
{
    // DownloadProgressText takes the total first and the bytes received second. Halves go to the
    // even neighbour, as the trailing notes show. 2 of 3 is 66.7 and rounds to 67.
    EXPECT_EQ(DownloadProgressText(200, 1), QStringLiteral("Загрузка файла. Завершено 0%"));  // 0.5 -> 0
    EXPECT_EQ(DownloadProgressText(200, 3), QStringLiteral("Загрузка файла. Завершено 2%"));  // 1.5 -> 2
    EXPECT_EQ(DownloadProgressText(200, 5), QStringLiteral("Загрузка файла. Завершено 2%"));  // 2.5 -> 2
    EXPECT_EQ(DownloadProgressText(3, 2), QStringLiteral("Загрузка файла. Завершено 67%"));
    // A total of 0 switches to the byte-count form, which shows the received count.
    EXPECT_EQ(DownloadProgressText(0, 1234), QStringLiteral("Загрузка файла. Скачано 1234 байт"));
    // 4000000000 × 100 does not fit in 32 bits, so this checks that the percentage still comes out
    // as 100 for a total this large.
    EXPECT_EQ(DownloadProgressPercent(4000000000u, 4000000000u), 100);
}

TEST(DownloadTexts, StandardTexts)
{
    // For codes with a fixed text the file-name argument is not used. -1 has no fixed text and
    // falls back to a line that quotes the name in brackets and appends the code after a CRLF.
    EXPECT_EQ(DownloadErrorText(1, "a"), QStringLiteral("Прокси сервер не принял пару логин/пароль"));
    EXPECT_EQ(DownloadErrorText(2, "a"), QStringLiteral("Нет такого файла на сервере"));
    EXPECT_EQ(
        DownloadErrorText(7, "a"),
        QStringLiteral(
            "Невозможно соединиться с сервером. Нет подключения к интернету или проверьте настройки сети"));
    EXPECT_EQ(DownloadErrorText(10, "a"),
              QStringLiteral("Не удалось передать логин/пароль для прокси сервера"));
    EXPECT_EQ(DownloadErrorText(14, "a"),
              QStringLiteral("Неизвестная ошибка сервера. Код ответа сервера не равен 200"));
    EXPECT_EQ(DownloadErrorText(-1, "data2.zip"),
              QStringLiteral("Загрузка файла [data2.zip] не удалась\r\nErrorCode = -1"));
}

}  // namespace
