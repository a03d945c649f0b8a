#include "DistributorServer.h"

#include "AccessCodeEncoder.h"
#include "UploadCheck.h"

#include <httplib.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringConverter>
#include <chrono>
#include <cstdio>
#include <thread>

namespace distributor {

namespace {

// Pairs the names used in options and on the control path with fault bits; the order of
// kFaultNames is also the order the status answer lists them in.
struct FaultName {
    const char* name;
    Fault fault;
};
constexpr FaultName kFaultNames[] = {
    {"drop-body", Fault::DropBody},         {"no-content-length", Fault::NoContentLength},
    {"always-401", Fault::Always401},       {"refuse-head", Fault::RefuseHead},
    {"upload-reject", Fault::UploadReject}, {"proxy-407", Fault::Proxy407},
    {"hold-upload", Fault::HoldUpload},
};

// Only a POST to exactly this path reaches onUpload; a POST to any other path is answered 404.
const char* const kUploadPath = "/ORVIK/DATA/COMMON/up.php";
// Checked before the proxy check, so the switches can still be reached while Proxy407 or proxy
// credentials are on.
const char* const kControlPath = "/__control";
// Where the multipart Content-Type is kept while the body is read as raw bytes.
const char* const kOriginalContentType = "X-Orvik-Content-Type";

// Each Fault value is a single bit, so the cast is the mask used in faults_.
unsigned bit(Fault f)
{
    return static_cast<unsigned>(f);
}

// The path of a request, also when a client talks to us as to a proxy
// ("GET http://host:port/ORVIK/..."); any user info in such a URL is dropped with the host.
QString requestPath(const httplib::Request& req)
{
    std::string p = req.path;
    if (p.rfind("http://", 0) == 0) {
        const auto slash = p.find('/', 7);
        p = slash == std::string::npos ? std::string("/") : p.substr(slash);
    }
    return QString::fromUtf8(p.data(), static_cast<qsizetype>(p.size()));
}

// A path we are willing to map into the served folder: below /ORVIK/, no "." or ".."
// segments, no empty segment except a final slash, no backslash or NUL.
bool safePath(const QString& path)
{
    // The bare "/ORVIK" passes here, but onDownload has already answered it 404.
    if (!path.startsWith(QLatin1String("/ORVIK/")) && path != QLatin1String("/ORVIK")) return false;
    if (path.contains(QLatin1Char('\\')) || path.contains(QChar(0))) return false;
    // Example: "/ORVIK/DATA/" splits into "ORVIK", "DATA", "", and the trailing empty segment is
    // allowed; "/ORVIK//x" has an empty middle segment and is refused.
    const QStringList segs = path.mid(1).split(QLatin1Char('/'));
    for (qsizetype i = 0; i < segs.size(); ++i) {
        const QString& s = segs[i];
        if (s == QLatin1String(".") || s == QLatin1String("..")) return false;
        if (s.isEmpty() && i != segs.size() - 1) return false;
    }
    return true;
}

// "user:pass" from an "Authorization: Basic ..." style header value; false when absent.
// The server speaks cp1251 only: the decoded bytes are cp1251 text, whatever they are.
bool basicCredentials(const std::string& header, QString& user, QString& pass)
{
    const QByteArray value = QByteArray::fromStdString(header).trimmed();
    // The scheme is matched case-insensitively, and mid(6) skips the six characters of "basic ".
    if (!value.toLower().startsWith("basic ")) return false;
    auto decoded =
        QByteArray::fromBase64Encoding(value.mid(6).trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    // Text that is not valid Base64 counts as no credentials, which ends in a 401 or 407.
    if (!decoded) return false;
    QStringDecoder cp1251("windows-1251");
    const QString pair = cp1251.decode(*decoded);
    // Splits at the first colon, so a password may hold colons: "id:a:b" gives user "id" and
    // password "a:b".
    const qsizetype colon = pair.indexOf(QLatin1Char(':'));
    if (colon < 0) return false;
    user = pair.left(colon);
    pass = pair.mid(colon + 1);
    return true;
}

void textAnswer(httplib::Response& res, int status, const QString& text)
{
    res.status = status;
    res.set_content(text.toStdString(), "text/plain");
}

void unauthorized(httplib::Response& res)
{
    res.set_header("WWW-Authenticate", "Basic realm=\"ORVIK\"");
    textAnswer(res, 401, QStringLiteral("401 Unauthorized"));
}

// ok is false when the file cannot be opened; callers answer 404 then.
QByteArray readWholeFile(const QString& path, bool& ok)
{
    QFile f(path);
    ok = f.open(QIODevice::ReadOnly);
    return ok ? f.readAll() : QByteArray();
}

}  // namespace

// Linear, exact and case-sensitive match against kFaultNames.
bool faultFromName(const QString& name, Fault& fault)
{
    for (const FaultName& f : kFaultNames)
        if (name == QLatin1String(f.name)) {
            fault = f.fault;
            return true;
        }
    return false;
}

QStringList faultNames()
{
    QStringList names;
    for (const FaultName& f : kFaultNames) names << QString::fromLatin1(f.name);
    return names;
}

// Adds to the given hash without clearing it; QHash::insert replaces, so a later line for the same
// HTTPID wins.
bool loadCustomers(const QString& file, QHash<QString, QString>& customers, QString& error)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("cannot read customers file %1").arg(file);
        return false;
    }
    // Ten groups of three digits joined by hyphens. Such a line is turned into an HTTPID and
    // password by decodeAccessCode, and a code it refuses stops the whole load.
    static const QRegularExpression accessCode(QStringLiteral("^\\d{3}(-\\d{3}){9}$"));
    int lineNo = 0;
    while (!f.atEnd()) {
        ++lineNo;
        QString line = QString::fromUtf8(f.readLine());
        while (line.endsWith(QLatin1Char('\n')) || line.endsWith(QLatin1Char('\r'))) line.chop(1);
        if (line.trimmed().isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
        if (accessCode.match(line.trimmed()).hasMatch()) {
            const std::optional<AccessCodePair> pair = decodeAccessCode(line.trimmed());
            if (!pair) {
                error = QStringLiteral("%1:%2: access code out of range").arg(file).arg(lineNo);
                return false;
            }
            customers.insert(pair->httpId, pair->password);
            continue;
        }
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        // A colon at position 0 would give an empty HTTPID, and a line without a colon has no
        // password; both are reported.
        if (colon <= 0) {
            error = QStringLiteral("%1:%2: expected HTTPID:password").arg(file).arg(lineNo);
            return false;
        }
        customers.insert(line.left(colon), line.mid(colon + 1));
    }
    return true;
}

// proxyCredentials_ can read options_ here because options_ is declared, and so built, first.
// Fault names faultFromName does not know are skipped without an error.
DistributorServer::DistributorServer(ServerOptions options)
    : options_(std::move(options)),
      server_(std::make_unique<httplib::Server>()),
      proxyCredentials_(options_.proxyCredentials)
{
    for (const QString& name : options_.faults) {
        Fault f;
        if (faultFromName(name, f)) setFault(f, true);
    }
}

DistributorServer::~DistributorServer()
{
    stop();
}

void DistributorServer::setFault(Fault fault, bool on)
{
    // Atomic read-modify-write, so switches set from a control request on a server thread and from
    // the owner combine without the mutex.
    if (on)
        faults_.fetch_or(bit(fault));
    else
        faults_.fetch_and(~bit(fault));
}

bool DistributorServer::hasFault(Fault fault) const
{
    return (faults_.load() & bit(fault)) != 0;
}

int DistributorServer::bind(QString& error)
{
    const QString customersFile = options_.customersFile.isEmpty()
                                      ? QDir(options_.root).filePath(QStringLiteral("customers.txt"))
                                      : options_.customersFile;
    // Without a customers file every customer folder stays closed; that is a valid setup.
    if (QFileInfo::exists(customersFile) || !options_.customersFile.isEmpty())
        if (!loadCustomers(customersFile, customers_, error)) return -1;

    httplib::Server& s = *server_;
    s.set_keep_alive_timeout(1);
    // Request bodies above 64 MiB (67108864 bytes) are refused by httplib.
    s.set_payload_max_length(64u * 1024u * 1024u);
    s.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        // The client never decodes compressed answers; the real server never compressed.
        auto& mutableReq = const_cast<httplib::Request&>(req);
        mutableReq.headers.erase("Accept-Encoding");
        const QString path = requestPath(req);
        if (path == QLatin1String(kControlPath)) {
            onControl(req, res);
            return httplib::Server::HandlerResponse::Handled;
        }
        // Runs for every non-control request, uploads included, and closes the connection after a
        // 407.
        if (!proxyAllows(req, res)) {
            res.set_header("Connection", "close");
            return httplib::Server::HandlerResponse::Handled;
        }
        if (req.method == "POST" && path == QLatin1String(kUploadPath)) {
            // Keep the body as raw bytes: our own parser checks the multipart text exactly,
            // including the part headers a generic parser would drop.
            const std::string contentType = req.get_header_value("Content-Type");
            // As octet-stream, httplib leaves the multipart body untouched in req.body; Unhandled
            // then lets the router pass it to the Post(".*") route.
            mutableReq.headers.erase("Content-Type");
            mutableReq.headers.emplace("Content-Type", "application/octet-stream");
            mutableReq.headers.emplace(kOriginalContentType, contentType);
            return httplib::Server::HandlerResponse::Unhandled;
        }
        if (req.method == "GET" || req.method == "HEAD") {
            onDownload(req, res, path);
        } else {
            res.set_header("Connection", "close");
            // A POST to any path but the upload path gets 404; every other method gets 405.
            textAnswer(res, req.method == "POST" ? 404 : 405, QStringLiteral("not here"));
        }
        return httplib::Server::HandlerResponse::Handled;
    });
    // Matches any path, but only upload POSTs get this far, because the pre-routing handler
    // answers the rest.
    s.Post(".*", [this](const httplib::Request& req, httplib::Response& res) { onUpload(req, res); });
    s.set_logger([](const httplib::Request& req, const httplib::Response& res) {
        // Method, path and status only: headers carry credentials, queries may too.
        const QByteArray path = requestPath(req).toUtf8();
        std::fprintf(stderr, "%s %s %d %zu\n", req.method.c_str(), path.constData(), res.status,
                     res.body.size());
        std::fflush(stderr);
    });

    // With port 0 the system picks a free port and that port is returned; a fixed port is returned
    // as it is, or -1 when it cannot be bound.
    const int port = options_.port == 0 ? s.bind_to_any_port("127.0.0.1")
                                        : (s.bind_to_port("127.0.0.1", options_.port) ? options_.port : -1);
    if (port < 0) error = QStringLiteral("cannot bind 127.0.0.1:%1").arg(options_.port);
    return port;
}

