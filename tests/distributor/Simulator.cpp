/*
 * Runs the distributor binary's serve command as a child process and gives tests a blocking
 * libcurl client for it. The constructor learns the port from the first stdout line; running(),
 * url() and control() all depend on that port, which stays 0 when the start fails. stop() and
 * interrupt() end the process and add its stderr to the log, so log() is meaningful only
 * afterwards. http() makes one request per call with its own curl handle and header list, and
 * frees both before it returns.
 */
#include "Simulator.h"

#include "TestSupport.h"

#include <curl/curl.h>

#include <QDeadlineTimer>
#include <csignal>

namespace testdist {

Simulator::Simulator(const QString& root, const QStringList& extraArgs)
    : process_(std::make_unique<QProcess>())
{
    QStringList args{QStringLiteral("serve"), QStringLiteral("--root"), root, QStringLiteral("--port"),
                     QStringLiteral("0")};
    args += extraArgs;
    process_->start(testsupport::binDir() + QStringLiteral("/orvik-distributor"), args);
    if (!process_->waitForStarted(5000)) return;
    QByteArray first;
    QDeadlineTimer deadline(10000);
    while (!first.contains('\n') && !deadline.hasExpired() && process_->state() == QProcess::Running) {
        process_->waitForReadyRead(100);
        first += process_->readAllStandardOutput();
    }
    const QByteArray prefix = "listening on 127.0.0.1:";
    if (first.startsWith(prefix) && first.endsWith('\n')) port_ = first.mid(prefix.size()).trimmed().toInt();
    if (port_ <= 0) {
        process_->waitForFinished(2000);
        startError_ = first + process_->readAllStandardError();
    }
}

Simulator::~Simulator()
{
    stop();
}

int Simulator::stop()
{
    // The destructor also runs this, so a second call on a stopped process just returns its exit
    // code.
    if (process_->state() == QProcess::NotRunning) return process_->exitCode();
    process_->terminate();
    // If SIGTERM is not honoured within ten seconds, the process is killed, -1 is returned and its
    // stderr is not kept.
    if (!process_->waitForFinished(10000)) {
        process_->kill();
        process_->waitForFinished(2000);
        return -1;
    }
    log_ += process_->readAllStandardError();
    return process_->exitStatus() == QProcess::NormalExit ? process_->exitCode() : -1;
}

int Simulator::interrupt()
{
    if (process_->state() == QProcess::Running) ::kill(static_cast<pid_t>(process_->processId()), SIGINT);
    // If SIGINT does not end the process within ten seconds, stop() takes over with SIGTERM and
    // then kill.
    if (!process_->waitForFinished(10000)) return stop();
    log_ += process_->readAllStandardError();
    return process_->exitStatus() == QProcess::NormalExit ? process_->exitCode() : -1;
}

QString Simulator::url(const QString& path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(path);
}

bool Simulator::control(const QString& query) const
{
    return http({url(QStringLiteral("/__control?") + query)}).status == 200;
}

namespace {

size_t collectBody(char* data, size_t size, size_t n, void* out)
{
    static_cast<QByteArray*>(out)->append(data, static_cast<qsizetype>(size * n));
    return size * n;
}

size_t collectHeader(char* data, size_t size, size_t n, void* out)
{
    // Called once per header line. The status line and the blank end line have no colon past the
    // start and are skipped, and a repeated name keeps its last value.
    const QByteArray line = QByteArray(data, static_cast<qsizetype>(size * n)).trimmed();
    const qsizetype colon = line.indexOf(':');
    if (colon > 0)
        (*static_cast<std::map<std::string, std::string>*>(out))[line.left(colon).toLower().toStdString()] =
            line.mid(colon + 1).trimmed().toStdString();
    return size * n;
}

}  // namespace

HttpResult http(const HttpRequest& r)
{
    HttpResult result;
    CURL* curl = curl_easy_init();
    curl_slist* headers = nullptr;
    const QByteArray url = r.url.toUtf8();
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    const QByteArray proxy = r.viaProxy.toUtf8();
    curl_easy_setopt(curl, CURLOPT_PROXY, proxy.constData());  // "" = no proxy, whatever the environment says
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 20L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collectBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &result.body);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, collectHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &result.headers);
    if (r.method == "HEAD") curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    if (r.method == "POST") {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, r.body.constData());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(r.body.size()));
        headers = curl_slist_append(headers, ("Content-Type: " + r.contentType).constData());
    }
    if (!r.userPassword.isEmpty())
        headers =
            curl_slist_append(headers, ("Authorization: Basic " + r.userPassword.toBase64()).constData());
    if (!r.proxyHeader.isEmpty())
        headers = curl_slist_append(headers, ("Proxy-Authorization: " + r.proxyHeader).constData());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    result.curlCode = curl_easy_perform(curl);
    // status stays 0 when no response arrived, such as after a refused connection.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return result;
}

}  // namespace testdist
