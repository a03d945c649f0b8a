#pragma once

#include <QString>

// What a support person needs to know about the customer's computer, read from this
// platform: the program's own version, the operating system, and the versions of the
// libraries that carry the transfers, the XML and the database.

struct TFileProductInfo {
    QString Name;
    QString Version;
};

// "a.b.c.d" -> major a, minor b, build d; false (nothing set) when a part is missing or not a number.
bool ParseProgramVersion(const QString& version, int& major, int& minor, int& build);
// The running program's version, compiled in from the project version.
bool GetProgramVersion(int& major, int& minor, int& build);

// Operating system name and edition (os-release PRETTY_NAME, else NAME and VERSION, else the kernel).
QString GetOSName();
// Distribution version and kernel release, e.g. "12 (Linux 6.1.0-18-amd64)".
QString GetOSVersion();
// From an os-release text: the PRETTY_NAME (or NAME + VERSION) and VERSION_ID values.
QString OsReleaseValue(const QString& osReleaseText, const QString& key);

TFileProductInfo GetWinInetVersion();   // the HTTP library (libcurl)
TFileProductInfo GetMSXMLversion();     // the XML library (QtXml)
TFileProductInfo GetFireBirdVersion();  // the Firebird client library

// Size of the database file in bytes; -1 when it cannot be read.
qint64 GetDatabaseFileSize();
// The size as the dialog shows it: thousands separators of the system locale and " bytes".
QString FormatFileSize(qint64 size);