void DistributorServer::run()
{
    // Blocks until stop(); bind() must have succeeded first.
    server_->listen_after_bind();
}

void DistributorServer::stop()
{
    // Set before stopping the server so that an upload held by HoldUpload leaves its wait loop.
    stopping_ = true;
    if (server_) server_->stop();
}

bool DistributorServer::proxyAllows(const httplib::Request& req, httplib::Response& res)
{
    QString wanted;
    {
        // Copied under the mutex because onControl can replace the credentials from another
        // thread.
        std::lock_guard lock(mutex_);
        wanted = proxyCredentials_;
    }
    // Proxy407 refuses every request whatever credentials it carries; with no configured
    // credentials and the fault off, everything passes.
    bool allowed = !hasFault(Fault::Proxy407);
    if (allowed && !wanted.isEmpty()) {
        QString user, pass;
        // Rejoining user and password gives back the decoded text, since basicCredentials split it
        // at the first colon.
        allowed = basicCredentials(req.get_header_value("Proxy-Authorization"), user, pass) &&
                  user + QLatin1Char(':') + pass == wanted;
    }
    if (!allowed) {
        res.set_header("Proxy-Authenticate", "Basic realm=\"proxy\"");
        textAnswer(res, 407, QStringLiteral("407 Proxy Authentication Required"));
    }
    return allowed;
}

