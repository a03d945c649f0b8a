#pragma once

#include "common/OrvikError.h"

#include <QByteArray>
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
    FbError(const QString& message, long gdsCode) : OrvikError(message), gdsCode_(gdsCode) {}
    long gdsCode() const noexcept { return gdsCode_; }

private:
    long gdsCode_;
};

// The client library's entry points. The first call prepares the process environment
// (lock folder) before the library reads it.
Firebird::IMaster* master();
Firebird::IUtil* util();
Firebird::IProvider* provider();

// Turns a failed status vector into FbError and throws it.
[[noreturn]] void raise(const Firebird::IStatus* status);

// All text exchanged with the database is WIN1251. Characters that have no cp1251 form
// become '?', so a stray symbol never puts foreign bytes into a row.
QByteArray toDb(const QString& text);
QString fromDb(const char* data, qsizetype size);

}  // namespace fb
