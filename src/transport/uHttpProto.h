#pragma once

#include "transport/HttpRecords.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <memory>

struct OperationUi;

// HTTP transport to the distributor's server: a small session layer over libcurl that keeps
// the shape of the original WinInet calls (session, connection, request, send, query, read),
// the download HTTPGetFileEx and the upload HTTPPostFile. Transfers return integer result
// codes and never throw.

// ---------------------------------------------------------------------------------------------
// Server, user agent, timeouts

// Built-in address of the distributor's server; ORVIK_SERVER ("host[:port]") overrides it.
inline constexpr const char* kDistributorServer = "orvik.tarvel.ru";
QString DistributorServer();

// "Mozilla/4.0 (compatible; Linux 6.1; OrvikClient 2.1)", formatted once.
QString HttpUserAgent();

// Limits that keep a dead or stalled peer from blocking the program for ever. A transfer
// fails when the connection is not made within connectMs, or when no byte moves for stallMs.
struct HttpTimeouts {
    int connectMs = 30000;
    int stallMs = 60000;
};
HttpTimeouts& HttpTransferTimeouts();

// ---------------------------------------------------------------------------------------------
// Errors

// Left by the last failed send of a download: a WinInet-style code (12001..12170) goes into
// LastWinInetError, anything else into LastSystemError.
extern qint32 LastSystemError;
extern qint32 LastWinInetError;

// The error a failed wrapper call left behind (like the system's "last error").
quint32 HTTPGetLastError();

// curl's failures expressed as the WinInet codes the texts and the callers know
// (refused connection 12029, unresolvable name 12007, reset 12031, timeout 12002, ...).
quint32 WinInetErrorForCurl(int curlCode);

// The Russian sentence for a WinInet error code; may be empty.
QString WinInetErrorText(qint32 code);

// ---------------------------------------------------------------------------------------------
// Session layer (handles close themselves; HTTPCloseHandle closes early)

struct THttpSession;
struct THttpConnection;
struct THttpRequest;

struct HttpHandleDeleter {
    void operator()(THttpSession* p) const;
    void operator()(THttpConnection* p) const;
    void operator()(THttpRequest* p) const;
};
using HttpSessionHandle = std::unique_ptr<THttpSession, HttpHandleDeleter>;
using HttpConnectionHandle = std::unique_ptr<THttpConnection, HttpHandleDeleter>;
using HttpRequestHandle = std::unique_ptr<THttpRequest, HttpHandleDeleter>;

// Access type 0 uses the environment's proxy settings, 1 no proxy at all, 3 the named proxy
// ("host:port"); any other type (or type 3 without an address) opens nothing.
HttpSessionHandle HTTPOpenSession(const QString& userAgent, qint32 accessType, const QString& proxyAddress);
// Server "host[:port]", port 80 by default. The credentials are used only when the user name
// is not empty; they are sent in cp1251.
HttpConnectionHandle HTTPConnect(THttpSession* session, const QString& server, const QString& userName,
                                 const QString& password);
// Verb "GET", "HEAD" or "POST"; the object path is relative to the server root.
HttpRequestHandle HTTPOpenRequest(const QString& objectPath, THttpConnection* connection,
                                  const QString& verb);

// Every text of the protocol is single-byte cp1251, credentials included: a Cyrillic password
// or proxy user goes out as its cp1251 bytes, never as UTF-8.
QByteArray HttpCredentialBytes(const QString& text);
// "Basic " + Base64 of the cp1251 bytes of user + ":" + password.
QByteArray BasicAuthorizationValue(const QString& user, const QString& password);

// Adds header lines ("Name: value", CR LF separated); a header of the same name is replaced.
bool HTTPAddRequestHeaders(THttpRequest* request, const QByteArray& headers);
// Basic credentials for the proxy (also remembered by the session for its later requests)
// and for the server, as the bytes that go on the wire (HttpCredentialBytes).
bool HTTPSetProxyCredentials(THttpRequest* request, const QByteArray& userName, const QByteArray& password);
bool HTTPSetCredentials(THttpRequest* request, const QByteArray& userName, const QByteArray& password);

// Sends the request and waits for the response headers. Sending the same request again
// starts a new transfer.
bool HTTPSend(THttpRequest* request);
bool HTTPSendWithBody(THttpRequest* request, const QByteArray& headers, const QByteArray& body);

bool HTTPDataAvailable(THttpRequest* request, quint32& bytes);
bool HTTPReadFile(THttpRequest* request, char* buffer, quint32 size, quint32& bytesRead);
bool HTTPQueryStatusCode(THttpRequest* request, quint32& code);
// False when the final response has no (valid, 32-bit) Content-Length header.
bool HTTPQueryContentLength(THttpRequest* request, quint32& length);

template <class Handle>
void HTTPCloseHandle(Handle& handle)
{
    handle.reset();
}

// ---------------------------------------------------------------------------------------------
// Download

// A window that also wants the raw numbers of the progress (the update window's bar).
struct DownloadProgressObserver {
    virtual ~DownloadProgressObserver() = default;
    virtual void DownloadProgress(quint32 total, quint32 received) = 0;
};

// received / total * 100, halves to even, kept in one byte.
quint8 DownloadProgressPercent(quint32 total, quint32 received);
// "Загрузка файла. Завершено N%" or, with total 0, "Загрузка файла. Скачано N байт".
QString DownloadProgressText(quint32 total, quint32 received);

// Fetches remotePath into localPath through localPath + ".down". Progress goes to `ui`
// (text line, then ProcessMessages; a DownloadProgressObserver gets the numbers too).
// Result: 0 received; 1, 3..9, 11..14 as the texts below; -1 any other failure (a local file
// that could not be written: LastSystemError says why, ENOSPC for a full disk; see
// DownloadDiskFull). A failed download leaves no partial file.
// A body shorter than its Content-Length is a failure (5) and leaves the target untouched.
qint32 HTTPGetFileEx(const QString& remotePath, const QString& localPath, const THttpConnectInfo& connectInfo,
                     const TAuthInfo* auth, OperationUi* ui = nullptr);

// Whether HTTPGetFileEx's result `code` means the local disk had no room for the file.
bool DownloadDiskFull(qint32 code);

// The standard text of a download result code (codes 2 and 10 included); other codes give
// "Загрузка файла [name] не удалась\r\nErrorCode = N".
QString DownloadErrorText(qint32 code, const QString& targetFileName);

// ---------------------------------------------------------------------------------------------
// Upload

inline constexpr const char* kUploadProbePath = "ORVIK/DATA/COMMON/";
inline constexpr const char* kUploadContentType =
    "Content-Type: multipart/form-data; boundary=---------------------------7d71613a100b2e\r\n";

// The multipart body: the user id, the file name and the file as one line of Base64.
QByteArray BuildUploadBody(const QString& userId, const QString& fileName, const QByteArray& base64);

// Posts the local file to remotePath after a HEAD probe of "ORVIK/DATA/COMMON/".
// Result: 0 accepted ("successfully" in the answer), 1..8 failures.
qint32 HTTPPostFile(const QString& localPath, const QString& remotePath, const THttpConnectInfo& connectInfo,
                    const TAuthInfo* auth);
