// The session layer on libcurl. A request owns one easy handle driven by its own multi
// handle, so that "send" can return as soon as the response headers are in and the body is
// then pulled block by block, the way the transfers are written.

#include "transport/uHttpProto.h"

#include <curl/curl.h>
#include <QList>
#include <QUrl>
#include <chrono>
#include <mutex>

namespace {

constexpr quint32 kErrorInvalidHandle = 6;  // the system's "invalid handle"
constexpr quint32 kErrorInternalError = 12004;
constexpr quint32 kErrorHeaderNotFound = 12150;
// Below this rate for the stall time, libcurl aborts the transfer itself through the
// CURLOPT_LOW_SPEED options set in startTransfer.
constexpr int kTrickleBytesPerSecond = 16;

// Per thread and set only on failure, so it describes the last failed call of this thread.
thread_local quint32 g_lastError = 0;

void setLastError(quint32 code)
{
    g_lastError = code;
}

void initCurlOnce()
{
    // curl_global_init is not thread-safe and must run before any handle is made; each session
    // open passes here.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Shared through shared_ptr by a session, its connections and their requests, so it lives as long
// as any of them.
struct SessionState {
    QByteArray userAgent;
    qint32 accessType = kAccessDirect;
    QByteArray proxy;  // "http://host:port" for the named proxy
    // Proxy credentials once given to one request, used by the session's later requests
    // (a proxy that has asked once asks for every request).
    bool proxyCredentialsKnown = false;
    QByteArray proxyUser;
    QByteArray proxyPassword;
};

}  // namespace

struct THttpSession {
    std::shared_ptr<SessionState> state;
};

// HTTPConnect parses the host and port, and the credentials are copied into each request opened
// from it.
struct THttpConnection {
    std::shared_ptr<SessionState> session;
    QByteArray host;
    int port = 80;
    bool hasCredentials = false;
    QByteArray user;
    QByteArray password;
};

// Each send resets the easy handle and refills it from these fields, so headers and credentials
// set before a resend are kept.
struct THttpRequest {
    std::shared_ptr<SessionState> session;
    QByteArray url;
    QByteArray verb;
    bool hasCredentials = false;
    QByteArray user;
    QByteArray password;
    bool hasProxyCredentials = false;
    QByteArray proxyUser;
    QByteArray proxyPassword;
    QList<QByteArray> headers;  // "Name: value"

    CURL* easy = nullptr;
    CURLM* multi = nullptr;
    curl_slist* headerList = nullptr;
    // True while the easy handle is added to the multi handle; it must be removed before a reset
    // or a cleanup.
    bool attached = false;
    // Kept here because CURLOPT_POSTFIELDS only points at the data, which must live until the
    // transfer ends.
    QByteArray postBody;

    // The response of the current transfer.
    quint32 status = 0;
    bool headersDone = false;
    bool finished = false;
    CURLcode result = CURLE_OK;
    QList<QByteArray> responseHeaders;
    // Body bytes received; readPos is how far HTTPReadFile has copied them out.
    QByteArray buffer;
    qsizetype readPos = 0;
    // Stall watch: bytes moved so far (both ways, headers included) and when they last moved.
    curl_off_t moved = 0;
    std::chrono::steady_clock::time_point lastMove;

