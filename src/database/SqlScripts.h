#pragma once

#include <QString>

// The SQL scripts the program carries (kept as files under sql/ in the source tree and
// built into the program): the creation script of a new database and the upgrade script to
// each version 9..14.
QString CreateDatabaseScript();
QString UpgradeScript(int version);  // empty for a version without a script

// The current schema version the program works with.
inline constexpr int kSchemaVersion = 14;
