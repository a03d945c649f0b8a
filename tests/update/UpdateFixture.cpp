/*
 * Test helpers for the update tests. A PublishedUpdate builds a server tree with the
 * orvik-distributor tool, starts the tool's serve mode as a child process and points ORVIK_SERVER
 * at the address the child prints, then puts the variable back when it is destroyed. While it
 * lives, requests() gathers the child's stderr into a growing log and filters it, and setFault
 * switches simulator faults through an HTTP control URL using libcurl. The free helpers hash bytes
 * with MD5, write and read files, and build zip archives with libzip. Their failures are reported
 * as std::runtime_error.
 */
#include "UpdateFixture.h"

#include <curl/curl.h>
#include <zip.h>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <stdexcept>

namespace update_test {

namespace {

// Runs a program to completion. It throws std::runtime_error, carrying the command line and the
// program's stderr, if the program does not finish within 60 seconds, does not exit normally, or
// exits with a nonzero code.
void run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        throw std::runtime_error((program + QLatin1Char(' ') + args.join(QLatin1Char(' ')) +
                                  QStringLiteral(": ") + QString::fromUtf8(p.readAllStandardError()))
                                     .toStdString());
}

}  // namespace

// Generation runs to completion before serving starts, because serve reads the tree under root_.
// The fixed --positions 20 --layout 23 go first, and the test's own options are appended after
// them.
PublishedUpdate::PublishedUpdate(const QStringList& updateOptions)
{
    // The distributor binary is taken from the test binary directory.
    const QString tool = testsupport::binDir() + QStringLiteral("/orvik-distributor");
    run(tool, QStringList{QStringLiteral("generate"), QStringLiteral("--out"), root_.path(),
                          QStringLiteral("--positions"), QStringLiteral("20"), QStringLiteral("--layout"),
                          QStringLiteral("23")} +
                  updateOptions);
    process_.setProgram(tool);
    process_.setArguments({QStringLiteral("serve"), QStringLiteral("--root"), root_.path()});
    // The address line is read from stdout, while the request log comes from stderr and is read by
    // requests().
    process_.start();
    if (!process_.waitForStarted(5000)) throw std::runtime_error("the simulator did not start");
    while (!process_.canReadLine())
        if (!process_.waitForReadyRead(5000)) throw std::runtime_error("the simulator gave no port");
    address_ = QString::fromUtf8(process_.readLine()).trimmed().mid(QStringLiteral("listening on ").size());
    // Whether the variable existed is kept apart from its value. This lets the destructor tell an
    // unset variable from one set to an empty value and restore exactly that state.
    hadServer_ = qEnvironmentVariableIsSet("ORVIK_SERVER");
    previousServer_ = qgetenv("ORVIK_SERVER");
    qputenv("ORVIK_SERVER", address_.toUtf8());
}

PublishedUpdate::~PublishedUpdate()
{
    if (hadServer_)
        qputenv("ORVIK_SERVER", previousServer_);
    else
        qunsetenv("ORVIK_SERVER");
    // Terminate is tried first. If the child is still running after five seconds it is killed, and
    // then given up to two more seconds to exit.
    process_.terminate();
    if (!process_.waitForFinished(5000)) process_.kill();
    process_.waitForFinished(2000);
}

// Each call gives the simulator up to 50 ms to flush and appends whatever stderr has arrived to
// log_. It then filters the whole accumulated log again, so a count covers every request since the
// server started. An empty part keeps every non-empty line, and matching is a plain substring
// test.
QStringList PublishedUpdate::requests(const QString& part)
{
    process_.waitForReadyRead(50);
    log_ += QString::fromUtf8(process_.readAllStandardError());
    QStringList lines;
    for (const QString& line : log_.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        if (part.isEmpty() || line.contains(part)) lines << line.trimmed();
    return lines;
}

namespace {
// libcurl write callback that drops the response body. Returning size * count reports every byte
// as consumed; returning less would make the transfer fail.
size_t discard(char*, size_t size, size_t count, void*)
{
    return size * count;
}
}  // namespace

// Sends one GET to the simulator's control endpoint. For example, name "drop-body" with on true
// requests /__control?fault=drop-body&on=1.
void PublishedUpdate::setFault(const QString& name, bool on)
{
    CURL* curl = curl_easy_init();
    const QByteArray url = QStringLiteral("http://%1/__control?fault=%2&on=%3")
                               .arg(address_, name, on ? QStringLiteral("1") : QStringLiteral("0"))
                               .toUtf8();
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    // "*" keeps this loopback request away from any proxy configured in the environment.
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, discard);
    const CURLcode rc = curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    // Only a transport failure throws. CURLOPT_FAILONERROR is not set, so an HTTP error status
    // still counts as success.
    if (rc != CURLE_OK) throw std::runtime_error("simulator control request failed");
}

// Lowercase hex of the 16-byte digest, which is 32 characters.
QString md5Hex(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

// Parent folders are created first, so nested paths such as In/... can be written. A failed open
// or a short write throws.
void writeFile(const QString& path, const QByteArray& bytes, bool executable)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
    f.close();
    // Execute bits for owner, group and others are added after close, on top of the permissions
    // the file already has.
    if (executable) f.setPermissions(f.permissions() | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther);
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    // A missing or unreadable file gives an empty array instead of an error.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeZip(const QString& path, const QList<QPair<QString, QByteArray>>& members, int unixMode)
{
    // The old file is removed and ZIP_TRUNCATE is set, so the archive always starts empty.
    QFile::remove(path);
    int error = 0;
    zip_t* za = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!za) throw std::runtime_error("cannot create " + path.toStdString());
    for (const auto& m : members) {
        // Each member's bytes go into a growable buffer source through begin, write and commit.
        // The source is then added under the member's UTF-8 name.
        zip_source_t* src = zip_source_buffer_create(nullptr, 0, 0, nullptr);
        zip_source_begin_write(src);
        zip_source_write(src, m.second.constData(), zip_uint64_t(m.second.size()));
        zip_source_commit_write(src);
        const zip_int64_t index = zip_file_add(za, m.first.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8);
        // Only members that were added get attributes. The high 16 bits hold the regular-file type
        // 0100000 combined with the mode, so mode 0755 gives 0100755 << 16.
        if (unixMode >= 0 && index >= 0)
            zip_file_set_external_attributes(za, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX,
                                             (zip_uint32_t(0100000 | unixMode)) << 16);
    }
    // The archive is written to disk only at zip_close, so write errors show up here.
    if (zip_close(za) != 0) throw std::runtime_error("cannot write " + path.toStdString());
}

}  // namespace update_test
