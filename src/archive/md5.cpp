/*
 * Computes MD5 digests of byte arrays and files, and converts digests to and from hex text.
 * `MD5Init`, `MD5Update` and `MD5Final` are called in that order on one context. `Update` buffers
 * input until 64 bytes are gathered and runs `transform` on each full block. `Final` appends the
 * padding and the bit length, then wipes the context. `MD5OfFile` maps the file and feeds it in
 * pieces of at most 1 GiB, because `Update` takes a 32-bit size.
 */
#include "archive/md5.h"

#include <QFile>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstring>

namespace {

// One 0x80 byte followed by zeros: the padding `MD5Final` appends before the length.
constexpr std::uint8_t kPadding[64] = {0x80};

// `n` comes from `kShift`, which only holds values from 4 to 23, so neither shift reaches 32.
inline std::uint32_t rotl(std::uint32_t x, int n)
{
    return (x << n) | (x >> (32 - n));
}

inline std::uint32_t F(std::uint32_t x, std::uint32_t y, std::uint32_t z)
{
    return (x & y) | (~x & z);
}
inline std::uint32_t G(std::uint32_t x, std::uint32_t y, std::uint32_t z)
{
    return (x & z) | (y & ~z);
}
inline std::uint32_t H(std::uint32_t x, std::uint32_t y, std::uint32_t z)
{
    return x ^ y ^ z;
}
inline std::uint32_t I(std::uint32_t x, std::uint32_t y, std::uint32_t z)
{
    return y ^ (x | ~z);
}

// Per-step constants T[i] = floor(2^32 * abs(sin(i + 1))) and shift amounts of RFC 1321.
constexpr std::uint32_t kT[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};
constexpr int kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

// Runs the 64 steps on one 64-byte block, read as sixteen little-endian words, and adds the
// outcome into `state`.
void transform(std::uint32_t state[4], const std::uint8_t block[64])
{
    std::uint32_t x[16];
    for (int i = 0; i < 16; ++i)
        x[i] = std::uint32_t(block[i * 4]) | std::uint32_t(block[i * 4 + 1]) << 8 |
               std::uint32_t(block[i * 4 + 2]) << 16 | std::uint32_t(block[i * 4 + 3]) << 24;
    std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (int i = 0; i < 64; ++i) {
        std::uint32_t f;
        int k;
        // Each group of 16 steps has its own mixing function and its own order of message words;
        // for example, step 17 uses G and word (5*17+1)%16 = 6.
        switch (i / 16) {
            case 0:
                f = F(b, c, d);
                k = i;
                break;
            case 1:
                f = G(b, c, d);
                k = (5 * i + 1) % 16;
                break;
            case 2:
                f = H(b, c, d);
                k = (3 * i + 5) % 16;
                break;
            default:
                f = I(b, c, d);
                k = (7 * i) % 16;
                break;
        }
        // The working words then shift down one place, so each step's result becomes the new `b`.
        const std::uint32_t next = b + rotl(a + f + x[k] + kT[i], kShift[i / 16][i % 4]);
        a = d;
        d = c;
        c = b;
        b = next;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    // Clears the copied message words before returning.
    std::memset(x, 0, sizeof x);
}

// The whole file mapped read-only; empty when it cannot be opened or mapped.
class MappedFile {
public:
    // Only regular, non-empty files are mapped. An empty, missing or unmappable file leaves `data`
    // null and `size` 0, and `MD5OfFile` then hashes no bytes at all.
    explicit MappedFile(const QString& fileName)
    {
        const int fd = ::open(QFile::encodeName(fileName).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return;
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
            void* p = ::mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
            if (p != MAP_FAILED) {
                data_ = p;
                size_ = size_t(st.st_size);
                ::madvise(p, size_, MADV_SEQUENTIAL);
            }
        }
        ::close(fd);
    }
    ~MappedFile()
    {
        if (data_) ::munmap(data_, size_);
    }
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    const void* data() const { return data_; }
    size_t size() const { return size_; }

private:
    void* data_ = nullptr;
    size_t size_ = 0;
};

int hexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9') return u - '0';
    if (u >= 'a' && u <= 'f') return u - 'a' + 10;
    if (u >= 'A' && u <= 'F') return u - 'A' + 10;
    return -1;
}

}  // namespace

void MD5Init(TMD5Context& context)
{
    context.State[0] = 0x67452301;
    context.State[1] = 0xefcdab89;
    context.State[2] = 0x98badcfe;
    context.State[3] = 0x10325476;
    context.Count[0] = context.Count[1] = 0;
    std::memset(context.Buffer, 0, sizeof context.Buffer);
}

