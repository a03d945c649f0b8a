#include "RenewInstall.h"

#include "update/ProgramFileNames.h"
#include "update/RenewJournal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>
#include <cerrno>
#include <cstring>
#include <memory>

namespace {

struct Staged {
    QString target;  // absolute
    QString relative;
    bool replaced = false;
};

QString errnoText()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

QByteArray encoded(const QString& path)
{
    return QFile::encodeName(path);
}

bool lexists(const QString& path)
{
    struct stat st;
    return ::lstat(encoded(path).constData(), &st) == 0;
}

// The deepest part of `path` that exists must resolve inside the program folder: a folder that is
// a link to elsewhere does not carry a new file out of it.
bool staysInside(const QString& folder, const QString& path)
{
    const QString root = QFileInfo(folder).canonicalFilePath() + QLatin1Char('/');
    QString probe = QFileInfo(path).absolutePath();
    while (!QFileInfo::exists(probe)) probe = QFileInfo(probe).absolutePath();
    const QString resolved = QFileInfo(probe).canonicalFilePath() + QLatin1Char('/');
    return resolved.startsWith(root);
}

struct ZipCloser {
    void operator()(zip_t* z) const { zip_discard(z); }
};
struct ZipFileCloser {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};

// The member named `name` (letter case ignored, the whole stored name), checked against its CRC.
bool readZipMember(const QString& archive, const QString& name, QByteArray& bytes, QString& error)
{
    int code = 0;
    std::unique_ptr<zip_t, ZipCloser> za(
        zip_open(encoded(archive).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code));
    if (!za) {
        error = QStringLiteral("not a readable zip archive (libzip error %1)").arg(code);
        return false;
    }
    const zip_int64_t n = zip_get_num_entries(za.get(), 0);
    zip_int64_t index = -1;
    for (zip_int64_t i = 0; i < n && index < 0; ++i) {
        const char* stored = zip_get_name(za.get(), zip_uint64_t(i), ZIP_FL_ENC_GUESS);
        if (stored && QString::fromUtf8(stored).compare(name, Qt::CaseInsensitive) == 0) index = i;
    }
    if (index < 0) {
        error = QStringLiteral("no member \"%1\"").arg(name);
        return false;
    }
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(za.get(), zip_uint64_t(index), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) {
        error = QStringLiteral("cannot read the size of \"%1\"").arg(name);
        return false;
    }
    std::unique_ptr<zip_file_t, ZipFileCloser> file(zip_fopen_index(za.get(), zip_uint64_t(index), 0));
    if (!file) {
        error = QStringLiteral("cannot open \"%1\"").arg(name);
        return false;
    }
    bytes.resize(qsizetype(st.size));
    zip_int64_t done = 0;
    while (done < zip_int64_t(st.size)) {
        const zip_int64_t got = zip_fread(file.get(), bytes.data() + done, st.size - zip_uint64_t(done));
        if (got <= 0) break;
        done += got;
    }
    char extra;
    // Reading past the end makes libzip compare the CRC.
    if (done != zip_int64_t(st.size) || zip_fread(file.get(), &extra, 1) != 0) {
        error = QStringLiteral("\"%1\" is damaged").arg(name);
        return false;
    }
    return true;
}

// The process's file-creation mask, read once (reading it means setting it).
mode_t processUmask()
{
    static const mode_t mask = [] {
        const mode_t m = ::umask(022);
        ::umask(m);
        return m;
    }();
    return mask;
}

// A program or a shared library (ELF) and a script ("#!") must be runnable; anything else is
// data. A member's mode in a zip package says nothing we trust: it is whatever the packer had.
mode_t modeForNewFile(const QByteArray& bytes)
{
    const bool runnable = bytes.startsWith(
                              "\x7f"
                              "ELF") ||
                          bytes.startsWith("#!");
    return (runnable ? 0755 : 0644) & ~processUmask();
}

bool writeStaged(const QString& path, const QByteArray& bytes, mode_t mode, QString& error)
{
    ::unlink(encoded(path).constData());
    const int fd = ::open(encoded(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    bool ok = fd >= 0;
    for (qsizetype done = 0; ok && done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        ok = n > 0;
        done += ok ? n : 0;
    }
    ok = ok && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
    if (!ok) error = errnoText();
    if (fd >= 0) ::close(fd);
    if (!ok) ::unlink(encoded(path).constData());
    return ok;
}

// Makes the missing folders of `path` as 0755 less the umask (never with the group's or others'
// write bit, whatever the umask allows).
bool makeFolders(const QString& path)
{
    if (QFileInfo(path).isDir()) return true;
    if (!makeFolders(QFileInfo(path).absolutePath())) return false;
    return ::mkdir(encoded(path).constData(), 0755 & ~processUmask()) == 0 || errno == EEXIST;
}

// Writes the new version of one file beside its target.
bool stage(const QString& folder, const ListedPackage& p, Staged& staged, const RenewLog& log)
{
    staged.relative = p.target;
    staged.target = folder + p.target;
    const QString package = folder + QStringLiteral("In/") + p.package;
    if (!staysInside(folder, staged.target)) {
        log(QStringLiteral("refused: %1 leads outside the program folder").arg(p.target));
        return false;
    }
    QByteArray bytes;
    QString error;
    if (p.package.endsWith(QLatin1String(".zip"))) {
        if (!readZipMember(package, QFileInfo(p.target).fileName(), bytes, error)) {
            log(QStringLiteral("cannot unpack %1: %2").arg(p.package, error));
            return false;
        }
    } else {
        QFile plain(package);
        if (!plain.open(QIODevice::ReadOnly)) {
            log(QStringLiteral("cannot read %1: %2").arg(p.package, plain.errorString()));
            return false;
        }
        bytes = plain.readAll();
    }
    // A replaced file keeps its permission bits, a new one gets them from what it is; neither
    // may be written by the group or by others.
    mode_t mode = modeForNewFile(bytes);
    staged.replaced = lexists(staged.target);
    if (staged.replaced) {
        struct stat st;
        if (::stat(encoded(staged.target).constData(), &st) == 0) mode = st.st_mode & 0755;
    }
    if (!makeFolders(QFileInfo(staged.target).absolutePath())) error = errnoText();
    if (!error.isEmpty() || !writeStaged(staged.target + QLatin1String(kStagedSuffix), bytes, mode, error)) {
        log(QStringLiteral("cannot write the new %1: %2").arg(p.target, error));
        return false;
    }
    return true;
}

// The old file gets a second name, then the new one is renamed over the target: the target
// never goes missing.
bool replace(const Staged& s, const RenewLog& log)
{
    const QByteArray target = encoded(s.target);
    if (s.replaced) {
        const QByteArray backup = encoded(s.target + QLatin1String(kBackupSuffix));
        if (::link(target.constData(), backup.constData()) != 0 &&
            !QFile::copy(s.target, s.target + QLatin1String(kBackupSuffix))) {
            log(QStringLiteral("cannot keep the old %1: %2").arg(s.relative, errnoText()));
            return false;
        }
    }
    if (::rename(encoded(s.target + QLatin1String(kStagedSuffix)).constData(), target.constData()) != 0) {
        log(QStringLiteral("cannot put the new %1 in place: %2").arg(s.relative, errnoText()));
        return false;
    }
    log(QStringLiteral("installed %1").arg(s.relative));
    return true;
}

// For the tests that stop the updater half-way: after this many files it waits to be killed.
int holdAfter()
{
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("ORVIK_RENEW_HOLD_AFTER", &ok);
    return ok ? n : -1;
}

}  // namespace

bool ReadUpdateList(const QString& listFile, std::vector<ListedPackage>& packages, const RenewLog& log)
{
    QFile file(listFile);
    if (!file.open(QIODevice::ReadOnly)) {
        log(QStringLiteral("cannot read %1: %2").arg(listFile, file.errorString()));
        return false;
    }
    QStringDecoder cp1251("windows-1251");
    const QString text = cp1251(file.readAll());
    static const QRegularExpression form(QStringLiteral("^\"In[\\\\/]([^\"]*)\"=\"([^\"]*)\"$"));
    const QStringList lines =
        text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")), Qt::SkipEmptyParts);
    for (const QString& line : lines) {
        const QRegularExpressionMatch m = form.match(line);
        if (!m.hasMatch() || !IsSafeFileName(m.captured(1)) || !IsSafeRelativeName(m.captured(2))) {
            log(QStringLiteral(
                    "refused: the list line %1 is not a package in In/ and a file in the program folder")
                    .arg(line));
            return false;
        }
        packages.push_back({m.captured(1), SlashedName(m.captured(2))});
    }
    return true;
}

bool InstallPackages(const QString& folder, const std::vector<ListedPackage>& packages, const RenewLog& log)
{
    std::vector<Staged> staged(packages.size());
    std::vector<RenewJournalEntry> entries;
    for (size_t i = 0; i < packages.size(); ++i) {
        if (!stage(folder, packages[i], staged[i], log)) {
            for (size_t j = 0; j < i; ++j) QFile::remove(staged[j].target + QLatin1String(kStagedSuffix));
            log(QStringLiteral("nothing installed"));
            return false;
        }
        entries.push_back({staged[i].relative, staged[i].replaced});
    }
    // No backup of an earlier run may pass for one of this run.
    for (const Staged& s : staged) QFile::remove(s.target + QLatin1String(kBackupSuffix));

    RenewJournal journal(folder);
    if (!journal.Begin(entries)) {
        log(QStringLiteral("cannot write the journal: nothing installed"));
        for (const Staged& s : staged) QFile::remove(s.target + QLatin1String(kStagedSuffix));
        return false;
    }
    const int hold = holdAfter();
    for (size_t i = 0; i < staged.size(); ++i) {
        if (!replace(staged[i], log)) {
            for (const QString& line : RollBackRenewal(folder, entries)) log(line);
            journal.Finish();
            log(QStringLiteral("the old files are back"));
            return false;
        }
        if (hold == int(i) + 1) {
            log(QStringLiteral("holding"));
            ::sleep(600);
        }
    }
    journal.Finish();
    for (const Staged& s : staged) QFile::remove(s.target + QLatin1String(kBackupSuffix));
    return true;
}
