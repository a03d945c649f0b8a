/*
 * Runs the real `orvik` as a child process, optionally under a wrapper program, and reports its
 * exit code, crash flag and output. It also checks a database with gfix, keeping only the error
 * lines, and reads the synchronous-write flag straight from the header page's bytes. SmallDisk
 * mounts a size-limited tmpfs in its constructor and detaches it in its destructor. leaveFree
 * trims the free space with a filler file measured through statvfs, so it acts on the small
 * filesystem only while the mount succeeded.
 */
#include "FaultRuns.h"

#include "TestSupport.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <cerrno>
#include <cstring>

namespace faults {

std::ostream& operator<<(std::ostream& os, const OrvikRun& r)
{
    return os << "exit " << r.code << (r.crashed ? " (crashed)" : "") << "\nstdout: " << r.out.toStdString()
              << "\nstderr: " << r.err.toStdString();
}

OrvikRun runOrvik(const RunOptions& options, const QStringList& args)
{
    QStringList all{QStringLiteral("--home"), options.home};
    if (!options.server.isEmpty()) all << QStringLiteral("--server") << options.server;
    all += args;
    QString program = testsupport::binDir() + QStringLiteral("/orvik");
    // With the wrapper {fiu-run, -x, -f, "", -c, cmd}, the orvik path goes in front of the
    // arguments and the wrapper's tail in front of that, so fiu-run becomes the program.
    if (!options.wrapper.isEmpty()) {
        all.prepend(program);
        all = options.wrapper.mid(1) + all;
        program = options.wrapper.first();
    }
    QProcess p;
    p.setProcessEnvironment(options.env);
    // Reading from the null device makes any prompt see end of input instead of waiting until the
    // timeout.
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(program, all);
    OrvikRun r;
    // On timeout r keeps code -1 with crashed false, and err carries the message, so a hang is
    // told apart from a crash by crashed.
    if (!p.waitForFinished(options.timeoutMs)) {
        p.kill();
        p.waitForFinished(5000);
        r.err = QStringLiteral("did not end in time");
        return r;
    }
    // After death by a signal, exitCode means nothing, hence -1.
    r.crashed = p.exitStatus() != QProcess::NormalExit;
    r.code = r.crashed ? -1 : p.exitCode();
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err += QString::fromUtf8(p.readAllStandardError());
    return r;
}

QString gfixErrors(const QString& database, const QProcessEnvironment& env)
{
    const QString gfix = QStandardPaths::findExecutable(QStringLiteral("gfix"));
    // A missing tool comes back as non-empty text, so callers that expect an empty string see it
    // as a failure.
    if (gfix.isEmpty()) return QStringLiteral("gfix is not installed");
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(gfix, {QStringLiteral("-v"), QStringLiteral("-full"), database});
    if (!p.waitForFinished(120000)) return QStringLiteral("gfix did not finish");
    const QString out = QString::fromUtf8(p.readAll()).trimmed();
    if (p.exitCode() != 0) return QStringLiteral("gfix exit %1: %2").arg(p.exitCode()).arg(out);
    QStringList errors;
    for (const QString& line : out.split(QLatin1Char('\n'))) {
        const QString l = line.trimmed();
        // Only the summary heading and the warning-count lines are dropped, and every other
        // non-empty line is an error.
        if (l.isEmpty() || l.startsWith(QLatin1String("Summary of validation errors")) ||
            (l.startsWith(QLatin1String("Number of")) && l.contains(QLatin1String("warnings"))))
            continue;
        errors << l;
    }
    return errors.join(QLatin1Char('\n'));
}

int HeaderForcedWrites(const QString& database)
{
    // The header page: its page header (16 bytes), then page size, ODS version, pages, next
    // page, the four transaction markers, the sequence and, at byte 42, the flags; 0x02 is
    // synchronous writes.
    QFile file(database);
    if (!file.open(QIODevice::ReadOnly)) return -1;
    const QByteArray head = file.read(44);
    // Byte 0 is the page type, and 1 marks a header page.
    if (head.size() < 44 || head.at(0) != 1) return -1;
    // The flags are little-endian: bytes 0x02 0x00 give 2, which yields 1.
    const unsigned flags = static_cast<unsigned char>(head.at(42)) | static_cast<unsigned char>(head.at(43))
                                                                         << 8;
    return (flags & 0x02) != 0 ? 1 : 0;
}

SmallDisk::SmallDisk(qint64 bytes)
{
    if (!dir_.isValid()) {
        reason_ = QStringLiteral("no temporary folder");
        return;
    }
    const QByteArray options =
        QByteArrayLiteral("size=") + QByteArray::number(bytes) + QByteArrayLiteral(",mode=0700");
    if (::mount("tmpfs", QFile::encodeName(dir_.path()).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                options.constData()) != 0) {
        reason_ = QStringLiteral(
                      "this machine does not let the test mount a small filesystem (%1; root with "
                      "CAP_SYS_ADMIN is needed)")
                      .arg(QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    mounted_ = true;
}

SmallDisk::~SmallDisk()
{
    if (!mounted_) return;
    const QByteArray path = QFile::encodeName(dir_.path());
    // A process a test left behind may still hold a file there: the mount then goes once it ends.
    if (::umount(path.constData()) != 0) ::umount2(path.constData(), MNT_DETACH);
}

qint64 SmallDisk::freeBytes() const
{
    struct statvfs s {};
    if (::statvfs(QFile::encodeName(dir_.path()).constData(), &s) != 0) return -1;
    // Blocks available to unprivileged writers times the fragment size, or -1 when statvfs fails.
    return static_cast<qint64>(s.f_bavail) * static_cast<qint64>(s.f_frsize);
}

void SmallDisk::removeFiller()
{
    QFile::remove(path() + QStringLiteral(".filler"));
}

void SmallDisk::leaveFree(qint64 bytes)
{
    // Removing the old filler first lets freeBytes count its space: with 10 MB free and bytes = 2
    // MB, take is 8 MB.
    removeFiller();
    const qint64 take = freeBytes() - bytes;
    // Already at or below the target, no filler is written.
    if (take <= 0) return;
    const int fd = ::open(QFile::encodeName(path() + QStringLiteral(".filler")).constData(),
                          O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return;
    ::posix_fallocate(fd, 0, take);
    ::close(fd);
}

}  // namespace faults
