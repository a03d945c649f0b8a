/*
 * Tests the MD5 routines against published vectors and against Qt's QCryptographicHash: one-shot,
 * piecewise and file digests, hex parsing and digest comparison. DigestToHex gives lower-case
 * text, and the expected strings are compared against that, even when the input hex was upper
 * case.
 */
#include "archive/md5.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QString hex(const QByteArray& bytes)
{
    return DigestToHex(MD5OfBytes(bytes));
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

}  // namespace

TEST(Md5, TestSuiteOfRfc1321)
{
    const std::pair<const char*, const char*> cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& [input, digest] : cases) EXPECT_EQ(hex(input), digest) << input;
}

TEST(Md5, PiecewiseUpdatesAcrossBlockBoundariesMatchAnIndependentDigest)
{
    // A fixed seed keeps the random data the same on every run.
    QRandomGenerator rng(7);
    // The sizes sit around the 64-byte block and the 56-byte point where the length field no
    // longer fits in the last block, plus larger and uneven sizes.
    for (int size : {55, 56, 57, 63, 64, 65, 119, 120, 127, 128, 129, 1000, 4096 + 3}) {
        QByteArray data(size, Qt::Uninitialized);
        for (char& c : data) c = char(rng.bounded(256));
        const QString expected =
            QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex());
        EXPECT_EQ(hex(data), expected) << size;

        TMD5Context context;
        MD5Init(context);
        // Feeding 13 bytes at a time makes updates straddle block boundaries; for example, the
        // piece that starts at 52 covers bytes 52 to 64 and so crosses the first 64-byte boundary.
        for (int pos = 0; pos < size; pos += 13)
            MD5Update(context, data.constData() + pos, std::uint32_t(std::min(13, size - pos)));
        EXPECT_EQ(DigestToHex(MD5Final(context)), expected) << size;
        // After MD5Final the context must be all zero bytes, so no state from the message is left
        // behind.
        const TMD5Context zero{};
        EXPECT_EQ(memcmp(&context, &zero, sizeof context), 0) << "context wiped";
    }
}

TEST(Md5, FileDigestMissingAndEmptyFilesDigestAsEmptyInput)
{
    QTemporaryDir dir;
    writeFile(dir.path() + "/abc", "abc");
    writeFile(dir.path() + "/empty", "");
    QByteArray big(3 * 1024 * 1024 + 17, Qt::Uninitialized);
    QRandomGenerator rng(3);
    for (char& c : big) c = char(rng.bounded(256));
    writeFile(dir.path() + "/big", big);

    // Empty, missing and folder paths all give the digest of empty input instead of failing; the
    // multi-megabyte file must match Qt's digest of the same bytes.
    const std::pair<QString, QString> cases[] = {
        {dir.path() + "/abc", "900150983cd24fb0d6963f7d28e17f72"},
        {dir.path() + "/empty", "d41d8cd98f00b204e9800998ecf8427e"},
        {dir.path() + "/missing", "d41d8cd98f00b204e9800998ecf8427e"},
        {dir.path(), "d41d8cd98f00b204e9800998ecf8427e"},  // a folder is no file
        {dir.path() + "/big",
         QString::fromLatin1(QCryptographicHash::hash(big, QCryptographicHash::Md5).toHex())},
    };
    for (const auto& [path, digest] : cases)
        EXPECT_EQ(DigestToHex(MD5OfFile(path)), digest) << path.toStdString();
}

TEST(Md5, DigestFromHexReadsAtMostSixteenPairsInEitherCase)
{
    const TMD5Digest abc = MD5OfBytes("abc");
    struct Case {
        const char* name;
        QString text;
        QString digest;
    };
    // Text is read two characters per byte. "90015" gives 90 and 01, drops the lone 5 and fills
    // the rest with zeros; in "zz01g2x-0a" the pairs zz, g2 and x- become 00, while 01 and 0a are
    // kept.
    const Case cases[] = {
        {"lower case", "900150983cd24fb0d6963f7d28e17f72", "900150983cd24fb0d6963f7d28e17f72"},
        {"upper case", "900150983CD24FB0D6963F7D28E17F72", "900150983cd24fb0d6963f7d28e17f72"},
        {"longer text: the rest is ignored", "900150983cd24fb0d6963f7d28e17f72ffee99",
         "900150983cd24fb0d6963f7d28e17f72"},
        {"odd last digit ignored, missing bytes zero", "90015", "90010000000000000000000000000000"},
        {"empty", "", "00000000000000000000000000000000"},
        {"pairs that are not hex give zero", "zz01g2x-0a", "000100000a0000000000000000000000"},
    };
    for (const Case& c : cases) EXPECT_EQ(DigestToHex(DigestFromHex(c.text)), c.digest) << c.name;
    EXPECT_TRUE(DigestsEqual(DigestFromHex("900150983CD24FB0D6963F7D28E17F72"), abc));
}

TEST(Md5, DigestsEqualComparesEveryByte)
{
    const TMD5Digest a = MD5OfBytes("abc");
    TMD5Digest lastDiffers = a;
    // Flipping one bit in the last byte and one in the first shows that the comparison neither
    // stops early nor skips either end.
    lastDiffers[15] ^= 1;
    TMD5Digest firstDiffers = a;
    firstDiffers[0] ^= 0x80;
    EXPECT_TRUE(DigestsEqual(a, a));
    EXPECT_FALSE(DigestsEqual(a, lastDiffers));
    EXPECT_FALSE(DigestsEqual(a, firstDiffers));
}
