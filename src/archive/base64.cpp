/*
 * Base64-encodes either a byte array or the rest of a QIODevice. Input is cut into 45-byte blocks,
 * so every block but the last encodes to exactly 60 characters without padding. `encodeBlock` does
 * the conversion for both entry points, and `readBlock` fills each block for the stream form.
 */
#include "archive/base64.h"

#include "common/OrvikError.h"

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr qint64 kBlock = 45;  // a multiple of 3: padding only ever at the very end

// Writes 4 characters for each 3 bytes and pads a trailing 1 or 2 bytes; for example, the bytes
// "Ma" become "TWE=". Returns the number of characters written.
int encodeBlock(const unsigned char* in, int size, char* out)
{
    int o = 0;
    int i = 0;
    for (; i + 2 < size; i += 3) {
        const unsigned v = unsigned(in[i]) << 16 | unsigned(in[i + 1]) << 8 | in[i + 2];
        out[o++] = kAlphabet[(v >> 18) & 63];
        out[o++] = kAlphabet[(v >> 12) & 63];
        out[o++] = kAlphabet[(v >> 6) & 63];
        out[o++] = kAlphabet[v & 63];
    }
    if (size - i == 2) {
        const unsigned v = unsigned(in[i]) << 16 | unsigned(in[i + 1]) << 8;
        out[o++] = kAlphabet[(v >> 18) & 63];
        out[o++] = kAlphabet[(v >> 12) & 63];
        out[o++] = kAlphabet[(v >> 6) & 63];
        out[o++] = '=';
    } else if (size - i == 1) {
        const unsigned v = unsigned(in[i]) << 16;
        out[o++] = kAlphabet[(v >> 18) & 63];
        out[o++] = kAlphabet[(v >> 12) & 63];
        out[o++] = '=';
        out[o++] = '=';
    }
    return o;
}

// Fills the block as far as the source allows: a sequential device may hand out fewer
// bytes per read than asked.
qint64 readBlock(QIODevice& src, char* block)
{
    qint64 got = 0;
    while (got < kBlock) {
        const qint64 n = src.read(block + got, kBlock - got);
        if (n < 0) throw OrvikError(QStringLiteral("Base64: ошибка чтения данных: ") + src.errorString());
        // Zero means the source has no more data, so a block shorter than 45 bytes is always the
        // last one.
        if (n == 0) break;
        got += n;
    }
    return got;
}

}  // namespace

void Base64EncodeStream(QIODevice& src, QIODevice& dst)
{
    char block[kBlock];
    // 45 bytes encode to 60 characters.
    char text[kBlock / 3 * 4];
    for (;;) {
        const qint64 got = readBlock(src, block);
        if (got == 0) return;
        const int len = encodeBlock(reinterpret_cast<const unsigned char*>(block), int(got), text);
        if (dst.write(text, len) != len)
            throw OrvikError(QStringLiteral("Base64: ошибка записи данных: ") + dst.errorString());
        // For example, 46 bytes give 60 characters, then a 1-byte block gives 4 characters ending
        // in "==", and the loop stops.
        if (got < kBlock) return;
    }
}

QByteArray Base64EncodeString(const QByteArray& bytes)
{
    // Exactly the padded length; for example, 5 bytes need 8 characters.
    QByteArray out((bytes.size() + 2) / 3 * 4, Qt::Uninitialized);
    qsizetype o = 0;
    for (qsizetype i = 0; i < bytes.size(); i += kBlock) {
        const int size = int(std::min<qsizetype>(kBlock, bytes.size() - i));
        o += encodeBlock(reinterpret_cast<const unsigned char*>(bytes.constData() + i), size, out.data() + o);
    }
    out.truncate(o);
    return out;
}
