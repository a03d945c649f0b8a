#pragma once

// Issues access codes as the distributor's manager does: ten groups of three digits that
// the client decodes into the HTTPID (four digits) and an eight-character password.
// The password travels as cp1251 bytes, so it may hold Cyrillic letters.

#include <QString>
#include <optional>

namespace distributor {

// The code for a four-digit HTTPID and a password of exactly eight characters, each a
// printable ASCII character or a Cyrillic letter of cp1251; nothing when the pair cannot be
// expressed as a code.
std::optional<QString> encodeAccessCode(const QString& httpId, const QString& password);

struct AccessCodePair {
    QString httpId;
    QString password;
};

// Reads a code back (ten three-digit groups joined by "-"): the HTTPID and the password
// decoded from cp1251; nothing for a malformed code or an HTTPID outside 0000..9999.
std::optional<AccessCodePair> decodeAccessCode(const QString& code);

}  // namespace distributor
