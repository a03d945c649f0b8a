/*
 * Keeps the updater's journal as a small text file: a header line, then one "R\t" or "N\t" line
 * per target, where R marks a replaced file and N a new one, in UTF-8. RenewJournal writes it and
 * holds an exclusive flock on it while files are moved, and Finish removes it.
 * RecoverInterruptedRenewal opens a journal, takes the lock only if no one holds it, parses the
 * journal back and hands its entries to RollBackRenewal before deleting it. The lock on the open
 * descriptor is what tells a running installation from one that was left behind.
 */
#include "update/RenewJournal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <QFile>
#include <QFileInfo>

namespace {

// parseJournal refuses any file whose first line differs. An empty file splits into one empty line
// and so is invalid.
constexpr const char* kHeader = "renew-journal 1";

QString folderWithSlash(const QString& folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

// Loops because write may accept fewer bytes than asked. A zero or negative return gives false,
// and Begin then discards the journal.
bool writeAll(int fd, const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n <= 0) return false;
        done += n;
    }
    return true;
}

// Takes only lines made of a tag, a tab and a name of at least one character; for example
// "R\tlib/x.so" gives {"lib/x.so", true}. Blank lines, including the one after the final newline,
// are skipped. Any other line sets valid to false, and the entries read so far are then ignored by
// the caller.
std::vector<RenewJournalEntry> parseJournal(const QByteArray& bytes, bool& valid)
{
    std::vector<RenewJournalEntry> entries;
    const QList<QByteArray> lines = bytes.split('\n');
    valid = !lines.isEmpty() && lines.first() == kHeader;
    for (qsizetype i = 1; valid && i < lines.size(); ++i) {
        const QByteArray& line = lines.at(i);
        if (line.isEmpty()) continue;
        if (line.size() < 3 || line.at(1) != '\t' || (line.at(0) != 'R' && line.at(0) != 'N')) {
            valid = false;
            break;
        }
        entries.push_back({QString::fromUtf8(line.mid(2)), line.at(0) == 'R'});
    }
    return entries;
}

}  // namespace

RenewJournal::RenewJournal(const QString& programFolder)
    : path_(folderWithSlash(programFolder) + QLatin1String(kRenewJournalName))
{
}

RenewJournal::~RenewJournal()
{
    if (fd_ >= 0) ::close(fd_);
}

// The whole text is built before O_TRUNC empties any old journal. The lock is taken before
// writing, and fsync makes the list durable before Begin returns true. If a step fails, the
// partial file is unlinked so that no recovery ever reads it.
bool RenewJournal::Begin(const std::vector<RenewJournalEntry>& entries)
{
    QByteArray bytes = QByteArray(kHeader) + '\n';
    for (const RenewJournalEntry& e : entries)
        bytes += QByteArray(e.replaced ? "R\t" : "N\t") + e.target.toUtf8() + '\n';
    fd_ = ::open(QFile::encodeName(path_).constData(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd_ < 0) return false;
    if (::flock(fd_, LOCK_EX) != 0 || !writeAll(fd_, bytes) || ::fsync(fd_) != 0) {
        ::close(fd_);
        fd_ = -1;
        ::unlink(QFile::encodeName(path_).constData());
        return false;
    }
    return true;
}

// The name is removed while the lock is still held, so a later RecoverInterruptedRenewal finds
// nothing to open.
void RenewJournal::Finish()
{
    ::unlink(QFile::encodeName(path_).constData());
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

QStringList RollBackRenewal(const QString& programFolder, const std::vector<RenewJournalEntry>& entries)
{
    const QString folder = folderWithSlash(programFolder);
    QStringList log;
    for (const RenewJournalEntry& e : entries) {
        const QString target = folder + e.target;
        const QString backup = target + QLatin1String(kBackupSuffix);
        // A staged copy is dropped for every entry, whether it was replaced or new.
        QFile::remove(target + QLatin1String(kStagedSuffix));
        if (e.replaced) {
            // The backup exists only once this file was replaced; a rename puts it back in one step.
            if (QFileInfo::exists(backup)) {
                // A replaced entry whose backup is missing is skipped without a log line.
                if (::rename(QFile::encodeName(backup).constData(), QFile::encodeName(target).constData()) ==
                    0)
                    log << QStringLiteral("restored %1").arg(e.target);
                else
                    log << QStringLiteral("cannot restore %1 from %2").arg(e.target, backup);
            }
        } else if (QFileInfo::exists(target)) {
            if (QFile::remove(target))
                log << QStringLiteral("removed new file %1").arg(e.target);
            else
                log << QStringLiteral("cannot remove new file %1").arg(e.target);
        }
    }
    return log;
}

QStringList RecoverInterruptedRenewal(const QString& programFolder)
{
    const QString path = folderWithSlash(programFolder) + QLatin1String(kRenewJournalName);
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return {};
    QStringList log;
    // With LOCK_NB, a journal held by a running updater is left alone, and an empty log comes back
    // at once.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {  // nobody installs right now
        QFile file;
        QByteArray bytes;
        // DontCloseHandle keeps fd open, so the lock stays held until the close below.
        if (file.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle)) bytes = file.readAll();
        bool valid = false;
        const std::vector<RenewJournalEntry> entries = parseJournal(bytes, valid);
        // A journal cut off while it was written belongs to an installation that replaced nothing yet.
        if (valid) {
            log << QStringLiteral("undoing an installation that was stopped half-way");
            log << RollBackRenewal(programFolder, entries);
        }
        ::unlink(name.constData());
    }
    ::close(fd);
    return log;
}
