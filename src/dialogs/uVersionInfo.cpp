/*
 * Gathers what the information dialog reports: the program version from its compiled-in text, the
 * operating system from os-release with Qt's system information as fallback, and the versions that
 * libcurl, Qt and the Firebird client report. The os-release lookup works on any text passed to
 * it, apart from reading the file.
 */
#include "dialogs/uVersionInfo.h"

#include "common/ProgramVersion.h"
#include "common/uUtils.h"

#include <curl/curl.h>
#include <ibase.h>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QStringList>
#include <QSysInfo>
#include <QtGlobal>

bool ParseProgramVersion(const QString& version, int& major, int& minor, int& build)
{
    const QStringList parts = version.split(QLatin1Char('.'));
    if (parts.size() != 4) return false;
    int values[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        values[i] = parts[i].toInt(&ok);
        if (!ok) return false;
    }
    major = values[0];
    minor = values[1];
    build = values[3];
    return true;
}

bool GetProgramVersion(int& major, int& minor, int& build)
{
    return ParseProgramVersion(ProgramVersionText(), major, minor, build);
}

QString OsReleaseValue(const QString& osReleaseText, const QString& key)
{
    const QStringList lines = osReleaseText.split(QLatin1Char('\n'));
    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        // The key must be followed directly by '=', so a lookup of NAME skips a PRETTY_NAME line;
        // the first matching line wins, and the match is case-sensitive.
        if (!line.startsWith(key + QLatin1Char('='))) continue;
        QString value = line.mid(key.size() + 1).trimmed();
        // Quotes are removed only when the same quote opens and closes the value: a quoted Debian
        // 12 gives Debian 12, while a lone opening quote is kept.
        if (value.size() >= 2 &&
            (value.startsWith(QLatin1Char('"')) || value.startsWith(QLatin1Char('\''))) &&
            value.endsWith(value.at(0)))
            value = value.mid(1, value.size() - 2);
        return value;
    }
    return QString();
}

namespace {

QString osReleaseText()
{
    // The first file that opens is used; with neither, the text is empty and every lookup returns
    // empty.
    for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
        QFile f(QString::fromLatin1(path));
        if (f.open(QIODevice::ReadOnly)) return QString::fromUtf8(f.readAll());
    }
    return QString();
}

}  // namespace

QString GetOSName()
{
    const QString text = osReleaseText();
    QString name = OsReleaseValue(text, QStringLiteral("PRETTY_NAME"));
    if (name.isEmpty()) {
        name = OsReleaseValue(text, QStringLiteral("NAME"));
        const QString version = OsReleaseValue(text, QStringLiteral("VERSION"));
        if (!version.isEmpty()) name += QLatin1Char(' ') + version;
    }
    // Reached when os-release gave no name at all, as when no file could be read.
    if (name.trimmed().isEmpty()) name = QSysInfo::prettyProductName();
    return name;
}

QString GetOSVersion()
{
    const QString id = OsReleaseValue(osReleaseText(), QStringLiteral("VERSION_ID"));
    const QString kernel = QSysInfo::kernelType() + QLatin1Char(' ') + QSysInfo::kernelVersion();
    return id.isEmpty() ? kernel : QStringLiteral("%1 (%2)").arg(id, kernel);
}

TFileProductInfo GetWinInetVersion()
{
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    if (!info || !info->version) return {QStringLiteral("libcurl"), QStringLiteral("Файл не найден")};
    QString version = QString::fromLatin1(info->version);
    if (info->ssl_version) version += QStringLiteral(" (%1)").arg(QString::fromLatin1(info->ssl_version));
    return {QStringLiteral("libcurl"), version};
}

TFileProductInfo GetMSXMLversion()
{
    // The XML library is the Qt XML module of the running Qt.
    return {QStringLiteral("Qt XML"), QString::fromLatin1(qVersion())};
}

TFileProductInfo GetFireBirdVersion()
{
    // The buffer starts zeroed, so a call that writes nothing leaves an empty text and the error
    // pair is returned.
    char buffer[256] = {};
    isc_get_client_version(buffer);
    const QString version = QString::fromLatin1(buffer).trimmed();
    if (version.isEmpty())
        return {QStringLiteral("GetFireBirdVersion error:"), QStringLiteral("Файл не найден")};
    return {QStringLiteral("Firebird client"), version};
}

qint64 GetDatabaseFileSize()
{
    const QFileInfo info(DatabaseFileName());
    if (!info.exists()) return -1;
    return info.size();
}

QString FormatFileSize(qint64 size)
{
    QLocale locale;
    // Clears the option that hides group separators, so 1234567 shows the locale's separators even
    // where its default omits them; -1 from a missing file shows as "-1 bytes".
    locale.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
    return locale.toString(size) + QStringLiteral(" bytes");
}
