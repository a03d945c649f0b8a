/*
 * Uploads a local file to the distributor server. A HEAD probe of kUploadProbePath must first
 * answer 200, through the proxy if there is one. The file then goes as Base64 inside a multipart
 * POST, whose answer must contain "successfully". A 407 on the probe is answered once with proxy
 * credentials, which the session keeps for the POST. Each failing step returns its own code.
 */
#include "archive/base64.h"
#include "common/Cp1251.h"
#include "transport/uHttpProto.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>

namespace {

constexpr const char* kDelimiter = "-----------------------------7d71613a100b2e";

// Reads the local file as one line of Base64; false when it cannot be opened or read.
bool encodeFile(const QString& localPath, QByteArray& base64)
{
    QFile file(localPath);
    if (!file.open(QIODevice::ReadOnly)) return false;
    QBuffer out(&base64);
    out.open(QIODevice::WriteOnly);
    // Base64EncodeStream may throw; any exception is reported as a failed read.
    try {
        Base64EncodeStream(file, out);
    } catch (...) {
        return false;
    }
    // The file's error state catches a read that failed without an exception.
    return file.error() == QFileDevice::NoError;
}

// Collects the whole answer body, stopping at its clean end or at the first failed call; a failure
// keeps what was read so far.
QByteArray readAnswer(THttpRequest* request)
{
    QByteArray answer;
    QByteArray block;
    for (;;) {
        quint32 available = 0;
        if (!HTTPDataAvailable(request, available) || available == 0) break;
        block.resize(available);
        quint32 read = 0;
        if (!HTTPReadFile(request, block.data(), available, read) || read == 0) break;
        answer.append(block.constData(), read);
    }
    return answer;
}

}  // namespace

// Three form-data parts (username, filename, and the Base64 file as image), each opened by the
// delimiter line. A final delimiter followed by "--" closes the body, and the names are sent in
// Windows-1251.
QByteArray BuildUploadBody(const QString& userId, const QString& fileName, const QByteArray& base64)
{
    const QByteArray crlf = "\r\n";
    const QByteArray name = ToCp1251(fileName);
    QByteArray body;
    body += kDelimiter + crlf;
    body += "Content-Disposition: form-data; name=\"username\"" + crlf;
    body += crlf;
    body += ToCp1251(userId) + crlf;
    body += kDelimiter + crlf;
    body += "Content-Disposition: form-data; name=\"filename\"" + crlf;
    body += crlf;
    body += name + crlf;
    body += kDelimiter + crlf;
    body += "Content-Disposition: form-data; name=\"image\"; filename=\"" + name + "\"" + crlf;
    body += "Content-Type: application/octet-stream" + crlf;
    body += "Content-Transfer-Encoding: base64" + crlf;
    body += crlf;
    body += base64 + crlf;
    body += kDelimiter + QByteArray("--") + crlf;
    return body;
}

qint32 HTTPPostFile(const QString& localPath, const QString& remotePath, const THttpConnectInfo& connectInfo,
                    const TAuthInfo* auth)
{
    const THttpProxyInfo* proxy = connectInfo.Proxy;
    // Server credentials are checked before any connection is opened.
    if (!auth) return 6;

    HttpSessionHandle session =
        HTTPOpenSession(HttpUserAgent(), connectInfo.AccessType, proxy ? proxy->Address : QString());
    HttpConnectionHandle connection = HTTPConnect(session.get(), DistributorServer(), QString(), QString());
    const QString probePath = QString::fromLatin1(kUploadProbePath);
    HttpRequestHandle request = HTTPOpenRequest(probePath, connection.get(), QStringLiteral("HEAD"));

    if (!HTTPSend(request.get())) return 5;
    quint32 status = 0;
    if (!HTTPQueryStatusCode(request.get(), status)) return 4;

    if (status == 407) {
        if (!proxy) return 7;
        HTTPCloseHandle(request);
        // A fresh HEAD request carries the proxy credentials, which HTTPSetProxyCredentials also
        // stores in the session, so the POST below sends them unasked.
        request = HTTPOpenRequest(probePath, connection.get(), QStringLiteral("HEAD"));
        HTTPSetProxyCredentials(request.get(), HttpCredentialBytes(proxy->UserName),
                                HttpCredentialBytes(proxy->Password));
        // Only the final status counts here; a failed query keeps the 407.
        HTTPSend(request.get());
        HTTPQueryStatusCode(request.get(), status);
        if (status == 407) return 8;
    }
    if (status != 200) return 5;

    HTTPCloseHandle(request);
    request = HTTPOpenRequest(remotePath, connection.get(), QStringLiteral("POST"));

    QByteArray base64;
    if (!encodeFile(localPath, base64)) return 1;
    const QByteArray body = BuildUploadBody(auth->UserID, QFileInfo(localPath).fileName(), base64);

    // kUploadContentType goes in as extra header lines; a failed send gives 2.
    if (!HTTPSendWithBody(request.get(), QByteArray(kUploadContentType), body)) return 2;
    if (!HTTPQueryStatusCode(request.get(), status)) return 4;
    if (status != 200) return 3;

    // A 200 alone is not enough: the body must contain "successfully", else 3.
    return readAnswer(request.get()).contains("successfully") ? 0 : 3;
}
