/*
 * Tests the transport pieces beneath the downloads and uploads. These are the WinInet-style error
 * texts, the mapping from curl error codes to those numbers, the user-agent string, the server
 * address override, and the handle API. The handle tests follow the order a caller needs: open a
 * session for an access type, connect with optional credentials, open a request and send it. Then
 * they query status and length, read with HTTPDataAvailable and HTTPReadFile until nothing is
 * left, and close the handle.
 */
#include "TransportFixture.h"

#include <curl/curl.h>
#include <QRegularExpression>

namespace {

// Codes from 12000 to 12171 are in range: some have texts, while others (12000, 12002, 12171) give
// an empty string. Anything outside that range, including 0 and negatives, gives a fixed sentence
// containing the number.
TEST(WinInetText, Table)
{
    EXPECT_EQ(WinInetErrorText(12004), QStringLiteral("Произошла внутренняя ошибка"));
    EXPECT_EQ(WinInetErrorText(12007), QStringLiteral("Имя сервера не может быть разрешено"));
    EXPECT_EQ(WinInetErrorText(12029), QStringLiteral("Попытка соединения с сервером не удалась"));
    EXPECT_EQ(WinInetErrorText(12030), QStringLiteral("Соединение с сервером было прервано"));
    // 12031 shares the text of 12030.
    EXPECT_EQ(WinInetErrorText(12031), WinInetErrorText(12030));
    EXPECT_EQ(WinInetErrorText(12163), QStringLiteral("Соединение с интернетом было потеряно"));
    EXPECT_EQ(WinInetErrorText(12002), QString());
    EXPECT_EQ(WinInetErrorText(12000), QString());
    EXPECT_EQ(WinInetErrorText(12171), QString());
    EXPECT_EQ(WinInetErrorText(0), QStringLiteral("0 не является кодом ошибки WinInet"));
    EXPECT_EQ(WinInetErrorText(11999), QStringLiteral("11999 не является кодом ошибки WinInet"));
    EXPECT_EQ(WinInetErrorText(12172), QStringLiteral("12172 не является кодом ошибки WinInet"));
    EXPECT_EQ(WinInetErrorText(-5), QStringLiteral("-5 не является кодом ошибки WinInet"));
}

TEST(WinInetText, CurlFailuresMapOntoTheKnownCodes)
{
    // CURLE_RECV_ERROR maps to 12031, while the empty-reply and partial-file codes map to 12030;
    // the text table gives both the same text.
    EXPECT_EQ(WinInetErrorForCurl(CURLE_COULDNT_CONNECT), 12029u);
    EXPECT_EQ(WinInetErrorForCurl(CURLE_COULDNT_RESOLVE_HOST), 12007u);
    EXPECT_EQ(WinInetErrorForCurl(CURLE_COULDNT_RESOLVE_PROXY), 12007u);
    EXPECT_EQ(WinInetErrorForCurl(CURLE_RECV_ERROR), 12031u);
    EXPECT_EQ(WinInetErrorForCurl(CURLE_GOT_NOTHING), 12030u);
    EXPECT_EQ(WinInetErrorForCurl(CURLE_PARTIAL_FILE), 12030u);
    EXPECT_EQ(WinInetErrorForCurl(CURLE_OPERATION_TIMEDOUT), 12002u);
    EXPECT_EQ(WinInetErrorForCurl(CURLE_WEIRD_SERVER_REPLY), 12152u);
    EXPECT_EQ(WinInetErrorForCurl(CURLE_SSL_CONNECT_ERROR), 12004u);
}

TEST(UserAgent, KeepsTheFormatWithThisPlatform)
{
    const QString agent = HttpUserAgent();
    // Only the platform token and its two-part version may vary; the rest of the string is fixed.
    EXPECT_TRUE(QRegularExpression(
                    QStringLiteral("^Mozilla/4\\.0 \\(compatible; \\S+ \\d+\\.\\d+; OrvikClient 2\\.1\\)$"))
                    .match(agent)
                    .hasMatch())
        << agent.toStdString();
    // Repeated calls must return the same string.
    EXPECT_EQ(HttpUserAgent(), agent);
}

class Session : public TransportTest {};

TEST_F(Session, ServerConstantAndItsOverride)
{
    // Without an override DistributorServer returns kDistributorServer; pointServerAt replaces it.
    EXPECT_EQ(DistributorServer(), QString::fromLatin1(kDistributorServer));
    pointServerAt("127.0.0.1:8080");
    EXPECT_EQ(DistributorServer(), QStringLiteral("127.0.0.1:8080"));
}

TEST_F(Session, OnlyKnownAccessTypesOpenASession)
{
    // Access types 0, 1 and 3 open a session, 3 only with a proxy address. Types 2 and 4, and 3
    // without a proxy, give nullptr.
    EXPECT_NE(HTTPOpenSession(HttpUserAgent(), 0, QString()), nullptr);
    EXPECT_NE(HTTPOpenSession(HttpUserAgent(), 1, QString()), nullptr);
    EXPECT_NE(HTTPOpenSession(HttpUserAgent(), 3, QStringLiteral("proxy:3128")), nullptr);
    EXPECT_EQ(HTTPOpenSession(HttpUserAgent(), 2, QString()), nullptr);
    EXPECT_EQ(HTTPOpenSession(HttpUserAgent(), 4, QStringLiteral("proxy:3128")), nullptr);
    EXPECT_EQ(HTTPOpenSession(HttpUserAgent(), 3, QString()), nullptr);
}

TEST_F(Session, ConnectWithEmptyUserNameSendsNoCredentials)
{
    ScriptedServer server({ScriptedServer::status(200, "x")});
    HttpSessionHandle session = HTTPOpenSession(HttpUserAgent(), kAccessDirect, QString());
    // An empty user name sends no Authorization header, even with a password.
    HttpConnectionHandle connection = HTTPConnect(session.get(), QString::fromLatin1(server.address()),
                                                  QString(), QStringLiteral("password"));
    HttpRequestHandle request =
        HTTPOpenRequest(QStringLiteral("ORVIK/x"), connection.get(), QStringLiteral("GET"));
    ASSERT_TRUE(HTTPSend(request.get()));
    EXPECT_TRUE(requestHeader(server.requests().first(), "Authorization").isEmpty());
}

TEST_F(Session, ConnectWithUserNameSendsBasicCredentials)
{
    ScriptedServer server({ScriptedServer::status(200, "x")});
    HttpSessionHandle session = HTTPOpenSession(HttpUserAgent(), kAccessDirect, QString());
    HttpConnectionHandle connection = HTTPConnect(session.get(), QString::fromLatin1(server.address()),
                                                  QStringLiteral("0042"), QStringLiteral("pw"));
    HttpRequestHandle request =
        HTTPOpenRequest(QStringLiteral("ORVIK/x"), connection.get(), QStringLiteral("GET"));
    ASSERT_TRUE(HTTPSend(request.get()));
    EXPECT_EQ(requestHeader(server.requests().first(), "Authorization"), basic("0042", "pw"));
}

TEST_F(Session, ReadsTheBodyBlockByBlock)
{
    ScriptedServer server({ScriptedServer::status(200, "hello body")});
    HttpSessionHandle session = HTTPOpenSession(HttpUserAgent(), kAccessDirect, QString());
    HttpConnectionHandle connection =
        HTTPConnect(session.get(), QString::fromLatin1(server.address()), {}, {});
    HttpRequestHandle request =
        HTTPOpenRequest(QStringLiteral("ORVIK/x"), connection.get(), QStringLiteral("GET"));
    ASSERT_TRUE(HTTPSend(request.get()));
    quint32 status = 0;
    quint32 length = 0;
    ASSERT_TRUE(HTTPQueryStatusCode(request.get(), status));
    ASSERT_TRUE(HTTPQueryContentLength(request.get(), length));
    EXPECT_EQ(status, 200u);
    EXPECT_EQ(length, 10u);
    QByteArray body;
    // A 4-byte buffer forces several reads for the 10-byte body. The loop appends whatever each
    // read returns and stops when HTTPDataAvailable reports 0 or fails.
    char chunk[4];
    quint32 available = 0;
    while (HTTPDataAvailable(request.get(), available) && available > 0) {
        quint32 read = 0;
        ASSERT_TRUE(HTTPReadFile(request.get(), chunk, sizeof chunk, read));
        body.append(chunk, read);
    }
    EXPECT_EQ(body, "hello body");
    // HTTPCloseHandle resets the handle it is given to null.
    HTTPCloseHandle(request);
    EXPECT_EQ(request, nullptr);
}

TEST_F(Session, NullHandlesFailWithInvalidHandle)
{
    // Every call rejects a null handle. HTTPGetLastError then reports 6, the value LastSystemError
    // holds for an unknown access type in HTTPGetFileExTest.
    EXPECT_EQ(HTTPConnect(nullptr, QStringLiteral("x"), {}, {}), nullptr);
    EXPECT_EQ(HTTPOpenRequest(QStringLiteral("x"), nullptr, QStringLiteral("GET")), nullptr);
    EXPECT_FALSE(HTTPSend(nullptr));
    EXPECT_EQ(HTTPGetLastError(), 6u);
    quint32 n = 0;
    EXPECT_FALSE(HTTPQueryStatusCode(nullptr, n));
    EXPECT_FALSE(HTTPDataAvailable(nullptr, n));
}

TEST_F(Session, EnvironmentProxyIsUsedOnlyForTheSystemSettingsType)
{
    ScriptedServer proxy({ScriptedServer::status(200, "from proxy")});
    ScriptedServer server({ScriptedServer::status(200, "from server")});
    // http_proxy points at the proxy peer, but only kAccessPreconfig picks it up. The direct
    // download of b reaches the server, and each peer sees exactly one request.
    qputenv("http_proxy", "http://" + proxy.address());
    pointServerAt(server.address());

    EXPECT_EQ(HTTPGetFileEx(QStringLiteral("ORVIK/a"), path("a"), THttpConnectInfo{kAccessPreconfig, nullptr},
                            nullptr),
              0);
    EXPECT_EQ(readAll(path("a")), "from proxy");
    EXPECT_EQ(HTTPGetFileEx(QStringLiteral("ORVIK/b"), path("b"), direct(), nullptr), 0);
    EXPECT_EQ(readAll(path("b")), "from server");
    EXPECT_EQ(proxy.requests().size(), 1);
    EXPECT_EQ(server.requests().size(), 1);
}

}  // namespace
