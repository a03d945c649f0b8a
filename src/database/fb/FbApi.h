#pragma once

#include "common/OrvikError.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace Firebird {
class IMaster;
class IUtil;
class IProvider;
class IStatus;
}  // namespace Firebird

namespace fb {

// A database error: the server's (or client library's) message text, plus the primary
// error code of the status vector so callers can tell a lock conflict from a bad file.
class FbError : public OrvikError {
public:
    FbError(const QString& message, long gdsCode, QList<long> codes = {}, QString engineText = {},
            QList<long> systemErrors = {})
        : OrvikError(message),
          gdsCode_(gdsCode),
          codes_(std::move(codes)),
          engineText_(std::move(engineText)),
          systemErrors_(std::move(systemErrors))
    {
    }
    long gdsCode() const noexcept { return gdsCode_; }
    // Every error code of the status vector, in order.
    const QList<long>& codes() const noexcept { return codes_; }
    bool hasCode(long code) const { return gdsCode_ == code || codes_.contains(code); }
    // The operating system's error numbers the status vector carries (errno of a failed file
    // operation, on this machine or the server's).
    const QList<long>& systemErrors() const noexcept { return systemErrors_; }
    // Another connection holds (or has changed since) the row this statement wanted to write:
    // a lock conflict, an update conflict or a lock wait that timed out. The statement's own
    // changes are undone; the transaction goes on and the statement may be run again.
    bool IsConflict() const;
    // The engine's own text; message() gives the user's text, which for a conflict is ours.
    const QString& engineText() const noexcept { return engineText_; }

private:
    long gdsCode_;
    QList<long> codes_;
    QString engineText_;
    QList<long> systemErrors_;
};

// What the user reads for a conflict with another workstation, instead of the engine's text.
QString ConflictText();

// The client library's entry points. The first call prepares the process environment
// (lock folder) before the library reads it.
Firebird::IMaster* master();
Firebird::IUtil* util();
Firebird::IProvider* provider();

// The embedded engine keeps its locks and its monitoring data in files of the lock folder
// (FIREBIRD_LOCK) mapped into memory, which it sizes without writing them: on a disk that is
// full, its first touch of a page that has no room behind it kills the process (SIGBUS) instead
// of failing a call. Before a file database is opened the folder must have room for them
// (kEngineRoom: the lock table and the monitoring area of 1 MiB each, the trace area, with
// room to spare), else DiskFullError; once opened, ReserveEngineFiles gives every one of them
// its blocks, so a disk filled up later by the database itself fails a write and not the process.
inline constexpr qint64 kEngineRoom = 4 * 1024 * 1024;
void CheckEngineRoom();
void ReserveEngineFiles();

// Turns a failed status vector into FbError and throws it.
[[noreturn]] void raise(const Firebird::IStatus* status);
// How many errors the engine has raised so far for a failed read or write of a database file
// (a full disk, say). A page write that fails marks the transaction it was made for invalid.
quint64 EngineIoFailures();

// All text exchanged with the database is WIN1251. Characters that have no cp1251 form
// become '?', so a stray symbol never puts foreign bytes into a row.
QByteArray toDb(const QString& text);
QString fromDb(const char* data, qsizetype size);

}  // namespace fb