void MD5Update(TMD5Context& context, const void* data, std::uint32_t size)
{
    const auto* input = static_cast<const std::uint8_t*>(data);
    // `Count` holds the total length in bits across two words; `index` is the number of bytes
    // already waiting in `Buffer` (the length mod 64).
    std::uint32_t index = (context.Count[0] >> 3) & 0x3F;
    // `size << 3` loses the top three bits of `size`. Those bits go into the high word through
    // `size >> 29`, and a wrap of the low word carries one more.
    const std::uint32_t bitsLow = size << 3;
    context.Count[0] += bitsLow;
    if (context.Count[0] < bitsLow) ++context.Count[1];
    context.Count[1] += size >> 29;

    const std::uint32_t partLen = 64 - index;
    std::uint32_t i = 0;
    // The buffered block is completed first, then whole blocks are hashed straight from the input.
    // For example, with 10 bytes waiting and 100 new ones, 54 fill the buffer and 46 remain; that
    // is under 64, so they are copied to the start of the buffer.
    if (size >= partLen) {
        std::memcpy(&context.Buffer[index], input, partLen);
        transform(context.State, context.Buffer);
        for (i = partLen; i + 63 < size; i += 64) transform(context.State, &input[i]);
        index = 0;
    }
    if (size > i) std::memcpy(&context.Buffer[index], &input[i], size - i);
}

TMD5Digest MD5Final(TMD5Context& context)
{
    std::uint8_t bits[8];
    // The length is taken before padding changes `Count`, low word first, each word little-endian.
    for (int i = 0; i < 8; ++i) bits[i] = std::uint8_t(context.Count[i / 4] >> (8 * (i % 4)));
    const std::uint32_t index = (context.Count[0] >> 3) & 0x3F;
    // Pads so the data ends at 56 mod 64; for example, 60 bytes waiting get 60 bytes of padding to
    // reach 120, and the 8 length bytes then complete 128.
    const std::uint32_t padLen = index < 56 ? 56 - index : 120 - index;
    MD5Update(context, kPadding, padLen);
    MD5Update(context, bits, 8);

    TMD5Digest digest{};
    for (int i = 0; i < 16; ++i) digest[size_t(i)] = std::uint8_t(context.State[i / 4] >> (8 * (i % 4)));
    // The whole context is zeroed, so it needs `MD5Init` again before any further use.
    std::memset(&context, 0, sizeof context);
    return digest;
}

TMD5Digest MD5OfBytes(const QByteArray& bytes)
{
    TMD5Context context;
    MD5Init(context);
    MD5Update(context, bytes.constData(), std::uint32_t(bytes.size()));
    return MD5Final(context);
}

TMD5Digest MD5OfFile(const QString& fileName)
{
    TMD5Context context;
    MD5Init(context);
    {
        const MappedFile file(fileName);
        // Program files are a few megabytes; feed large files in pieces all the same.
        const auto* p = static_cast<const std::uint8_t*>(file.data());
        size_t left = file.size();
        while (left > 0) {
            // 1 GiB pieces keep each size within the 32-bit parameter of `MD5Update`.
            const auto chunk = std::uint32_t(std::min<size_t>(left, 0x40000000));
            MD5Update(context, p, chunk);
            p += chunk;
            left -= chunk;
        }
    }
    return MD5Final(context);
}

TMD5Digest DigestFromHex(const QString& text)
{
    TMD5Digest digest{};
    // At most 16 pairs are read. A shorter text leaves the remaining bytes zero, an odd trailing
    // character is ignored, and a pair holding a non-hex character gives 0.
    const qsizetype pairs = std::min<qsizetype>(text.size() / 2, qsizetype(digest.size()));
    for (qsizetype i = 0; i < pairs; ++i) {
        const int high = hexValue(text.at(2 * i));
        const int low = hexValue(text.at(2 * i + 1));
        digest[size_t(i)] = (high < 0 || low < 0) ? 0 : std::uint8_t(high << 4 | low);
    }
    return digest;
}

bool DigestsEqual(const TMD5Digest& a, const TMD5Digest& b)
{
    return a == b;
}

QString DigestToHex(const TMD5Digest& digest)
{
    // Lower-case hex, two characters per byte.
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(digest.data()), qsizetype(digest.size())).toHex());
}
