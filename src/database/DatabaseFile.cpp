#include "database/DatabaseFile.h"

#include "common/OrvikError.h"
#include "common/uUtils.h"
#include "database/ScriptRunner.h"
#include "database/SqlScripts.h"
#include "database/fb/FbApi.h"

#include <firebird/Interface.h>

#include <sys/stat.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <cerrno>

namespace {

bool isLocalFile(const QString& name)
{
    return !ParseDatabaseLocation(name).server;
}

QString envOr(const char* name, const QString& fallback)
{
    return qEnvironmentVariableIsSet(name) ? qEnvironmentVariable(name) : fallback;
}

}  // namespace

DatabaseLocation ParseDatabaseLocation(const QString& text)
{
    const auto refuse = [&text] {
        throw OrvikError(QStringLiteral("Неверное имя базы данных: %1").arg(text));
    };
    const QString name = text.trimmed();
    if (name.isEmpty()) refuse();
    for (const QChar c : name)
        if (c.unicode() < 0x20) refuse();
    DatabaseLocation location;
    const qsizetype colon = name.indexOf(QLatin1Char(':'));
    if (colon < 0 || name.startsWith(QLatin1Char('/'))) {
        location.path = name;
        return location;
    }
    static const QRegularExpression serverPart(QStringLiteral("^([A-Za-z0-9._-]+)(?:/([0-9]{1,5}))?$"));
    const QRegularExpressionMatch m = serverPart.match(name.left(colon));
    const QString path = name.mid(colon + 1);
    if (!m.hasMatch() || path.isEmpty()) refuse();
    location.server = true;
    location.host = m.captured(1);
    if (m.hasCaptured(2)) {
        location.port = m.captured(2).toInt();
        if (location.port < 1 || location.port > 65535) refuse();
    }
    location.path = path;
    return location;
}

QString DatabaseLocation::connectionString() const
{
    if (!server) return path;
    return port > 0 ? QStringLiteral("%1/%2:%3").arg(host).arg(port).arg(path)
                    : QStringLiteral("%1:%2").arg(host, path);
}

QString DatabaseLocation::describe() const
{
    if (!server) return QStringLiteral("файл %1").arg(path);
    const QString address = port > 0 ? QStringLiteral("%1:%2").arg(host).arg(port) : host;
    return QStringLiteral("сервер %1, %2").arg(address, path);
}

QString DatabaseSettingsFileName()
{
    return DataFolder() + QStringLiteral("database.conf");
}

std::optional<DatabaseSettings> ReadDatabaseSettings()
{
    QFile file(DatabaseSettingsFileName());
    if (!file.exists()) return std::nullopt;
    if (!file.open(QIODevice::ReadOnly))
        throw OrvikError(QStringLiteral("Невозможно прочитать файл:\r\n%1").arg(file.fileName()));
    DatabaseSettings settings;
    int number = 0;
    while (!file.atEnd()) {
        ++number;
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        if (eq > 0 && key == QLatin1String("database"))
            settings.database = value;
        else if (eq > 0 && key == QLatin1String("user"))
            settings.user = value;
        else if (eq > 0 && key == QLatin1String("password"))
            settings.password = value;
        else
            throw OrvikError(QStringLiteral("Ошибка в строке %1 файла %2").arg(number).arg(file.fileName()));
    }
    if (!settings.database.isEmpty()) ParseDatabaseLocation(settings.database);
    return settings;
}

namespace {

// What the settings file can keep: one line each, no blanks around (they would be lost).
void checkStorable(const DatabaseSettings& settings)
{
    for (const QString& value : {settings.database, settings.user, settings.password})
        if (value.contains(QLatin1Char('\n')) || value.contains(QLatin1Char('\r')) ||
            value != value.trimmed())
            throw OrvikError(QStringLiteral("Недопустимое значение параметра подключения"));
    if (!settings.database.isEmpty()) ParseDatabaseLocation(settings.database);
}

}  // namespace

void CheckDatabaseSettings(const DatabaseSettings& settings)
{
    checkStorable(settings);
    if (!settings.database.isEmpty() && ParseDatabaseLocation(settings.database).server &&
        (settings.user.isEmpty() || settings.password.isEmpty()))
        throw OrvikError(QStringLiteral("Для сервера нужны пользователь и пароль"));
}