    ~THttpRequest()
    {
        // The easy handle leaves the multi handle before either is cleaned up; freeing a null
        // header list is allowed.
        if (attached) curl_multi_remove_handle(multi, easy);
        if (easy) curl_easy_cleanup(easy);
        if (multi) curl_multi_cleanup(multi);
        curl_slist_free_all(headerList);
    }
};

void HttpHandleDeleter::operator()(THttpSession* p) const
{
    delete p;
}
void HttpHandleDeleter::operator()(THttpConnection* p) const
{
    delete p;
}
void HttpHandleDeleter::operator()(THttpRequest* p) const
{
    delete p;
}

quint32 HTTPGetLastError()
{
    return g_lastError;
}

namespace {

// Example: "Content-Length: 12" gives "content-length"; a line without a colon gives the whole
// line, trimmed and lowered.
QByteArray headerName(const QByteArray& line)
{
    const qsizetype colon = line.indexOf(':');
    return (colon < 0 ? line : line.left(colon)).trimmed().toLower();
}

// libcurl calls this for each header line, including the status line and the blank line that ends
// each header block; returning less than total would abort the transfer.
size_t onHeader(char* data, size_t size, size_t count, void* user)
{
    auto* r = static_cast<THttpRequest*>(user);
    const size_t total = size * count;
    const QByteArray line(data, qsizetype(total));
    if (line.startsWith("HTTP/")) {
        // A new response begins (an interim 1xx, or the final one).
        r->responseHeaders.clear();
        // Example: "HTTP/1.1 404 Not Found" splits into three parts and the second gives 404. A
        // line without a readable code leaves 0, which HTTPQueryStatusCode reports as a missing
        // header.
        const QList<QByteArray> parts = line.simplified().split(' ');
        bool ok = false;
        const uint code = parts.size() > 1 ? parts.at(1).toUInt(&ok) : 0;
        r->status = ok ? code : 0;
    } else if (line == "\r\n" || line == "\n") {
        // The blank line after an interim 1xx block such as 100 Continue does not end the headers;
        // only the block of a final status does.
        if (r->status >= 200) r->headersDone = true;
    } else {
        r->responseHeaders.append(line.trimmed());
    }
    return total;
}

size_t onBody(char* data, size_t size, size_t count, void* user)
{
    auto* r = static_cast<THttpRequest*>(user);
    const size_t total = size * count;
    r->buffer.append(data, qsizetype(total));
    return total;
}

qsizetype unread(const THttpRequest* r)
{
    return r->buffer.size() - r->readPos;
}

// True when no byte has moved for the stall limit: the transfer is then given up, so a
// silent or trickle-stopped peer cannot hold the program.
bool stalled(THttpRequest* r)
{
    curl_off_t down = 0;
    curl_off_t up = 0;
    long headerBytes = 0;
    curl_easy_getinfo(r->easy, CURLINFO_SIZE_DOWNLOAD_T, &down);
    curl_easy_getinfo(r->easy, CURLINFO_SIZE_UPLOAD_T, &up);
    curl_easy_getinfo(r->easy, CURLINFO_HEADER_SIZE, &headerBytes);
    // Headers count too, so a server still sending headers is not stalled.
    const curl_off_t moved = down + up + headerBytes;
    const auto now = std::chrono::steady_clock::now();
    if (moved != r->moved) {
        r->moved = moved;
        r->lastMove = now;
        return false;
    }
    // Example: with stallMs at 30000, more than 30 s without a change in the count gives true.
    return now - r->lastMove > std::chrono::milliseconds(HttpTransferTimeouts().stallMs);
}

// Drives the transfer until `enough` holds or the transfer has ended.
template <class Pred>
void pump(THttpRequest* r, Pred enough)
{
    // The predicate is tested before each round, so a caller that already has what it needs does
    // not wait on the network.
    while (!r->finished && !enough()) {
        int running = 0;
        if (curl_multi_perform(r->multi, &running) != CURLM_OK) {
            r->finished = true;
            // A multi-handle failure ends the transfer with a non-OK result, so readers report an
            // error instead of waiting.
            r->result = CURLE_OUT_OF_MEMORY;
            break;
        }
        int queued = 0;
        while (CURLMsg* msg = curl_multi_info_read(r->multi, &queued)) {
            if (msg->msg == CURLMSG_DONE) {
                r->finished = true;
                r->result = msg->data.result;
            }
        }
        if (r->finished || enough()) break;
        if (stalled(r)) {
            r->finished = true;
            r->result = CURLE_OPERATION_TIMEDOUT;
            break;
        }
        // Waits at most 100 ms for activity, so the stall check runs about ten times a second
        // while idle.
        curl_multi_poll(r->multi, nullptr, 0, 100, nullptr);
    }
}

// Runs after curl_easy_reset on each send, which clears these options; credentials given to this
// request win over the ones the session remembers.
void setupProxy(THttpRequest* r)
{
    const SessionState& s = *r->session;
    switch (s.accessType) {
        case kAccessDirect:
            curl_easy_setopt(r->easy, CURLOPT_PROXY, "");  // "" switches the environment's proxy off
            break;
        case kAccessNamedProxy:
            curl_easy_setopt(r->easy, CURLOPT_PROXY, s.proxy.constData());
            curl_easy_setopt(r->easy, CURLOPT_NOPROXY, "");  // no_proxy must not bypass it
            break;
        default:  // kAccessPreconfig: curl reads http_proxy / no_proxy itself
            break;
    }
    const bool proxyCredentials = r->hasProxyCredentials || s.proxyCredentialsKnown;
    if (proxyCredentials) {
        const QByteArray& user = r->hasProxyCredentials ? r->proxyUser : s.proxyUser;
        const QByteArray& password = r->hasProxyCredentials ? r->proxyPassword : s.proxyPassword;
        curl_easy_setopt(r->easy, CURLOPT_PROXYAUTH, long(CURLAUTH_BASIC));
        curl_easy_setopt(r->easy, CURLOPT_PROXYUSERNAME, user.constData());
        curl_easy_setopt(r->easy, CURLOPT_PROXYPASSWORD, password.constData());
    }
}

// Clears everything left by an earlier send, so a request can be resent after a 407 or 401.
// Returns once the final headers are in or the transfer has ended.
bool startTransfer(THttpRequest* r, const QByteArray& extraHeaders, const QByteArray* body)
{
    if (!r) {
        setLastError(kErrorInvalidHandle);
        return false;
    }
    if (r->attached) {
        // Detached so the handle can be added again below; adding a handle already in the multi
        // handle fails.
        curl_multi_remove_handle(r->multi, r->easy);
        r->attached = false;
    }
    curl_easy_reset(r->easy);
    curl_slist_free_all(r->headerList);
    r->headerList = nullptr;
    r->status = 0;
    r->headersDone = false;
    r->finished = false;
    r->result = CURLE_OK;
    r->responseHeaders.clear();
    r->buffer.clear();
    r->readPos = 0;
    r->moved = 0;
    r->lastMove = std::chrono::steady_clock::now();

    CURL* e = r->easy;
    const HttpTimeouts& limits = HttpTransferTimeouts();
    curl_easy_setopt(e, CURLOPT_URL, r->url.constData());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http");
    curl_easy_setopt(e, CURLOPT_USERAGENT, r->session->userAgent.constData());
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    // Redirects are not followed, so a 3xx reaches the caller as its status.
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    // A reply without a status line is taken in, so that the missing status is reported as such.
    curl_easy_setopt(e, CURLOPT_HTTP09_ALLOWED, 1L);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, long(limits.connectMs));
    // A peer that trickles a byte now and then is as good as a dead one.
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, long(kTrickleBytesPerSecond));
    // Whole seconds, at least one: a stallMs of 500 gives 1 and 30000 gives 30.
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, long(qMax(1, limits.stallMs / 1000)));
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, r);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, r);
    setupProxy(r);

    if (r->verb == "HEAD") {
        curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
    } else if (r->verb == "POST") {
        r->postBody = body ? *body : QByteArray();
        curl_easy_setopt(e, CURLOPT_POST, 1L);
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(r->postBody.size()));
        curl_easy_setopt(e, CURLOPT_POSTFIELDS, r->postBody.constData());
    } else if (r->verb != "GET") {
        curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, r->verb.constData());
    }
    if (r->hasCredentials) {
        curl_easy_setopt(e, CURLOPT_HTTPAUTH, long(CURLAUTH_BASIC));
        curl_easy_setopt(e, CURLOPT_USERNAME, r->user.constData());
        curl_easy_setopt(e, CURLOPT_PASSWORD, r->password.constData());
    }

    // Always a fresh copy, never a cached one.
    QList<QByteArray> lines{"Pragma: no-cache", "Cache-Control: no-cache", "Expect:"};
    // The empty "Expect:" stops libcurl adding Expect: 100-continue to POSTs. The request's own
    // headers follow, then the send's extra lines, with blank ones dropped.
    lines += r->headers;
    for (const QByteArray& line : extraHeaders.split('\n'))
        if (!line.trimmed().isEmpty()) lines.append(line.trimmed());
    for (const QByteArray& line : lines) r->headerList = curl_slist_append(r->headerList, line.constData());
    // The list is freed only at the next send or on destruction, because libcurl reads it during
    // the transfer.
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, r->headerList);

    if (curl_multi_add_handle(r->multi, e) != CURLM_OK) {
        setLastError(kErrorInternalError);
        return false;
    }
    r->attached = true;
    // Stops as soon as the final headers are in, leaving the body to HTTPDataAvailable and
    // HTTPReadFile.
    pump(r, [r] { return r->headersDone; });
    // With the headers in, a failure later in the transfer shows while the body is read.
    if (!r->headersDone && r->finished && r->result != CURLE_OK) {
        setLastError(WinInetErrorForCurl(r->result));
        return false;
    }
    // Also true when the transfer ended without error before any final headers;
    // HTTPQueryStatusCode then reports the header as missing.
    return true;
}

