#pragma once

#include "database/fb/FbDatabase.h"

#include <QString>
#include <optional>

// Where a database is: a file opened by the embedded engine, or a database on a Firebird
// server, written "host[/port]:/path/DB.gdb" as the engine itself takes it.
struct DatabaseLocation {
    bool server = false;
    QString host;  // server only
    int port = 0;  // server only; 0 = the server's standard port
    QString path;  // the file; for a server its path (or alias) on the server

    QString connectionString() const;  // the form the engine attaches with
    QString describe() const;          // "файл /path" or "сервер host:port, /path"
};

// Reads a connection string. A string without a colon, or one starting with "/", is a local
// file; otherwise the part before the first colon names the server: a host (letters, digits,
// '.', '-', '_') and an optional "/port" (1-65535), and the rest is the path on the server.
// Raises OrvikError "Неверное имя базы данных: <text>" for anything else.
DatabaseLocation ParseDatabaseLocation(const QString& text);

// The connection settings of a workstation that works on a server: Data/database.conf of the
// program folder, lines "database=…", "user=…", "password=…" (UTF-8). The file is written
// readable and writable by its owner only, as the database file itself, which keeps the
// customer's other credentials.
struct DatabaseSettings {
    QString database;  // connection string; empty = the embedded file
    QString user;
    QString password;
};
QString DatabaseSettingsFileName();
// The checks every way of entering a connection makes before it is stored (`orvik
// connect-database`, the settings page): values of one line without surrounding blanks, a
// location ParseDatabaseLocation takes, and for a server a user and a password. Raises
// OrvikError with the text to show.
void CheckDatabaseSettings(const DatabaseSettings& settings);
// How the program connects with these settings, the environment left out: the embedded
// file Data/DB.gdb when no database is named, the installed databases' administrator when no
// user is given for a file.
fb::ConnectParams ConnectParamsFor(const DatabaseSettings& settings);
// Connects once with the settings and disconnects again; raises OrvikError
// DatabaseOpenFailureText when that fails.
void TryDatabaseSettings(const DatabaseSettings& settings);

// What the user reads when a database cannot be opened: which database, and why: a server that
// refused the user or password, a server that does not answer, a database file that is not
// there; the engine's own words for anything else.
QString DatabaseOpenFailureText(const QString& databaseName, const std::exception& error);
// Opens the connection; a failure raises OrvikError with DatabaseOpenFailureText.
void OpenDatabase(fb::Database& database);
// Absent file: nullopt. An unreadable file or a malformed line raises OrvikError.
std::optional<DatabaseSettings> ReadDatabaseSettings();
void WriteDatabaseSettings(const DatabaseSettings& settings);

// Where the program's database is and how it is reached. By default the embedded file
// Data/DB.gdb of the program folder, by its absolute path; Data/database.conf points a
// workstation at a server. The environment overrides both (tests, the demo):
//   ORVIK_DB           a connection string as above
//   ORVIK_DB_USER      the database user
//   ORVIK_DB_PASSWORD  its password
// For the embedded file the user defaults to "SYSDBA" with the installed databases'
// password; a server gets no default: its user and password come from the settings.
fb::ConnectParams DatabaseConnectParams();

// The location DatabaseConnectParams() reaches.
DatabaseLocation ProgramDatabaseLocation();

// The password of the installed databases' administrator account, used when the
// environment gives none.
QString DefaultDatabasePassword();

// A database the program makes (created, or restored from a backup) takes pages of 16 KiB, the
// engine's largest, and its header asks for 1,024 of them in the cache: the 16 MiB the engine's
// default of 2,048 pages of 8 KiB took. With synchronous writes each page written costs one wait
// for the disk, and a day's list changes prices all through the price list: with twice as much
// on a page, fewer pages are written (a day's receive of 30,000 positions wrote 1,150 pages where
// it wrote 1,970, and took 1.28 s where it took 1.45 s). A database made before keeps its pages
// and the engine's cache until it is restored.
inline constexpr int kNewDatabasePageSize = 16384;
inline constexpr int kNewDatabaseCachePages = 1024;

// Creates a new database file and runs `script` on it with the program's script runner.
// The file is readable and writable by its owner only. When anything fails, the file is
// removed again and the error raised: no half-made database is left behind.
void CreateDatabaseFromScript(const fb::ConnectParams& params, const QString& script);

// The program's own creation command: a version-14 database at params.databaseName.
// Refuses to overwrite an existing file.
void CreateDatabase(const fb::ConnectParams& params);
