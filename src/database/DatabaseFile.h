#pragma once

#include "database/fb/FbDatabase.h"

#include <QString>

// Where the program's database is and how it is reached. By default the embedded file
// Data/DB.gdb of the program folder, by its absolute path. The environment can point the
// program elsewhere:
//   ORVIK_DB           a connection string: a file path, or "host:/path" for a server
//   ORVIK_DB_USER      the database user (default "SYSDBA")
//   ORVIK_DB_PASSWORD  its password (default: the password the installed databases use)
fb::ConnectParams DatabaseConnectParams();

// The password of the installed databases' administrator account, used when the
// environment gives none.
QString DefaultDatabasePassword();

// Creates a new database file and runs `script` on it with the program's script runner.
// The file is readable and writable by its owner only. When anything fails, the file is
// removed again and the error raised: no half-made database is left behind.
void CreateDatabaseFromScript(const fb::ConnectParams& params, const QString& script);

// The program's own creation command: a version-14 database at params.databaseName.
// Refuses to overwrite an existing file.
void CreateDatabase(const fb::ConnectParams& params);
