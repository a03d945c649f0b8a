/*
 * Checks HTTPPostFile, which uploads a file in two steps: a HEAD probe of the upload path's
 * folder, then a multipart POST. The POST's form fields carry the user name, the file name and the
 * file in base64. The user name travels only in the body, and the password is never sent. In the
 * cases below, only a 200 whose body contains the lowercase word successfully counts as accepted.
 * Proxy tests show that proxy credentials supplied during the probe are reused for the POST.
 */
#include "TransportFixture.h"

using Step = ScriptedServer::Step;

namespace {

// The probe goes to this path with its last segment removed and the trailing slash kept; the POST
// goes to the full path.
const QString kUpPath = QStringLiteral("ORVIK/DATA/COMMON/up.php");
// Only the user name appears in the body; the first upload test checks that the password never
// reaches the wire.
const TAuthInfo kAuth{QStringLiteral("0042"), QStringLiteral("secret12")};

// The body for ord.zip holding "abc", written out line by line by hand.
const QByteArray kAbcBody =
    "-----------------------------7d71613a100b2e\r\n"
    "Content-Disposition: form-data; name=\"username\"\r\n"
    "\r\n"
    "0042\r\n"
    "-----------------------------7d71613a100b2e\r\n"
    "Content-Disposition: form-data; name=\"filename\"\r\n"
    "\r\n"
    "ord.zip\r\n"
    "-----------------------------7d71613a100b2e\r\n"
    "Content-Disposition: form-data; name=\"image\"; filename=\"ord.zip\"\r\n"
    "Content-Type: application/octet-stream\r\n"
    "Content-Transfer-Encoding: base64\r\n"
    "\r\n"
    "YWJj\r\n"
    "-----------------------------7d71613a100b2e--\r\n";

// BuildUploadBody takes the user name, the file name and the already base64-encoded content.
// kUploadContentType is a whole header line ending in CRLF, while the POST carries only its value.
TEST(UploadBody, MatchesTheHandWrittenBytes)
{
    EXPECT_EQ(BuildUploadBody(QStringLiteral("0042"), QStringLiteral("ord.zip"), "YWJj"), kAbcBody);
    EXPECT_EQ(QByteArray(kUploadContentType),
              "Content-Type: multipart/form-data; boundary=---------------------------7d71613a100b2e\r\n");
    // 27 hyphens in the header's boundary, 29 on the delimiter lines.
    EXPECT_TRUE(QByteArray(kUploadContentType).contains("=" + QByteArray(27, '-') + "7d71613a100b2e\r\n"));
    // The two extra hyphens are the "--" that multipart delimiter lines put before the boundary;
    // the closing line also ends in "--".
    EXPECT_TRUE(kAbcBody.startsWith(QByteArray(29, '-') + "7d71613a100b2e\r\n"));
}

class Upload : public TransportTest {
protected:
    // Writes the file into the test folder and returns its path.
    QString makeFile(const QString& name, const QByteArray& bytes)
    {
        writeFile(path(name), bytes);
        return path(name);
    }
    // Answer whose body contains the lowercase word successfully, which counts as accepted.
    static Step accepted() { return ScriptedServer::status(200, "Order uploaded successfully (1)"); }
};

TEST_F(Upload, ProbesThenPostsTheExactBody)
{
    ScriptedServer server({ScriptedServer::status(200), accepted()});
    pointServerAt(server.address());
    ASSERT_EQ(HTTPPostFile(makeFile("ord.zip", "abc"), kUpPath, direct(), &kAuth), 0);

    ASSERT_EQ(server.requests().size(), 2);
    const QByteArray head = server.requests().at(0);
    const QByteArray post = server.requests().at(1);
    EXPECT_EQ(requestLine(head), "HEAD /ORVIK/DATA/COMMON/ HTTP/1.1");
    EXPECT_EQ(requestLine(post), "POST /ORVIK/DATA/COMMON/up.php HTTP/1.1");
    EXPECT_EQ(requestHeader(post, "Content-Type"),
              "multipart/form-data; boundary=---------------------------7d71613a100b2e");
    // Content-Length must match the hand-written body exactly.
    EXPECT_EQ(requestHeader(post, "Content-Length"), QByteArray::number(kAbcBody.size()));
    EXPECT_EQ(requestBody(post), kAbcBody);
    // The customer is named in the body only.
    EXPECT_TRUE(requestHeader(post, "Authorization").isEmpty());
    EXPECT_FALSE(post.contains("secret12"));
}

TEST_F(Upload, EmptyFileStillSendsEveryPart)
{
    ScriptedServer server({ScriptedServer::status(200), accepted()});
    pointServerAt(server.address());
    ASSERT_EQ(HTTPPostFile(makeFile("ord.zip", ""), kUpPath, direct(), &kAuth), 0);
    QByteArray expected = kAbcBody;
    // The replacement drops only the base64 text. The blank line after the part's headers stays,
    // followed by an empty data line before the closing delimiter.
    expected.replace("\r\nYWJj\r\n", "\r\n\r\n");
    EXPECT_EQ(requestBody(server.requests().at(1)), expected);
}

struct UploadCase {
    const char* name;
    std::function<QList<Step>()> script;
    // Expected HTTPPostFile return code.
    qint32 code;
    // Requests the server must have seen; 1 means the POST never went out.
    int requests;
};
void PrintTo(const UploadCase& c, std::ostream* os)
{
    *os << c.name;
}

// Probe failures give 5 after one request, or 7 for a 407 with no proxy. POST failures give 2 for
// a drop, 4 for no status line and 3 for any answer that is not accepted.
const UploadCase kUploadCases[] = {
    {"AnswerWithCapitalS",
     [] {
         // The word is matched case-sensitively, so Successfully gives 3.
         return QList<Step>{ScriptedServer::status(200),
                            ScriptedServer::status(200, "Order accepted Successfully")};
     },
     3, 2},
    {"AnswerWithError",
     [] {
         return QList<Step>{ScriptedServer::status(200), ScriptedServer::status(200, "ERROR: bad zip")};
     },
     3, 2},
    {"PostRefused",
     [] {
         // A 500 gives 3 even though its body contains the word, so the status is checked too.
         return QList<Step>{ScriptedServer::status(200), ScriptedServer::status(500, "successfully")};
     },
     3, 2},
    {"PostRedirected",
     [] {
         // The redirect is not followed: only two requests are made.
         return QList<Step>{ScriptedServer::status(200),
                            ScriptedServer::status(302, "successfully", "Location: http://127.0.0.1:1/\r\n")};
     },
     3, 2},
    {"ProbeNotFound", [] { return QList<Step>{ScriptedServer::status(404)}; }, 5, 1},
    {"ProbeDropped", [] { return QList<Step>{ScriptedServer::drop()}; }, 5, 1},
    {"ProbeSilent", [] { return QList<Step>{ScriptedServer::silent(10000)}; }, 5, 1},
    {"ProbeProxyAuthWithoutProxy", [] { return QList<Step>{ScriptedServer::status(407)}; }, 7, 1},
    {"ProbeWithoutStatusLine", [] { return QList<Step>{ScriptedServer::reply("no status here\r\n")}; }, 5, 1},
    {"PostDropped",
     [] {
         return QList<Step>{ScriptedServer::status(200), ScriptedServer::drop()};
     },
     2, 2},
    {"PostWithoutStatusLine",
     [] {
         return QList<Step>{ScriptedServer::status(200), ScriptedServer::reply("successfully\r\n")};
     },
     4, 2},
    {"AnswerCutShortBeforeTheWord",
     [] {
         // The body stops before the word is complete. That counts as an unaccepted answer (3),
         // not a dropped connection (2).
         return QList<Step>{
             ScriptedServer::status(200),
             ScriptedServer::reply("HTTP/1.1 200 OK\r\nContent-Length: 40\r\n\r\nOrder uploaded succ")};
     },
     3, 2},
};

// Runs once per upload case, each time with a three-byte file.
class UploadAnswer : public Upload, public ::testing::WithParamInterface<UploadCase> {};

TEST_P(UploadAnswer, GivesItsCode)
{
    const UploadCase& c = GetParam();
    ScriptedServer server(c.script());
    pointServerAt(server.address());
    EXPECT_EQ(HTTPPostFile(makeFile("ord.zip", "abc"), kUpPath, direct(), &kAuth), c.code);
    EXPECT_EQ(server.requests().size(), c.requests);
}

INSTANTIATE_TEST_SUITE_P(Answers, UploadAnswer, ::testing::ValuesIn(kUploadCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Upload, WithoutAuthInfoNothingIsSent)
{
    ScriptedServer server({accepted()});
    pointServerAt(server.address());
    // Without auth info the call gives 6 before contacting the server at all, not even for the
    // probe.
    EXPECT_EQ(HTTPPostFile(makeFile("ord.zip", "abc"), kUpPath, direct(), nullptr), 6);
    EXPECT_EQ(server.requests().size(), 0);
}

TEST_F(Upload, UnreadableFileGivesOneAfterTheProbe)
{
    ScriptedServer server({ScriptedServer::status(200), accepted()});
    pointServerAt(server.address());
    // The file is read only after the probe succeeds, so a missing file gives 1 with one request
    // already made.
    EXPECT_EQ(HTTPPostFile(path("missing.zip"), kUpPath, direct(), &kAuth), 1);
    EXPECT_EQ(server.requests().size(), 1);
}

TEST_F(Upload, RefusedConnectionGivesFive)
{
    int port = 0;
    {
        ScriptedServer closed({});
        port = closed.port();
    }
    pointServerAt("127.0.0.1:" + QByteArray::number(port));
    // A refused connection gives 5 here, whereas HTTPGetFileEx gives 7 for the same situation.
    EXPECT_EQ(HTTPPostFile(makeFile("ord.zip", "abc"), kUpPath, direct(), &kAuth), 5);
}

TEST_F(Upload, ProxyAskingAgainGivesEight)
{
    ScriptedServer proxy({ScriptedServer::status(407)});
    pointServerAt("orvik.example");
    const THttpProxyInfo info{QString::fromLatin1(proxy.address()), QStringLiteral("pu"),
                              QStringLiteral("pp")};
    // The first probe goes without proxy credentials and the retry carries them; a second 407
    // gives 8.
    EXPECT_EQ(HTTPPostFile(makeFile("ord.zip", "abc"), kUpPath, viaProxy(info), &kAuth), 8);
    ASSERT_EQ(proxy.requests().size(), 2);
    EXPECT_TRUE(requestHeader(proxy.requests().at(0), "Proxy-Authorization").isEmpty());
    EXPECT_EQ(requestHeader(proxy.requests().at(1), "Proxy-Authorization"), basic("pu", "pp"));
}

TEST_F(Upload, ProxyCredentialsGivenToTheProbeCarryOverToThePost)
{
    ScriptedServer proxy({ScriptedServer::status(407), ScriptedServer::status(200), accepted()});
    pointServerAt("orvik.example");
    const THttpProxyInfo info{QString::fromLatin1(proxy.address()), QStringLiteral("pu"),
                              QStringLiteral("pp")};
    // After the probe's retry, the POST carries the proxy credentials at once: three requests in
    // all, with an absolute URI on the POST.
    ASSERT_EQ(HTTPPostFile(makeFile("ord.zip", "abc"), kUpPath, viaProxy(info), &kAuth), 0);
    ASSERT_EQ(proxy.requests().size(), 3);
    const QByteArray post = proxy.requests().at(2);
    EXPECT_EQ(requestLine(post), "POST http://orvik.example/ORVIK/DATA/COMMON/up.php HTTP/1.1");
    EXPECT_EQ(requestHeader(post, "Proxy-Authorization"), basic("pu", "pp"));
    EXPECT_EQ(requestBody(post), kAbcBody);
}

}  // namespace