bool DistributorServer::customerAllows(const httplib::Request& req, const QString& httpId) const
{
    QString user, pass;
    if (!basicCredentials(req.get_header_value("Authorization"), user, pass)) return false;
    const auto it = customers_.constFind(httpId);
    // The user name must equal the folder's HTTPID, so one customer's credentials never open
    // another's folder; an HTTPID not in customers_ is refused.
    return user == httpId && it != customers_.constEnd() && it.value() == pass;
}

void DistributorServer::onControl(const httplib::Request& req, httplib::Response& res)
{
    // Only GET from the loopback address may flip switches.
    if (req.remote_addr != "127.0.0.1" || req.method != "GET") {
        textAnswer(res, 403, QStringLiteral("forbidden"));
        return;
    }
    // Only the first parameter found, in the order reset, fault, proxy, status, is acted on;
    // "?reset&fault=x" only resets. Reset also clears the proxy credentials, turning the proxy
    // check off.
    if (req.has_param("reset")) {
        faults_.store(0);
        std::lock_guard lock(mutex_);
        proxyCredentials_.clear();
    } else if (req.has_param("fault")) {
        Fault f;
        const QString name = QString::fromStdString(req.get_param_value("fault"));
        const std::string on = req.get_param_value("on");
        // on must be exactly "0" or "1"; a missing on reads as an empty string and gets 400.
        if (!faultFromName(name, f) || (on != "0" && on != "1")) {
            textAnswer(res, 400,
                       QStringLiteral("unknown fault or on value; faults: %1").arg(faultNames().join(',')));
            return;
        }
        setFault(f, on == "1");
    } else if (req.has_param("proxy")) {
        std::lock_guard lock(mutex_);
        // An empty value turns the proxy check off.
        proxyCredentials_ = QString::fromStdString(req.get_param_value("proxy"));
    } else if (req.has_param("status")) {
        QStringList on;
        for (const FaultName& f : kFaultNames)
            if (hasFault(f.fault)) on << QString::fromLatin1(f.name);
        // Example answer: "faults: drop-body,hold-upload\nuploads: 3\n".
        textAnswer(res, 200,
                   QStringLiteral("faults: %1\nuploads: %2\n").arg(on.join(',')).arg(uploads_.load()));
        return;
    } else {
        textAnswer(res, 400, QStringLiteral("unknown control request"));
        return;
    }
    textAnswer(res, 200, QStringLiteral("ok"));
}

