// Unpacking a whole archive into a folder. An archive comes from the network, so its member
// names are checked before anything is written: a name that is absolute, climbs out of the
// folder with "..", or a member that is a symbolic link makes the whole archive refused.
// Every member is first written to a temporary file beside its target and only renamed
// into place when all members were read intact, so a damaged archive changes nothing.

#include "archive/ZipArchive.h"
#include "archive/uZipFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <ctime>
#include <vector>

namespace zipdetail {

namespace {

struct Entry {
    zip_uint64_t index;
    QStringList parts;  // path components below the folder
    bool directory;
};

// The member's path below the target folder, or false when the name is not acceptable.
// Backslashes count as separators too: archives made on Windows sometimes use them.
bool splitMemberName(const QString& stored, QStringList& parts, bool& directory)
{
    QString name = stored;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (name.isEmpty() || name.startsWith(QLatin1Char('/'))) return false;
    if (name.size() >= 2 && name.at(1) == QLatin1Char(':') && name.at(0).isLetter())
        return false;  // drive letter
    directory = name.endsWith(QLatin1Char('/'));
    parts.clear();
    for (const QString& part : name.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String("..")) return false;
        if (part != QLatin1String(".")) parts.append(part);
    }
    return true;
}

// Makes `path` a real directory (not a link to one): creates it when missing.
bool ensureDirectory(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    if (::lstat(native.constData(), &st) == 0) return S_ISDIR(st.st_mode);
    return errno == ENOENT && ::mkdir(native.constData(), 0777) == 0;
}

// Walks the components from the folder down, creating directories; a link or a file in the
// way stops it, so nothing can be written through a link that already stands in the folder.
bool ensureDirectories(QString base, const QStringList& parts, qsizetype count, QString& result)
{
    for (qsizetype i = 0; i < count; ++i) {
        base += QLatin1Char('/') + parts.at(i);
        if (!ensureDirectory(base)) return false;
    }
    result = base;
    return true;
}

mode_t currentUmask()
{
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

struct Pending {
    std::unique_ptr<QTemporaryFile> temp;
    QString target;
    time_t mtime;
};

int writeMember(const ZipReader& reader, const Entry& entry, const QString& dir,
                std::vector<Pending>& pending)
{
    const QString target = dir + QLatin1Char('/') + entry.parts.last();
    struct stat st {};
    if (::lstat(QFile::encodeName(target).constData(), &st) == 0 && S_ISDIR(st.st_mode))
        return ZipResult::Error;  // a folder stands where the file should go

    auto temp = std::make_unique<QTemporaryFile>(dir + QStringLiteral("/.unzip-XXXXXX"));
    if (!temp->open()) return ZipResult::DiskFull;
    const int code = reader.stream(
        entry.index, [&temp](const char* data, qint64 size) { return temp->write(data, size) == size; });
    if (code != ZipResult::Ok) return code;
    if (!temp->flush()) return ZipResult::DiskFull;
    const int stored = reader.permissions(entry.index);
    const mode_t mode = (stored >= 0 ? mode_t(stored) : mode_t(0666)) & ~currentUmask() & 0777;
    ::fchmod(temp->handle(), mode);
    temp->close();

    zip_stat_t zs;
    zip_stat_init(&zs);
    const bool hasTime =
        zip_stat_index(reader.get(), entry.index, 0, &zs) == 0 && (zs.valid & ZIP_STAT_MTIME);
    pending.push_back({std::move(temp), target, hasTime ? zs.mtime : time_t(-1)});
    return ZipResult::Ok;
}

int commit(std::vector<Pending>& pending)
{
    for (Pending& p : pending) {
        const QByteArray from = QFile::encodeName(p.temp->fileName());
        const QByteArray to = QFile::encodeName(p.target);
        // rename() replaces a link standing at the target itself, never what it points to.
        if (::rename(from.constData(), to.constData()) != 0) return ZipResult::Error;
        p.temp->setAutoRemove(false);
        if (p.mtime != time_t(-1)) {
            const struct timespec times[2] = {{p.mtime, 0}, {p.mtime, 0}};
            ::utimensat(AT_FDCWD, to.constData(), times, 0);
        }
    }
    return ZipResult::Ok;
}

}  // namespace

int ExtractAll(const ZipReader& reader, const QString& folder)
{
    if (folder.isEmpty()) return ZipResult::BadParameter;

    std::vector<Entry> entries;
    const zip_int64_t n = reader.count();
    for (zip_int64_t i = 0; i < n; ++i) {
        Entry entry{zip_uint64_t(i), {}, false};
        if (!splitMemberName(reader.name(entry.index), entry.parts, entry.directory) ||
            reader.isLink(entry.index))
            return ZipResult::BadArchive;
        if (!entry.parts.isEmpty()) entries.push_back(std::move(entry));
    }

    QString root = QFileInfo(folder).absoluteFilePath();
    while (root.size() > 1 && root.endsWith(QLatin1Char('/'))) root.chop(1);
    if (!QFileInfo(root).isDir() && !QDir().mkpath(root)) return ZipResult::DiskFull;

    std::vector<Pending> pending;
    for (const Entry& entry : entries) {
        QString dir;
        const qsizetype depth = entry.directory ? entry.parts.size() : entry.parts.size() - 1;
        if (!ensureDirectories(root, entry.parts, depth, dir)) return ZipResult::Error;
        if (entry.directory) continue;
        const int code = writeMember(reader, entry, dir, pending);
        if (code != ZipResult::Ok) return code;
    }
    return commit(pending);
}

}  // namespace zipdetail
