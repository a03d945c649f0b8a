#include "database/DatabaseFile.h"

#include "common/OrvikError.h"
#include "common/uUtils.h"
#include "database/ScriptRunner.h"
#include "database/SqlScripts.h"

#include <sys/stat.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

bool isLocalFile(const QString& name)
{
    // "host:/path" and "host/port:/path" name a server; a plain path is a local file.
    const qsizetype colon = name.indexOf(QLatin1Char(':'));
    return colon < 0;
}

QString envOr(const char* name, const QString& fallback)
{
    return qEnvironmentVariableIsSet(name) ? qEnvironmentVariable(name) : fallback;
}

}  // namespace

QString DefaultDatabasePassword()
{
    return QStringLiteral("lindenfog");
}

fb::ConnectParams DatabaseConnectParams()
{
    fb::ConnectParams params;
    const QString configured = qEnvironmentVariable("ORVIK_DB");
    params.databaseName = configured.isEmpty() ? DatabaseFileName() : configured;
    params.userName = envOr("ORVIK_DB_USER", QStringLiteral("SYSDBA"));
    params.password = envOr("ORVIK_DB_PASSWORD", DefaultDatabasePassword());
    params.charset = QStringLiteral("WIN1251");
    return params;
}

void CreateDatabaseFromScript(const fb::ConnectParams& params, const QString& script)
{
    const bool local = isLocalFile(params.databaseName);
    if (local) QDir().mkpath(QFileInfo(params.databaseName).absolutePath());
    // The engine creates files group-readable; the database holds the customer's
    // credentials, so nobody else gets to read it, not even for a moment.
    const mode_t previous = ::umask(077);
    try {
        fb::Database database(params);
        database.Create();
        ::umask(previous);
        try {
            fb::Transaction transaction(database);
            ScriptRunner(transaction).Run(script);
            transaction.Commit();
            database.Close();
        } catch (...) {
            try {
                database.Close();
            } catch (...) {
            }
            if (local) QFile::remove(params.databaseName);
            throw;
        }
    } catch (...) {
        ::umask(previous);
        throw;
    }
    if (local) QFile::setPermissions(params.databaseName, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

void CreateDatabase(const fb::ConnectParams& params)
{
    if (isLocalFile(params.databaseName) && QFileInfo::exists(params.databaseName))
        throw OrvikError(QStringLiteral("Файл базы данных уже существует: %1").arg(params.databaseName));
    CreateDatabaseFromScript(params, CreateDatabaseScript());
}
