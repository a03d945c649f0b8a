/*
 * Downloads one file from the distributor server into a sibling ".down" file, and renames it onto
 * the target only after a body as long as its Content-Length has been written, flushed and closed.
 * Every failure returns its own code and may set LastSystemError or LastWinInetError. A 407 is
 * answered once on the same request, and a 401 once on a new connection with the server
 * credentials. The optional OperationUi hears progress after each block.
 */
#include "common/OperationUi.h"
#include "common/uUtils.h"
#include "transport/uHttpProto.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cmath>

namespace {

// A dangling symbolic link counts too: QFileInfo::exists follows the link and is false for a
// broken one, yet the name is still taken.
bool pathExists(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

QByteArray basicHeader(const char* name, const QString& user, const QString& password)
{
    return QByteArray(name) + ": " + BasicAuthorizationValue(user, password) + "\r\n\r\n";
}

// Every OperationUi gets the text and a pass of its message loop; the observer interface is
// optional.
void reportProgress(OperationUi* ui, quint32 total, quint32 received)
{
    if (!ui) return;
    if (auto* observer = dynamic_cast<DownloadProgressObserver*>(ui))
        observer->DownloadProgress(total, received);
    ui->ShowDownloadProgress(DownloadProgressText(total, received));
    ui->ProcessMessages();
}

// A failed send: 7 when the server could not be reached at all, 5 for everything else.
qint32 sendFailure()
{
    const quint32 error = HTTPGetLastError();
    // Codes 12001 to 12170 go to LastWinInetError and any other code to LastSystemError; a null
    // request from a failed open reports 6 here and gives 5.
    if (error >= 12001 && error <= 12170) {
        LastWinInetError = qint32(error);
        return error == 12029 ? 7 : 5;
    }
    LastSystemError = qint32(error);
    return 5;
}

}  // namespace

quint8 DownloadProgressPercent(quint32 total, quint32 received)
{
    // Example: 1 of 8 bytes is exactly 12.5, which rounds to 12, and 1 of 3 gives 33. A zero total
    // gives 0 instead of dividing by zero.
    if (total == 0) return 0;
    const double percent = std::nearbyint(double(received) / double(total) * 100.0);  // halves to even
    return quint8(quint32(percent) & 0xff);
}

QString DownloadProgressText(quint32 total, quint32 received)
{
    if (total != 0)
        return QStringLiteral("Загрузка файла. Завершено %1%").arg(DownloadProgressPercent(total, received));
    return QStringLiteral("Загрузка файла. Скачано %1 байт").arg(received);
}

qint32 HTTPGetFileEx(const QString& remotePath, const QString& localPath, const THttpConnectInfo& connectInfo,
                     const TAuthInfo* auth, OperationUi* ui)
{
    const THttpProxyInfo* proxy = connectInfo.Proxy;
    const QString tempPath = localPath + QStringLiteral(".down");

    // A partial file of an earlier attempt is never resumed.
    if (pathExists(tempPath) && !QFile::remove(tempPath)) return -1;

    const QString server = DistributorServer();
    HttpSessionHandle session =
        HTTPOpenSession(HttpUserAgent(), connectInfo.AccessType, proxy ? proxy->Address : QString());
    HttpConnectionHandle connection = HTTPConnect(session.get(), server, QString(), QString());
    HttpRequestHandle request = HTTPOpenRequest(remotePath, connection.get(), QStringLiteral("GET"));

    QFile temp(tempPath);
    // A local file that could not be written: -1, with ENOSPC in LastSystemError when the disk
    // had no room (asked before the partial file goes), and no partial file left in In/.
    const auto localFailure = [&temp, &tempPath]() -> qint32 {
        // errno is read first because the close and remove below may overwrite it.
        const int error = errno;
        LastSystemError = IsDiskFullError(error) || DiskFullAt(tempPath) ? ENOSPC : error;
        temp.close();
        QFile::remove(tempPath);
        return -1;
    };
    if (!temp.open(QIODevice::WriteOnly | QIODevice::Truncate)) return localFailure();

    if (proxy)
        HTTPAddRequestHeaders(request.get(),
                              basicHeader("Proxy-Authorization", proxy->UserName, proxy->Password));
    if (auth)
        HTTPAddRequestHeaders(request.get(), basicHeader("Authorization", auth->UserID, auth->Password));

    // Cleared here so that a code read after a later failure belongs to this transfer.
    LastSystemError = 0;
    LastWinInetError = 0;
    if (!HTTPSend(request.get())) return sendFailure();

    quint32 status = 0;
    if (!HTTPQueryStatusCode(request.get(), status)) return 11;

    // The same request is sent again. The session also keeps these proxy credentials, so the
    // request rebuilt for a 401 below sends them too. The result is 12 without a proxy, 4 if the
    // resend fails and 1 if the proxy still refuses.
    if (status == 407) {
        if (!proxy) return 12;
        HTTPSetProxyCredentials(request.get(), HttpCredentialBytes(proxy->UserName),
                                HttpCredentialBytes(proxy->Password));
        if (!HTTPSend(request.get()) || !HTTPQueryStatusCode(request.get(), status)) return 4;
        if (status == 407) return 1;
    }

    // Server credentials go on a new connection, whose requests copy them, and again on the
    // request itself. The result is 13 without credentials, 4 if the resend fails and 6 if they
    // are refused.
    if (status == 401) {
        if (!auth) return 13;
        HTTPCloseHandle(request);
        HTTPCloseHandle(connection);
        connection = HTTPConnect(session.get(), server, auth->UserID, auth->Password);
        request = HTTPOpenRequest(remotePath, connection.get(), QStringLiteral("GET"));
        // The new request must get past the proxy as the first one did.
        if (proxy)
            HTTPAddRequestHeaders(request.get(),
                                  basicHeader("Proxy-Authorization", proxy->UserName, proxy->Password));
        HTTPSetCredentials(request.get(), HttpCredentialBytes(auth->UserID),
                           HttpCredentialBytes(auth->Password));
        if (!HTTPSend(request.get()) || !HTTPQueryStatusCode(request.get(), status)) return 4;
        if (status == 401) return 6;
    }

    if (status == 404 || status == 400) return 8;
    if (status != 200) return 14;

    quint32 length = 0;
    // Without a usable Content-Length (3), the completeness check below would have nothing to
    // compare with.
    if (!HTTPQueryContentLength(request.get(), length)) return 3;

    reportProgress(ui, length, 0);
    QByteArray buffer;
    quint64 received = 0;
    for (;;) {
        quint32 available = 0;
        // The loop ends on a clean end of body (zero available or zero read) or on a failed call;
        // either way the received count decides below.
        if (!HTTPDataAvailable(request.get(), available) || available == 0) break;
        if (quint32(buffer.size()) < available) buffer.resize(available);  // grows, never shrinks
        quint32 read = 0;
        if (!HTTPReadFile(request.get(), buffer.data(), available, read) || read == 0) break;
        if (temp.write(buffer.constData(), read) != qint64(read)) return localFailure();
        received += read;
        reportProgress(ui, length, quint32(received));
    }

    // A body cut short is a failed transfer, not a file: the target stays as it was.
    if (received != length) {
        temp.close();
        QFile::remove(tempPath);
        const quint32 error = HTTPGetLastError();
        // A cut-short body with no session error code in range still gets a fixed WinInet-range
        // code.
        LastWinInetError = (error >= 12001 && error <= 12170) ? qint32(error) : 12030;
        return 5;
    }

    // Flush, close and the device error are all checked, because a full disk may only show when
    // buffered data is written out.
    if (!temp.flush()) return localFailure();
    temp.close();
    if (temp.error() != QFileDevice::NoError) return localFailure();
    if (pathExists(localPath) && !QFile::remove(localPath)) return -1;
    if (!QFile::rename(tempPath, localPath)) return 9;
    return 0;
}