void DistributorServer::onDownload(const httplib::Request& req, httplib::Response& res, const QString& path)
{
    const bool head = req.method == "HEAD";
    // This also catches the bare "/ORVIK", which safePath would accept.
    if (!path.startsWith(QLatin1String("/ORVIK/"))) {
        textAnswer(res, 404, QStringLiteral("404 Not Found"));
        return;
    }
    if (!safePath(path)) {
        textAnswer(res, 400, QStringLiteral("400 Bad Request"));
        return;
    }
    // Checked in this order: Always401, then RefuseHead, then the customer check, so with several
    // reasons the earlier status wins.
    if (hasFault(Fault::Always401)) return unauthorized(res);
    if (head && hasFault(Fault::RefuseHead)) return textAnswer(res, 403, QStringLiteral("403 Forbidden"));

    const QStringList segs = path.mid(1).split(QLatin1Char('/'));
    // Example: "/ORVIK/DATA/ACME/price.zip" splits into "ORVIK", "DATA", "ACME", "price.zip", so
    // ACME's credentials are required; "/ORVIK/DATA/COMMON/..." and "/ORVIK/DATA/" need none.
    const bool customerFolder = segs.size() >= 3 && segs[1] == QLatin1String("DATA") && !segs[2].isEmpty() &&
                                segs[2] != QLatin1String("COMMON");
    if (customerFolder && !customerAllows(req, segs[2])) return unauthorized(res);

    // safePath has ruled out "." and ".." segments, so the result stays below the served root.
    const QString local = QDir(options_.root).absolutePath() + path;
    const QFileInfo info(local);
    // HEAD on a folder answers 200 with no body, and COMMON/ does so even when it is missing on
    // disk.
    if (head && (path == QLatin1String("/ORVIK/DATA/COMMON/") || info.isDir())) {
        res.status = 200;
        return;
    }
    if (!info.isFile()) return textAnswer(res, 404, QStringLiteral("404 Not Found"));
    bool ok = false;
    const QByteArray bytes = readWholeFile(local, ok);
    if (!ok) return textAnswer(res, 404, QStringLiteral("404 Not Found"));
    res.status = 200;
    if (head) {
        // HEAD gets the full content so that its answer carries the file's real length; the body
        // faults below apply to GET only.
        res.set_content(bytes.toStdString(), "application/octet-stream");
        return;
    }
    // Shared so the provider lambdas keep the bytes alive after this handler returns.
    auto data = std::make_shared<std::string>(bytes.toStdString());
    if (hasFault(Fault::DropBody)) {
        // Promise the whole file, send half, then hang up.
        const size_t half = data->size() / 2;
        // Example: for a 1000-byte file the answer announces 1000 bytes, writes 500, and the
        // provider then returns false, which ends the connection.
        res.set_content_provider(data->size(), "application/octet-stream",
                                 [data, half](size_t offset, size_t length, httplib::DataSink& sink) {
                                     if (offset >= half) return false;
                                     sink.write(data->data() + offset, std::min(length, half - offset));
                                     return true;
                                 });
    } else if (hasFault(Fault::NoContentLength)) {
        // Announces no length; the whole remainder goes out in one write, and done() marks the end
        // of the body.
        res.set_content_provider("application/octet-stream", [data](size_t offset, httplib::DataSink& sink) {
            if (offset < data->size()) sink.write(data->data() + offset, data->size() - offset);
            sink.done();
            return true;
        });
    } else {
        res.set_content(*data, "application/octet-stream");
    }
}

