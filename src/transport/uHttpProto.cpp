/*
 * Holds the shared helpers of the HTTP transport: the server address, the user agent, cp1251
 * credentials and the Basic header. It also keeps one process-wide set of timeouts and turns curl
 * codes into WinInet-style codes. Further functions turn WinInet and download result codes into
 * Russian texts. LastSystemError and LastWinInetError are globals that DownloadDiskFull reads
 * together with a download's result code.
 */
#include "transport/uHttpProto.h"

#include "archive/base64.h"
#include "common/Cp1251.h"
#include "common/uUtils.h"

#include <curl/curl.h>
#include <sys/utsname.h>

#include <cstdio>

qint32 LastSystemError = 0;
qint32 LastWinInetError = 0;

QString DistributorServer()
{
    // A blank or whitespace-only ORVIK_SERVER counts as unset. Its value is read as UTF-8.
    const QByteArray over = qgetenv("ORVIK_SERVER").trimmed();
    return over.isEmpty() ? QString::fromLatin1(kDistributorServer) : QString::fromUtf8(over);
}

QString HttpUserAgent()
{
    // This runs once, on the first call. A release "6.1.0-13" gives major 6 and minor 1, so the
    // agent says "Linux 6.1". If uname fails, it stays "Linux 0.0".
    static const QString agent = [] {
        int major = 0;
        int minor = 0;
        QString system = QStringLiteral("Linux");
        utsname name{};
        if (uname(&name) == 0) {
            system = QString::fromLocal8Bit(name.sysname);
            // sscanf stops at the first field it cannot read, so a release with no minor part
            // leaves minor at 0.
            std::sscanf(name.release, "%d.%d", &major, &minor);
        }
        return QStringLiteral("Mozilla/4.0 (compatible; %1 %2.%3; OrvikClient 2.1)")
            .arg(system)
            .arg(major)
            .arg(minor);
    }();
    return agent;
}

QByteArray HttpCredentialBytes(const QString& text)
{
    return ToCp1251(text);
}

QByteArray BasicAuthorizationValue(const QString& user, const QString& password)
{
    // For user "a" and password "b", the Base64 of "a:b" is "YTpi", giving "Basic YTpi".
    return "Basic " + Base64EncodeString(HttpCredentialBytes(user + QLatin1Char(':') + password));
}

HttpTimeouts& HttpTransferTimeouts()
{
    // A single shared instance: a change made through the returned reference applies to every
    // later transfer.
    static HttpTimeouts limits;
    return limits;
}

quint32 WinInetErrorForCurl(int curlCode)
{
    switch (curlCode) {
        case CURLE_OK:
            return 0;
        case CURLE_COULDNT_CONNECT:
            return 12029;  // ERROR_INTERNET_CANNOT_CONNECT
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            return 12007;  // ERROR_INTERNET_NAME_NOT_RESOLVED
        case CURLE_OPERATION_TIMEDOUT:
            return 12002;  // ERROR_INTERNET_TIMEOUT
        case CURLE_RECV_ERROR:
            return 12031;  // ERROR_INTERNET_CONNECTION_RESET
        case CURLE_SEND_ERROR:
        case CURLE_GOT_NOTHING:
        case CURLE_PARTIAL_FILE:
            return 12030;  // ERROR_INTERNET_CONNECTION_ABORTED
        case CURLE_URL_MALFORMAT:
        case CURLE_UNSUPPORTED_PROTOCOL:
            return 12005;  // ERROR_INTERNET_INVALID_URL
        case CURLE_WEIRD_SERVER_REPLY:
        case CURLE_BAD_CONTENT_ENCODING:
        case CURLE_HTTP2:
            return 12152;  // ERROR_HTTP_INVALID_SERVER_RESPONSE
        case CURLE_ABORTED_BY_CALLBACK:
            return 12017;  // ERROR_INTERNET_OPERATION_CANCELLED
        case CURLE_OUT_OF_MEMORY:
            // 8 lies outside 12000..12171, so WinInetErrorText reports it as "not a WinInet code".
            return 8;  // the system's "not enough memory"
        default:
            // Any curl code not listed above maps to 12004.
            return 12004;  // ERROR_INTERNET_INTERNAL_ERROR
    }
}

QString WinInetErrorText(qint32 code)
{
    // The range is checked first. A code inside it but not listed below, such as 12002 for a curl
    // timeout, gives an empty text.
    if (code < 12000 || code > 12171) return QStringLiteral("%1 не является кодом ошибки WinInet").arg(code);
    switch (code) {
        case 12004:
            return QStringLiteral("Произошла внутренняя ошибка");
        case 12007:
            return QStringLiteral("Имя сервера не может быть разрешено");
        case 12029:
            return QStringLiteral("Попытка соединения с сервером не удалась");
        case 12030:
        case 12031:
            return QStringLiteral("Соединение с сервером было прервано");
        case 12163:
            return QStringLiteral("Соединение с интернетом было потеряно");
        default:
            return QString();
    }
}

QString DownloadErrorText(qint32 code, const QString& targetFileName)
{
    // Codes 1 to 14 have fixed texts. Any other code, -1 included, gives the generic text with the
    // file name and the number.
    switch (code) {
        case 1:
            return QStringLiteral("Прокси сервер не принял пару логин/пароль");
        case 2:
            return QStringLiteral("Нет такого файла на сервере");
        case 3:
            return QStringLiteral("Невозможно получить размер файла");
        case 4:
            return QStringLiteral("Неизвестная ошибка, возможно прокси сервер не доступен");
        case 5:
            return QStringLiteral("Неизвестная ошибка сервера, повторите операцию через некоторое время");
        case 6:
            return QStringLiteral("Неверный логин/пароль, возможно код доступа указан неверно");
        case 7:
            return QStringLiteral(
                "Невозможно соединиться с сервером. Нет подключения к интернету или проверьте настройки "
                "сети");
        case 8:
            return QStringLiteral("Файл не найден на сервере");
        case 9:
            return QStringLiteral("Невозможно переименовать файл");
        case 10:
            return QStringLiteral("Не удалось передать логин/пароль для прокси сервера");
        case 11:
            return QStringLiteral("Неизвестная ошибка сервера. Код получить не удалось");
        case 12:
            return QStringLiteral("Прокси сервер требует авторизацию");
        case 13:
            return QStringLiteral("Для доступа к серверу требуется логин и пароль");
        case 14:
            return QStringLiteral("Неизвестная ошибка сервера. Код ответа сервера не равен 200");
        default:
            return QStringLiteral("Загрузка файла [%1] не удалась\r\nErrorCode = %2")
                .arg(targetFileName)
                .arg(code);
    }
}

bool DownloadDiskFull(qint32 code)
{
    // Only result -1 can mean a full disk, and only when the last system error says so.
    return code == -1 && IsDiskFullError(LastSystemError);
}