// Leading slashes go because HTTPOpenRequest adds one, and the listed characters, '/' and '?'
// among them, stay as they are. Example: "/In/a b.zip" gives "In/a%20b.zip".
QByteArray encodePath(const QString& objectPath)
{
    QString path = objectPath;
    while (path.startsWith(QLatin1Char('/'))) path.remove(0, 1);
    return QUrl::toPercentEncoding(path, "/:@!$&'()*+,;=-._~?");
}

}  // namespace

HttpSessionHandle HTTPOpenSession(const QString& userAgent, qint32 accessType, const QString& proxyAddress)
{
    initCurlOnce();
    if (accessType != kAccessPreconfig && accessType != kAccessDirect && accessType != kAccessNamedProxy)
        return nullptr;
    if (accessType == kAccessNamedProxy && proxyAddress.trimmed().isEmpty()) return nullptr;
    HttpSessionHandle session(new THttpSession);
    session->state = std::make_shared<SessionState>();
    session->state->userAgent = userAgent.toUtf8();
    session->state->accessType = accessType;
    if (accessType == kAccessNamedProxy) session->state->proxy = "http://" + proxyAddress.trimmed().toUtf8();
    return session;
}

HttpConnectionHandle HTTPConnect(THttpSession* session, const QString& server, const QString& userName,
                                 const QString& password)
{
    if (!session) {
        setLastError(kErrorInvalidHandle);
        return nullptr;
    }
    HttpConnectionHandle connection(new THttpConnection);
    connection->session = session->state;
    QString host = server.trimmed();
    // Example: "srv:8080" gives host "srv" and port 8080, and "srv:x" gives host "srv" and keeps
    // port 80. A name with more than one colon is kept whole, with port 80.
    const qsizetype colon = host.lastIndexOf(QLatin1Char(':'));
    if (colon > 0 && host.count(QLatin1Char(':')) == 1) {
        bool ok = false;
        const int port = host.mid(colon + 1).toInt(&ok);
        if (ok && port > 0 && port < 65536) connection->port = port;
        host.truncate(colon);
    }
    connection->host = host.toUtf8();
    // An empty user name means no credentials, which is what HTTPGetFileEx's first connection
    // passes.
    if (!userName.isEmpty()) {
        connection->hasCredentials = true;
        connection->user = HttpCredentialBytes(userName);
        connection->password = HttpCredentialBytes(password);
    }
    return connection;
}

