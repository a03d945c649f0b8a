#include "Simulator.h"

#include "TestSupport.h"

#include <curl/curl.h>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <stdexcept>

namespace reception_test {

Simulator::Simulator(const QString& root)
{
    process_.start(testsupport::binDir() + QStringLiteral("/orvik-distributor"),
                   {QStringLiteral("serve"), QStringLiteral("--root"), root, QStringLiteral("--port"),
                    QStringLiteral("0")});
    if (!process_.waitForStarted(10000)) throw std::runtime_error("orvik-distributor did not start");
    QElapsedTimer timer;
    timer.start();
    while (!process_.canReadLine() && timer.elapsed() < 10000) process_.waitForReadyRead(200);
    const QString line = QString::fromUtf8(process_.readLine()).trimmed();
    if (!line.startsWith(QLatin1String("listening on ")))
        throw std::runtime_error("orvik-distributor did not report its port: " + line.toStdString());
    address_ = line.mid(int(qstrlen("listening on ")));
    hadServer_ = qEnvironmentVariableIsSet("ORVIK_SERVER");
    previousServer_ = qgetenv("ORVIK_SERVER");
    qputenv("ORVIK_SERVER", address_.toUtf8());
}

Simulator::~Simulator()
{
    if (hadServer_)
        qputenv("ORVIK_SERVER", previousServer_);
    else
        qunsetenv("ORVIK_SERVER");
    process_.terminate();
    if (!process_.waitForFinished(5000)) {
        process_.kill();
        process_.waitForFinished(2000);
    }
}

namespace {
size_t discard(char*, size_t size, size_t count, void*)
{
    return size * count;
}
}  // namespace

void Simulator::setFault(const QString& name, bool on)
{
    CURL* curl = curl_easy_init();
    const QByteArray url = QStringLiteral("http://%1/__control?fault=%2&on=%3")
                               .arg(address_, name, on ? QStringLiteral("1") : QStringLiteral("0"))
                               .toUtf8();
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, discard);
    const CURLcode rc = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);
    if (rc != CURLE_OK || status != 200) throw std::runtime_error("simulator control request failed");
}

QString Simulator::requestLog()
{
    process_.waitForReadyRead(50);
    log_ += QString::fromUtf8(process_.readAllStandardError());
    return log_;
}

}  // namespace reception_test
