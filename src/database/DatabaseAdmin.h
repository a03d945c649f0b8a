#pragma once

#include "database/fb/FbDatabase.h"

#include <QString>

// What an administrator asks of the program's database, embedded file or server alike.

struct DatabaseInfo {
    QString location;       // DatabaseLocation::describe()
    int schemaVersion = 0;  // TBLVERSIONS.VERID
    QString engineVersion;  // the engine that serves the database
    qint64 size = 0;        // bytes: pages in use × page size
    qint64 positions = 0;   // rows of TBLINVITEMS
    qint64 orders = 0;      // rows of TBLORDERS
    int pageBuffers = 0;    // pages the engine caches for the database
    int pageSize = 0;       // bytes
    // One engine serves every connection from one cache (its cache writer is at work), rather
    // than each connection keeping pages of its own and locking them through the lock manager.
    bool sharedCache = false;
};

// Reads the figures over a connection of its own (no upgrade, nothing written).
DatabaseInfo ReadDatabaseInfo(const fb::ConnectParams& params);

// Backup and restore by the engine's own backup program (gbak), which reads and writes the
// database over the same connection the program uses (the embedded engine for a file, the
// server's for a server) and keeps the backup file on this machine. The user and password go
// to gbak through its environment, never its command line. gbak gets no input (it never waits
// for an answer) and a bounded time. A failure raises OrvikError with gbak's own report.
//
// Backup writes `file` (replacing it).
void BackupDatabase(const fb::ConnectParams& params, const QString& file);
// Restore makes the database anew from `file`. An embedded file is restored beside the old
// one and put in its place only when the restore succeeded; on a server the backup is first
// restored beside the database (and dropped again), then the database is replaced by the
// server, which refuses while a workstation is connected. A file that is no whole backup (cut
// short, empty, anything else) is refused with a message naming it, the database as it was.
// The restored database has the page size and the cache of a new one (kNewDatabasePageSize).
void RestoreDatabase(const fb::ConnectParams& params, const QString& file);