HttpRequestHandle HTTPOpenRequest(const QString& objectPath, THttpConnection* connection, const QString& verb)
{
    if (!connection) {
        setLastError(kErrorInvalidHandle);
        return nullptr;
    }
    HttpRequestHandle request(new THttpRequest);
    request->session = connection->session;
    request->url = "http://" + connection->host + ':' + QByteArray::number(connection->port) + '/' +
                   encodePath(objectPath);
    request->verb = verb.toLatin1();
    request->hasCredentials = connection->hasCredentials;
    request->user = connection->user;
    request->password = connection->password;
    request->easy = curl_easy_init();
    request->multi = curl_multi_init();
    // The half-built request is freed on return; its destructor copes with either pointer being
    // null.
    if (!request->easy || !request->multi) {
        setLastError(kErrorInternalError);
        return nullptr;
    }
    return request;
}

// Each non-blank line replaces any earlier header of the same name, compared without case, so
// adding Proxy-Authorization twice leaves one. The headers stay for every later send.
bool HTTPAddRequestHeaders(THttpRequest* request, const QByteArray& headers)
{
    if (!request) {
        setLastError(kErrorInvalidHandle);
        return false;
    }
    for (const QByteArray& raw : headers.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.isEmpty()) continue;
        const QByteArray name = headerName(line);
        request->headers.removeIf([&](const QByteArray& h) { return headerName(h) == name; });
        request->headers.append(line);
    }
    return true;
}

