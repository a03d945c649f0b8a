#pragma once

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>

// MD5 (RFC 1321): tells whether a local program file equals the version the update
// descriptor lists.
using TMD5Digest = std::array<std::uint8_t, 16>;

struct TMD5Context {
    std::uint32_t State[4];
    std::uint32_t Count[2];  // message length in bits, low word first
    std::uint8_t Buffer[64];
};

void MD5Init(TMD5Context& context);
void MD5Update(TMD5Context& context, const void* data, std::uint32_t size);
// Produces the digest and wipes the context.
TMD5Digest MD5Final(TMD5Context& context);

TMD5Digest MD5OfBytes(const QByteArray& bytes);
// Digest of the file's whole content. A missing, unreadable or empty file digests as empty
// input (d41d8cd98f00b204e9800998ecf8427e); nothing is raised.
TMD5Digest MD5OfFile(const QString& fileName);

// Converts pairs of hex digits (either case) into the digest, at most 16 bytes; an odd
// last digit and anything after 32 digits are ignored, missing bytes stay 0. A pair that is
// not hexadecimal gives the byte 0.
TMD5Digest DigestFromHex(const QString& text);
bool DigestsEqual(const TMD5Digest& a, const TMD5Digest& b);
// 32 lower-case hex digits.
QString DigestToHex(const TMD5Digest& digest);
