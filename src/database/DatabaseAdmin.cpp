#include "database/DatabaseAdmin.h"

#include "common/OrvikError.h"
#include "common/uUtils.h"
#include "database/DatabaseFile.h"
#include "database/fb/FbApi.h"
#include "database/fb/FbStatement.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <cerrno>

namespace {

QVariant single(fb::Transaction& transaction, const QString& sql)
{
    const QList<QVariantList> rows = fb::Statement(transaction, sql).FetchAll();
    return rows.isEmpty() || rows.first().isEmpty() ? QVariant() : rows.first().first();
}

QString gbakProgram()
{
    // The packaged program folder carries the engine's own gbak beside the engine.
    const QString carried = ExecutableFolder() + QStringLiteral("lib/firebird/bin/gbak");
    if (QFileInfo(carried).isExecutable()) return carried;
    for (const QString& name : {QStringLiteral("gbak"), QStringLiteral("gbak-fb")}) {
        const QString found = QStandardPaths::findExecutable(name);
        if (!found.isEmpty()) return found;
    }
    throw OrvikError(QStringLiteral("Не найдена программа резервного копирования gbak"));
}

// The longest gbak may take. It never waits for anyone (it gets no input), so only a server
// that stopped answering mid-way keeps it this long; the program's databases take minutes at most.
constexpr int kGbakTimeLimitMinutes = 60;

// gbak's report of a failed run: what it said, with its questions to a person left out.
class GbakFailure : public OrvikError {
public:
    GbakFailure(const QString& report, const QString& output)
        : OrvikError(QStringLiteral("Ошибка gbak:\r\n%1").arg(report)), report_(report), output_(output)
    {
    }
    const QString& report() const noexcept { return report_; }
    const QString& output() const noexcept { return output_; }  // all it said

private:
    QString report_;
    QString output_;
};

QString gbakReport(const QByteArray& output)
{
    QStringList lines;
    for (const QString& line : QString::fromLocal8Bit(output).split(QLatin1Char('\n'))) {
        const QString text = line.trimmed();
        // At the end of a cut backup gbak offers to go on with another volume; with no input
        // that offer is declined at once, and repeating it would only mislead.
        if (text.isEmpty() || text.contains(QLatin1String("Press return to reopen")) ||
            text.startsWith(QLatin1String("name followed by return")))
            continue;
        lines << text;
    }
    return lines.join(QStringLiteral("\r\n"));
}

// Runs gbak with the connection's credentials in its environment (ISC_USER, ISC_PASSWORD):
// a command line is visible to every user of the machine. What it creates is readable by
// this user only, as the database file itself.
//
// gbak gets no input: at the end of a backup file that is cut short it asks for the next volume
// on its standard input, and an input left open (ours, or the terminal or pipe `orvik` was
// started from) would keep it, and the program, waiting for ever. With nothing to read the
// question ends it with an error.
void runGbak(const fb::ConnectParams& params, const QStringList& arguments)
{
    fb::master();  // the engine's lock folder is settled before gbak inherits the environment
    QProcess gbak;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ISC_USER"), params.userName);
    env.insert(QStringLiteral("ISC_PASSWORD"), params.password);
    gbak.setProcessEnvironment(env);
    gbak.setProcessChannelMode(QProcess::MergedChannels);
    gbak.setStandardInputFile(QProcess::nullDevice());
    const mode_t previous = ::umask(077);
    gbak.start(gbakProgram(), arguments);
    const bool started = gbak.waitForStarted(30000);
    ::umask(previous);
    if (!started) throw OrvikError(QStringLiteral("Не удалось запустить gbak: %1").arg(gbak.errorString()));
    if (!gbak.waitForFinished(kGbakTimeLimitMinutes * 60 * 1000)) {
        gbak.kill();
        gbak.waitForFinished(10000);
        throw OrvikError(
            QStringLiteral("gbak не завершил работу за %1 минут и остановлен").arg(kGbakTimeLimitMinutes));
    }
    const QByteArray output = gbak.readAll();
    if (gbak.exitStatus() != QProcess::NormalExit || gbak.exitCode() != 0)
        throw GbakFailure(gbakReport(output), QString::fromLocal8Bit(output));
}

// gbak's words for a file that is no whole backup: cut short, empty, or not a backup at all.
bool damagedBackupReport(const QString& report)
{
    static const char* const kSigns[] = {
        "Backup incomplete",   "expected backup description record",
        "Expected XDR record", "expected backup version",
        "wrong length record", "unexpected end of file",
        "do not recognize",    "expected data attribute",
        "bad attribute",
    };
    for (const char* sign : kSigns)
        if (report.contains(QLatin1String(sign), Qt::CaseInsensitive)) return true;
    return false;
}

// gbak's run ended for want of room at `target`: its words say so, or the disk there is full
// now, with what gbak wrote of it still in place. A backup (`writingBackup`) that finds no room
// takes it for the end of a volume ("Done with volume #1 …", then a question nobody answers) and
// removes what it wrote; a restore says the same at the end of a backup file cut short, which is
// no sign of a full disk.
bool gbakFoundDiskFull(const GbakFailure& failure, const QString& target, bool writingBackup)
{
    const QString& output = failure.output();
    return output.contains(QLatin1String("No space left on device")) ||
           output.contains(QLatin1String("Disk quota exceeded")) ||
           (writingBackup && output.contains(QLatin1String("Done with volume"))) || DiskFullAt(target);
}

// Writes what the file holds to the disk before it is given its name: a backup that a power cut
// turned into zeros would be found out only when it is needed.
bool syncFile(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

// gbak's arguments for restoring `source` into `target`: the restored database takes the pages
// and the cache of a database the program creates, whatever the backed-up one had (a database of
// an older program has pages of 4 KiB; a restore is how it moves to larger ones).
QStringList restoreArguments(const QString& mode, const QString& source, const QString& target)
{
    return {mode,
            QStringLiteral("-page_size"),
            QString::number(kNewDatabasePageSize),
            QStringLiteral("-buffers"),
            QString::number(kNewDatabaseCachePages),
            source,
            target};
}

// Restores `source` into a database that is not the program's one (a new file, or a trial
// database on the server): a failure leaves the program's database as it was, and the message
// names the file.
void restoreBeside(const fb::ConnectParams& params, const QStringList& arguments, const QString& source)
{
    try {
        runGbak(params, arguments);
    } catch (const GbakFailure& e) {
        const QString target = arguments.last();
        if (!damagedBackupReport(e.report()) && !ParseDatabaseLocation(target).server &&
            gbakFoundDiskFull(e, target, false))
            throw DiskFullError(
                DiskFullText(QStringLiteral("Восстановление базы данных"), QFileInfo(target).absolutePath()));
        if (damagedBackupReport(e.report()))
            throw OrvikError(
                QStringLiteral("Файл %1 не является целой резервной копией базы данных (он неполный "
                               "или повреждён). База данных не изменена.\r\n%2")
                    .arg(source, e.report()));
        throw OrvikError(
            QStringLiteral("Восстановление из файла %1 не выполнено, база данных не изменена:\r\n%2")
                .arg(source, e.report()));
    }
}

// gbak restores the backed-up database's own write mode: a backup of a file that had synchronous
// writes off would come back without them. The restorer owns what it restored and sets them on.
void switchForcedWritesOn(const fb::ConnectParams& params, const QString& databaseName)
{
    fb::ConnectParams forced = params;
    forced.databaseName = databaseName;
    forced.forcedWrites = true;
    fb::Database database(forced);
    OpenDatabase(database);
    database.Close();
}

// True when no program has the file open through the engine (which holds it locked).
bool fileIsFree(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT;
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
}

}  // namespace

DatabaseInfo ReadDatabaseInfo(const fb::ConnectParams& params)
{
    DatabaseInfo info;
    info.location = ParseDatabaseLocation(params.databaseName).describe();
    fb::Database database(params);
    OpenDatabase(database);
    fb::Transaction transaction(database);
    info.schemaVersion = single(transaction, QStringLiteral("SELECT VERID FROM TBLVERSIONS")).toInt();
    info.engineVersion =
        single(transaction,
               QStringLiteral("SELECT RDB$GET_CONTEXT('SYSTEM', 'ENGINE_VERSION') FROM RDB$DATABASE"))
            .toString();
    info.size = single(transaction,
                       QStringLiteral("SELECT CAST(MON$PAGE_SIZE AS BIGINT) * MON$PAGES FROM MON$DATABASE"))
                    .toLongLong();
    info.pageBuffers =
        single(transaction, QStringLiteral("SELECT MON$PAGE_BUFFERS FROM MON$DATABASE")).toInt();
    info.pageSize = single(transaction, QStringLiteral("SELECT MON$PAGE_SIZE FROM MON$DATABASE")).toInt();
    info.sharedCache =
        single(transaction, QStringLiteral("SELECT COUNT(*) FROM MON$ATTACHMENTS "
                                           "WHERE MON$SYSTEM_FLAG = 1 AND MON$USER = 'Cache Writer'"))
            .toInt() > 0;
    info.positions = single(transaction, QStringLiteral("SELECT COUNT(*) FROM TBLINVITEMS")).toLongLong();
    info.orders = single(transaction, QStringLiteral("SELECT COUNT(*) FROM TBLORDERS")).toLongLong();
    transaction.Rollback();
    database.Close();
    return info;
}

void BackupDatabase(const fb::ConnectParams& params, const QString& file)
{
    const QString target = QFileInfo(file).absoluteFilePath();
    // A database that does not open is said as the program says it, not in gbak's words.
    {
        fb::Database probe(params);
        OpenDatabase(probe);
        probe.Close();
    }
    // gbak refuses to overwrite; the backup written last is the one wanted.
    const QString partial = target + QStringLiteral(".part");
    QFile::remove(partial);
    const auto diskFull = [&target] {
        return DiskFullError(DiskFullText(QStringLiteral("Резервное копирование базы данных"),
                                          QFileInfo(target).absolutePath()));
    };
    try {
        runGbak(params, {QStringLiteral("-b"), QStringLiteral("-g"), params.databaseName, partial});
    } catch (const GbakFailure& e) {
        const bool full = gbakFoundDiskFull(e, partial, true);
        QFile::remove(partial);
        if (full) throw diskFull();
        throw;
    } catch (...) {
        QFile::remove(partial);
        throw;
    }
    errno = 0;
    if (!syncFile(partial)) {
        const bool full = IsDiskFullError(errno) || DiskFullAt(partial);
        QFile::remove(partial);
        if (full) throw diskFull();
        throw OrvikError(QStringLiteral("Невозможно записать файл:\r\n%1").arg(target));
    }
    // The backup there before stays until the new one takes its name.
    if (::rename(QFile::encodeName(partial).constData(), QFile::encodeName(target).constData()) != 0) {
        QFile::remove(partial);
        throw OrvikError(QStringLiteral("Невозможно записать файл:\r\n%1").arg(target));
    }
}

void RestoreDatabase(const fb::ConnectParams& params, const QString& file)
{
    const QString source = QFileInfo(file).absoluteFilePath();
    if (!QFileInfo(source).isFile()) throw OrvikError(QStringLiteral("Файл не найден: %1").arg(source));
    const DatabaseLocation location = ParseDatabaseLocation(params.databaseName);
    if (location.server) {
        // Replacing drops the old database before reading the backup: a file that is no
        // backup (or a damaged one) would leave nothing. It is first restored beside the
        // database, where a failure costs nothing.
        DatabaseLocation trial = location;
        trial.path += QStringLiteral(".restore");
        fb::ConnectParams trialParams = params;
        trialParams.databaseName = trial.connectionString();
        try {
            restoreBeside(trialParams,
                          restoreArguments(QStringLiteral("-rep"), source, trialParams.databaseName), source);
        } catch (...) {
            // gbak leaves what it restored up to the failure; the server's folder keeps no such remains.
            try {
                fb::Database(trialParams).Drop();
            } catch (...) {
            }
            throw;
        }
        fb::Database(trialParams).Drop();
        try {
            runGbak(params, restoreArguments(QStringLiteral("-rep"), source, params.databaseName));
        } catch (const GbakFailure& e) {
            throw OrvikError(
                QStringLiteral("Восстановление из файла %1 не выполнено:\r\n%2").arg(source, e.report()));
        }
        switchForcedWritesOn(params, params.databaseName);
        return;
    }
    // The old file stays whole until the new one is complete.
    const QString fresh = location.path + QStringLiteral(".restore");
    QFile::remove(fresh);
    try {
        restoreBeside(params, restoreArguments(QStringLiteral("-c"), source, fresh), source);
        switchForcedWritesOn(params, fresh);
    } catch (...) {
        QFile::remove(fresh);
        throw;
    }
    QFile::setPermissions(fresh, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // A program working on the old file would go on writing into a file no longer there.
    if (!fileIsFree(location.path)) {
        QFile::remove(fresh);
        throw OrvikError(QStringLiteral("База данных открыта другой программой: %1").arg(location.path));
    }
    if (::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(location.path).constData()) != 0) {
        QFile::remove(fresh);
        throw OrvikError(QStringLiteral("Невозможно записать файл:\r\n%1").arg(location.path));
    }
}