bool HTTPSetProxyCredentials(THttpRequest* request, const QByteArray& userName, const QByteArray& password)
{
    if (!request) {
        setLastError(kErrorInvalidHandle);
        return false;
    }
    request->hasProxyCredentials = true;
    request->proxyUser = userName;
    request->proxyPassword = password;
    // Also kept in the session, so setupProxy gives them to the session's later requests, such as
    // a POST after a HEAD probe.
    request->session->proxyCredentialsKnown = true;
    request->session->proxyUser = userName;
    request->session->proxyPassword = password;
    return true;
}

bool HTTPSetCredentials(THttpRequest* request, const QByteArray& userName, const QByteArray& password)
{
    if (!request) {
        setLastError(kErrorInvalidHandle);
        return false;
    }
    request->hasCredentials = true;
    request->user = userName;
    request->password = password;
    return true;
}

bool HTTPSend(THttpRequest* request)
{
    return startTransfer(request, QByteArray(), nullptr);
}

bool HTTPSendWithBody(THttpRequest* request, const QByteArray& headers, const QByteArray& body)
{
    return startTransfer(request, headers, &body);
}

// Returns true with 0 at the clean end of the body, and false only when the transfer failed and no
// buffered byte is left; bytes already received are delivered before the error.
bool HTTPDataAvailable(THttpRequest* request, quint32& bytes)
{
    bytes = 0;
    if (!request || !request->attached) {
        setLastError(kErrorInvalidHandle);
        return false;
    }
    THttpRequest* r = request;
    // A fully read buffer is emptied so it does not keep growing over the body.
    if (r->readPos > 0 && r->readPos == r->buffer.size()) {
        r->buffer.clear();
        r->readPos = 0;
    }
    pump(r, [r] { return unread(r) > 0; });
    if (unread(r) > 0) {
        bytes = quint32(qMin<qsizetype>(unread(r), 0x7fffffff));
        return true;
    }
    if (r->result != CURLE_OK) {
        setLastError(WinInetErrorForCurl(r->result));
        return false;
    }
    return true;
}

bool HTTPReadFile(THttpRequest* request, char* buffer, quint32 size, quint32& bytesRead)
{
    bytesRead = 0;
    if (!request || !request->attached) {
        setLastError(kErrorInvalidHandle);
        return false;
    }
    THttpRequest* r = request;
    // Pumps only when nothing is buffered; true with 0 bytes read means the body has ended.
    if (unread(r) == 0) {
        pump(r, [r] { return unread(r) > 0; });
        if (unread(r) == 0 && r->result != CURLE_OK) {
            setLastError(WinInetErrorForCurl(r->result));
            return false;
        }
    }
    // Copies at most size bytes; the rest stays for the next call.
    const qsizetype n = qMin<qsizetype>(unread(r), size);
    memcpy(buffer, r->buffer.constData() + r->readPos, size_t(n));
    r->readPos += n;
    bytesRead = quint32(n);
    return true;
}

bool HTTPQueryStatusCode(THttpRequest* request, quint32& code)
{
    if (!request) {
        setLastError(kErrorInvalidHandle);
        return false;
    }
    // Answers only once the final header block is complete, so an interim 1xx status is never
    // returned.
    if (!request->headersDone || request->status == 0) {
        setLastError(kErrorHeaderNotFound);
        return false;
    }
    code = request->status;
    return true;
}

bool HTTPQueryContentLength(THttpRequest* request, quint32& length)
{
    length = 0;
    if (!request || !request->headersDone) {
        setLastError(request ? kErrorHeaderNotFound : kErrorInvalidHandle);
        return false;
    }
    // Only the first Content-Length line is tried, since a bad value ends the search. The value
    // must be all digits and fit in 32 bits, so "+5", "1e3" and 4294967296 are refused, while
    // "4096" gives 4096.
    for (const QByteArray& line : request->responseHeaders) {
        if (headerName(line) != "content-length") continue;
        const QByteArray value = line.mid(line.indexOf(':') + 1).trimmed();
        bool ok = !value.isEmpty();
        for (char c : value) ok = ok && c >= '0' && c <= '9';
        const qulonglong n = ok ? value.toULongLong(&ok) : 0;
        if (!ok || n > 0xffffffffULL) break;
        length = quint32(n);
        return true;
    }
    setLastError(kErrorHeaderNotFound);
    return false;
}