void DistributorServer::onUpload(const httplib::Request& req, httplib::Response& res)
{
    // Refusals keep status 200 and carry the reason in a body starting with "ERROR: ".
    const auto refuse = [&res](const QString& reason) {
        textAnswer(res, 200, QStringLiteral("ERROR: ") + reason);
    };
    std::vector<MultipartPart> parts;
    UploadedOrder order;
    QString error;
    // The multipart Content-Type saved by the pre-routing handler, since the request's own header
    // now says octet-stream.
    const QByteArray contentType = QByteArray::fromStdString(req.get_header_value(kOriginalContentType));
    const QByteArray body = QByteArray::fromStdString(req.body);
    if (!parseMultipart(contentType, body, parts, error) || !extractUpload(parts, order, error))
        return refuse(error);
    // Only the name must be a known customer; no password is checked for uploads.
    if (!customers_.contains(order.userName)) return refuse(QStringLiteral("unknown customer"));
    if (!checkOrderPackage(order.archive, error)) return refuse(error);
    // Answers with success-like words, but nothing is stored and the upload counter does not move.
    if (hasFault(Fault::UploadReject))
        return textAnswer(res, 200, QStringLiteral("Order accepted Successfully"));
    const QString stored = storeUpload(order.userName, order.archive);
    if (stored.isEmpty()) return refuse(QStringLiteral("cannot store the order"));
    // The order is taken; the client waits for the word that says so (a client that dies now
    // never learns it). At most a minute, so that a forgotten switch does not hang a test.
    for (int i = 0; i < 1200 && hasFault(Fault::HoldUpload) && !stopping_; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // The answer carries the stored number, the name of the file written below the customer's
    // upload folder.
    textAnswer(res, 200, QStringLiteral("Order uploaded successfully (%1)").arg(stored));
}

QString DistributorServer::storeUpload(const QString& userName, const QByteArray& archive)
{
    // The name becomes a folder: only plain characters (customers come from our own file,
    // but the file is not trusted to be tidy).
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_-]{1,64}$"));
    // Allows only 1 to 64 letters, digits, underscores or hyphens, so the name cannot add path
    // segments.
    if (!plain.match(userName).hasMatch()) return {};
    // Held through numbering and writing, so two concurrent uploads for one customer cannot pick
    // the same number.
    std::lock_guard lock(mutex_);
    const QString folder = QDir(options_.root).absolutePath() + QStringLiteral("/uploads/") + userName;
    if (!QDir().mkpath(folder)) return {};
    // Example: with 1.zip and 2.zip present, n becomes 3 and 3.zip is written; NewOnly also fails
    // if the file appeared meanwhile.
    int n = 1;
    while (QFileInfo::exists(QStringLiteral("%1/%2.zip").arg(folder).arg(n))) ++n;
    QFile f(QStringLiteral("%1/%2.zip").arg(folder).arg(n));
    if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly) || f.write(archive) != archive.size()) return {};
    // Counted only once the archive has been written in full.
    ++uploads_;
    return QString::number(n);
}

}  // namespace distributor