void WriteDatabaseSettings(const DatabaseSettings& settings)
{
    checkStorable(settings);
    EnsureFolder(DataFolder());
    QSaveFile file(DatabaseSettingsFileName());
    // Readable by its owner only from the first byte: it holds the server password.
    const mode_t previous = ::umask(077);
    const bool opened = file.open(QIODevice::WriteOnly);
    ::umask(previous);
    if (!opened) throw OrvikError(QStringLiteral("Невозможно записать файл:\r\n%1").arg(file.fileName()));
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QByteArray text;
    text += "database=" + settings.database.toUtf8() + "\n";
    text += "user=" + settings.user.toUtf8() + "\n";
    text += "password=" + settings.password.toUtf8() + "\n";
    file.write(text);
    if (!file.commit())
        throw OrvikError(QStringLiteral("Невозможно записать файл:\r\n%1").arg(file.fileName()));
}

QString DefaultDatabasePassword()
{
    return QStringLiteral("lindenfog");
}

fb::ConnectParams ConnectParamsFor(const DatabaseSettings& settings)
{
    fb::ConnectParams params;
    params.databaseName = !settings.database.isEmpty()
                              ? ParseDatabaseLocation(settings.database).connectionString()
                              : DatabaseFileName();
    const bool server = ParseDatabaseLocation(params.databaseName).server;
    // The embedded engine takes any credentials; a server gets only what the settings say.
    params.userName = !settings.user.isEmpty() ? settings.user
                      : server                 ? QString()
                                               : QStringLiteral("SYSDBA");
    params.password = !settings.password.isEmpty() ? settings.password
                      : server                     ? QString()
                                                   : DefaultDatabasePassword();
    params.charset = QStringLiteral("WIN1251");
    // A page the engine reports written must be on the disk: a power cut or a full disk on a
    // counter's PC must not lose what a receive or an order committed. The embedded file gets
    // synchronous writes at every open, so a file restored or copied from one that had them off
    // (or switched off by hand) is set right again; nothing in the program switches them off.
    // A server's administrator sets its databases; a workstation's user may not change them.
    if (!server) params.forcedWrites = true;
    return params;
}

void TryDatabaseSettings(const DatabaseSettings& settings)
{
    fb::Database database(ConnectParamsFor(settings));
    OpenDatabase(database);
    database.Close();
}

namespace {

// The engine could not open the file because there is none. The system's error number comes
// with the status of the embedded engine; a server sends only its text.
bool fileMissing(const fb::FbError& error)
{
    if (!error.hasCode(isc_io_error) || !error.hasCode(isc_io_open_err)) return false;
    return error.systemErrors().contains(ENOENT) ||
           error.engineText().contains(QLatin1String("No such file or directory"));
}

}  // namespace

QString DatabaseOpenFailureText(const QString& databaseName, const std::exception& error)
{
    QString reason = ErrorText(error);
    if (const auto* fbError = dynamic_cast<const fb::FbError*>(&error)) {
        if (fbError->hasCode(isc_login))
            reason = QStringLiteral("сервер базы данных не принял имя пользователя или пароль");
        else if (fbError->hasCode(isc_network_error) || fbError->hasCode(isc_net_connect_err))
            reason = QStringLiteral("сервер базы данных не отвечает (он не запущен или недоступен по сети)");
        else if (fileMissing(*fbError))
            reason = QStringLiteral("файл базы данных не найден");
    }
    QString where = databaseName;
    try {
        where = ParseDatabaseLocation(databaseName).describe();
    } catch (const OrvikError&) {
        // the name itself is what is wrong: shown as given
    }
    return QStringLiteral("Не удалось открыть базу данных (%1):\r\n%2").arg(where, reason);
}

void OpenDatabase(fb::Database& database)
{
    try {
        database.Open();
    } catch (const std::exception& e) {
        throw OrvikError(DatabaseOpenFailureText(database.params().databaseName, e));
    }
}

fb::ConnectParams DatabaseConnectParams()
{
    DatabaseSettings settings = ReadDatabaseSettings().value_or(DatabaseSettings{});
    const QString configured = qEnvironmentVariable("ORVIK_DB");
    if (!configured.isEmpty()) settings.database = configured;
    fb::ConnectParams params = ConnectParamsFor(settings);
    params.userName = envOr("ORVIK_DB_USER", params.userName);
    params.password = envOr("ORVIK_DB_PASSWORD", params.password);
    return params;
}

DatabaseLocation ProgramDatabaseLocation()
{
    return ParseDatabaseLocation(DatabaseConnectParams().databaseName);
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
        database.Create(kNewDatabasePageSize, kNewDatabaseCachePages);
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
