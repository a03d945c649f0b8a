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

// Runs gbak with the connection's credentials in its environment (ISC_USER, ISC_PASSWORD):
// a command line is visible to every user of the machine. What it creates is readable by
// this user only, as the database file itself.
void runGbak(const fb::ConnectParams& params, const QStringList& arguments)
{
    fb::master();  // the engine's lock folder is settled before gbak inherits the environment
    QProcess gbak;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ISC_USER"), params.userName);
    env.insert(QStringLiteral("ISC_PASSWORD"), params.password);
    gbak.setProcessEnvironment(env);
    gbak.setProcessChannelMode(QProcess::MergedChannels);
    const mode_t previous = ::umask(077);
    gbak.start(gbakProgram(), arguments);
    const bool started = gbak.waitForStarted(30000);
    ::umask(previous);
    if (!started) throw OrvikError(QStringLiteral("Не удалось запустить gbak: %1").arg(gbak.errorString()));
    // A large database takes its time; gbak ends by itself on every error.
    gbak.waitForFinished(-1);
    const QString output = QString::fromLocal8Bit(gbak.readAll()).trimmed();
    if (gbak.exitStatus() != QProcess::NormalExit || gbak.exitCode() != 0)
        throw OrvikError(QStringLiteral("Ошибка gbak:\r\n%1").arg(output));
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
    fb::Transaction transaction(database);
    info.schemaVersion = single(transaction, QStringLiteral("SELECT VERID FROM TBLVERSIONS")).toInt();
    info.engineVersion =
        single(transaction,
               QStringLiteral("SELECT RDB$GET_CONTEXT('SYSTEM', 'ENGINE_VERSION') FROM RDB$DATABASE"))
            .toString();
    info.size = single(transaction,
                       QStringLiteral("SELECT CAST(MON$PAGE_SIZE AS BIGINT) * MON$PAGES FROM MON$DATABASE"))
                    .toLongLong();
    info.positions = single(transaction, QStringLiteral("SELECT COUNT(*) FROM TBLINVITEMS")).toLongLong();
    info.orders = single(transaction, QStringLiteral("SELECT COUNT(*) FROM TBLORDERS")).toLongLong();
    transaction.Rollback();
    database.Close();
    return info;
}

void BackupDatabase(const fb::ConnectParams& params, const QString& file)
{
    const QString target = QFileInfo(file).absoluteFilePath();
    // gbak refuses to overwrite; the backup written last is the one wanted.
    const QString partial = target + QStringLiteral(".part");
    QFile::remove(partial);
    try {
        runGbak(params, {QStringLiteral("-b"), QStringLiteral("-g"), params.databaseName, partial});
    } catch (...) {
        QFile::remove(partial);
        throw;
    }
    QFile::remove(target);
    if (!QFile::rename(partial, target))
        throw OrvikError(QStringLiteral("Невозможно записать файл:\r\n%1").arg(target));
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
        runGbak(trialParams, {QStringLiteral("-rep"), source, trialParams.databaseName});
        fb::Database(trialParams).Drop();
        runGbak(params, {QStringLiteral("-rep"), source, params.databaseName});
        return;
    }
    // The old file stays whole until the new one is complete.
    const QString fresh = location.path + QStringLiteral(".restore");
    QFile::remove(fresh);
    try {
        runGbak(params, {QStringLiteral("-c"), source, fresh});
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
