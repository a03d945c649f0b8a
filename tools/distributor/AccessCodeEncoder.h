#pragma once

// Issues access codes as the distributor's manager does: ten groups of three digits that
// the client decodes into the HTTPID (four digits) and an eight-character password.

#include <QString>
#include <optional>

namespace distributor {

// The code for a four-digit HTTPID and a password of exactly eight printable ASCII
// characters; nothing when the pair cannot be expressed as a code.
std::optional<QString> encodeAccessCode(const QString& httpId, const QString& password);

}  // namespace distributor
