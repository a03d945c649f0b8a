/*
 * Performs one blocking HTTP request per call through a libcurl easy handle. Two callbacks collect
 * the body and the headers into the returned HttpResult. The handle and the header list are
 * released before returning.
 */
#include "HttpClient.h"

#include "TestSupport.h"

#include <curl/curl.h>

namespace testdist {

namespace {

size_t collectBody(char* data, size_t size, size_t n, void* out)
{
    // Returning size × n tells libcurl all bytes were taken; any other value would abort the
    // transfer.
    static_cast<QByteArray*>(out)->append(data, static_cast<qsizetype>(size * n));
    return size * n;
}

size_t collectHeader(char* data, size_t size, size_t n, void* out)
{
    // Every header line arrives here, including the status line and the blank line; lines without
    // a colon past position 0 are skipped. Names are lower-cased for hasHeader, and a repeated
    // header keeps its last value.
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
    // The 20-second limit covers the whole transfer.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 20L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collectBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &result.body);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, collectHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &result.headers);
    if (r.method == "HEAD") curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    if (r.method == "POST") {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, r.body.constData());
        // Setting the size explicitly sends bodies containing zero bytes whole. The body is not
        // copied, so it must stay alive until curl_easy_perform returns.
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
    // The status stays 0 when no response arrived.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return result;
}

}  // namespace testdist
