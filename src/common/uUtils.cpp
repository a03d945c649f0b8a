/*
 * Finds the program's folders and does file housekeeping in them. ProgramFolder prefers ORVIK_HOME
 * over the executable's folder, and the Data/, In/, Out/ and database-file getters all build on
 * it, so that one variable moves them all together. ClearFolder deletes matching files and skips
 * failures silently, while DeleteFileOrFail can raise OrvikError. FreeBytesAt climbs to the
 * nearest existing folder and asks statvfs; DiskFullAt compares that figure with kDiskFullMargin.
 */
#include "common/uUtils.h"

#include "common/OrvikError.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <cerrno>

namespace {

QString withSlash(QString folder)
{
    if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    return folder;
}

QString executableFolderOf()
{
    // applicationDirPath needs a QCoreApplication object; the /proc path used otherwise exists
    // only on Linux.
    if (QCoreApplication::instance()) return QCoreApplication::applicationDirPath();
    // No application object yet (early start, plain tools): ask the kernel.
    const QFileInfo self(QStringLiteral("/proc/self/exe"));
    return QFileInfo(self.symLinkTarget()).absolutePath();
}

// Windows-style mask: "*.*" and "*" match every name; * and ? are wildcards; case ignored.
QRegularExpression maskExpression(const QString& mask)
{
    const QString m = mask.trimmed();
    // An empty or blank mask counts as "every name", the same as "*.*".
    if (m.isEmpty() || m == QLatin1String("*.*") || m == QLatin1String("*"))
        return QRegularExpression(QStringLiteral("^.*$"), QRegularExpression::DotMatchesEverythingOption);
    const QString pattern =
        QRegularExpression::wildcardToRegularExpression(m, QRegularExpression::UnanchoredWildcardConversion);
    // The explicit anchors make the whole name match, so "*.txt" takes "a.txt" but not
    // "a.txt.bak".
    return QRegularExpression(
        QStringLiteral("^(?:") + pattern + QStringLiteral(")$"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
}

bool isPlainFile(const QByteArray& path)
{
    struct stat st {};
    // lstat does not follow links, so a link to a regular file is not plain and survives.
    return ::lstat(path.constData(), &st) == 0 && S_ISREG(st.st_mode);
}

void deletePlainFile(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    if (::lstat(native.constData(), &st) != 0) return;  // gone meanwhile: counts as done
    // Only the permission bits are kept (file type dropped), so they can be handed back to chmod
    // unchanged.
    const mode_t remembered = st.st_mode & 07777;
    // A read-only file gets its write bit first, as the user expects it deleted too.
    if (!(remembered & S_IWUSR)) ::chmod(native.constData(), remembered | S_IWUSR);
    // When deletion fails, the mode from before the added write bit is restored.
    if (::unlink(native.constData()) != 0) ::chmod(native.constData(), remembered);
}

}  // namespace

QString ProgramFolder()
{
    const QString home = qEnvironmentVariable("ORVIK_HOME");
    const QString folder = home.isEmpty() ? executableFolderOf() : home;
    // A relative ORVIK_HOME is resolved against the current directory and cleaned, e.g. "x/../y"
    // becomes "<cwd>/y/".
    return withSlash(QDir::cleanPath(QDir(folder).absolutePath()));
}

QString ExecutableFolder()
{
    return withSlash(QDir::cleanPath(executableFolderOf()));
}

QString DataFolder()
{
    return ProgramFolder() + QStringLiteral("Data/");
}

QString InFolder()
{
    return ProgramFolder() + QStringLiteral("In/");
}

QString OutFolder()
{
    return ProgramFolder() + QStringLiteral("Out/");
}

QString DatabaseFileName()
{
    return DataFolder() + QStringLiteral("DB.gdb");
}

void EnsureFolder(const QString& folder)
{
    if (QFileInfo(folder).isDir()) return;
    // The second isDir check catches a path that exists but is a file.
    if (!QDir().mkpath(folder) || !QFileInfo(folder).isDir())
        throw OrvikError(QStringLiteral("Невозможно создать папку:\r\n%1").arg(folder));
}

void EnsureProgramFolders()
{
    // The folders are made in this order; the first that fails raises, and the later ones are left
    // unmade.
    for (const QString& folder : {DataFolder(), InFolder(), OutFolder()}) EnsureFolder(folder);
}

void ClearFolder(const QString& folder, const QString& mask)
{
    const QString base = withSlash(folder);
    const QRegularExpression match = maskExpression(mask);
    const QDir dir(base);
    // Hidden entries (dot-files) are left out by the filter; links and special files by
    // the regular-file test below.
    const QStringList names = dir.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& name : names) {
        if (name.startsWith(QLatin1Char('.')) || !match.match(name).hasMatch()) continue;
        const QString path = base + name;
        // The entry is checked again here because it may have been replaced after the listing.
        if (!isPlainFile(QFile::encodeName(path))) continue;
        deletePlainFile(path);
    }
}

void DeleteFileOrFail(const QString& fileName, bool fail)
{
    const QFileInfo info(fileName);
    // A dangling link makes exists() false, so the isSymLink test keeps it eligible for removal.
    if (!info.exists() && !info.isSymLink()) return;
    if (QFile::remove(fileName)) return;
    if (fail) throw OrvikError(QStringLiteral("Невозможно удалить файл:\r\n%1").arg(fileName));
}

QString DiskFullText(const QString& doing, const QString& folder)
{
    return QStringLiteral(
               "Недостаточно места на диске.\r\n%1: нет места в папке %2\r\nОсвободите место на диске и "
               "повторите действие.")
        .arg(doing, QDir::toNativeSeparators(folder));
}

bool IsDiskFullError(int systemError)
{
    return systemError == ENOSPC || systemError == EDQUOT;
}

qint64 FreeBytesAt(const QString& path)
{
    QFileInfo info(path);
    QString existing = info.absoluteFilePath();
    // For example, "/data/new/x.bak", where only /data exists, climbs to "/data"; at the root the
    // parent equals itself and the loop stops.
    while (!existing.isEmpty() && !QFileInfo::exists(existing)) {
        const QString parent = QFileInfo(existing).absolutePath();
        if (parent == existing) break;
        existing = parent;
    }
    struct statvfs s {};
    if (::statvfs(QFile::encodeName(existing).constData(), &s) != 0) return -1;
    // Root may write into the blocks kept back for it; others stop where the free blocks for them end.
    const auto blocks = ::geteuid() == 0 ? s.f_bfree : s.f_bavail;
    // For example, 1000 blocks of 4096 bytes give 4,096,000.
    return static_cast<qint64>(blocks) * static_cast<qint64>(s.f_frsize);
}

bool DiskFullAt(const QString& path)
{
    const qint64 free = FreeBytesAt(path);
    // An unknown amount (-1) never counts as full, so a failed query cannot claim a full disk.
    return free >= 0 && free < kDiskFullMargin;
}
