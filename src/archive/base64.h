#pragma once

#include <QByteArray>
#include <QIODevice>

// Base64 (RFC 4648 alphabet, "=" padding, no line breaks), for Basic authentication and
// the upload body. Encoding only.

// Encodes the source's remaining bytes, read in blocks of 45 bytes, onto `dst`. A device
// error on either side raises OrvikError.
void Base64EncodeStream(QIODevice& src, QIODevice& dst);
QByteArray Base64EncodeString(const QByteArray& bytes);
