/*
 * Tests the Base64 encoder with known vectors, with lengths around multiples of 45 bytes, with
 * stream position and appending, and with devices that fail. Most cases run both the string
 * encoder and the stream encoder, and the two results must agree.
 */
#include "TestSupport.h"
#include "archive/base64.h"
#include "common/OrvikError.h"

#include <QBuffer>

#include <gtest/gtest.h>

namespace {

// Gives fixed bytes that cover many values, so a failure repeats the same way on every run; the
// caller chooses the size.
QByteArray pattern(int size)
{
    QByteArray out(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i) out[i] = char((i * 37 + 11) & 0xFF);
    return out;
}

QByteArray encodeThroughStreams(const QByteArray& input)
{
    // QBuffer needs an array it can change, so the const input is copied; the result is whatever
    // the encoder wrote to dst.
    QByteArray copy = input;
    QBuffer src(&copy);
    src.open(QIODevice::ReadOnly);
    QBuffer dst;
    dst.open(QIODevice::WriteOnly);
    Base64EncodeStream(src, dst);
    return dst.data();
}

}  // namespace

TEST(Base64, VectorsOfRfc4648AndBasicAuthentication)
{
    const std::pair<QByteArray, QByteArray> cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {"a", "YQ=="},
        {"ab", "YWI="},
        {"abc", "YWJj"},
        {"Aladdin:open sesame", "QWxhZGRpbjpvcGVuIHNlc2FtZQ=="},
        {"\xff\xfe\xfd", "//79"},
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(Base64EncodeString(input), expected) << input.toStdString();
        EXPECT_EQ(encodeThroughStreams(input), expected) << input.toStdString();
    }
}

TEST(Base64, BlocksOf45BytesJoinWithoutBreaksOrInnerPadding)
{
    struct Case {
        int size;
        int length;
    };
    // Output has 4 characters per started group of 3 bytes: 44 bytes make 15 groups and 60
    // characters, and 46 bytes make 16 groups and 64. Matching QByteArray::toBase64 of the whole
    // input shows there is no padding or line break before the end.
    for (const Case c :
         {Case{44, 60}, Case{45, 60}, Case{46, 64}, Case{90, 120}, Case{91, 124}, Case{1000, 1336}}) {
        const QByteArray input = pattern(c.size);
        const QByteArray viaStream = encodeThroughStreams(input);
        EXPECT_EQ(viaStream.size(), c.length) << c.size;
        EXPECT_EQ(viaStream, input.toBase64()) << c.size;
        EXPECT_EQ(Base64EncodeString(input), viaStream) << c.size;
        EXPECT_FALSE(viaStream.contains('\n') || viaStream.contains('\r')) << c.size;
        // Padding may appear only at the end. For 46 bytes, 46 % 3 = 1 leaves two '=', so the
        // first one is at size - 2; for 44 bytes, 44 % 3 = 2 leaves one '=' at size - 1.
        EXPECT_EQ(viaStream.indexOf('='), viaStream.contains('=') ? viaStream.size() - (3 - c.size % 3) : -1);
    }
    EXPECT_FALSE(encodeThroughStreams(pattern(45)).contains('='));
    EXPECT_TRUE(encodeThroughStreams(pattern(46)).endsWith("=="));
}

TEST(Base64, StreamIsReadFromItsCurrentPositionAndAppendedToTheDestination)
{
    QByteArray bytes = "skip:abc";
    QBuffer src(&bytes);
    src.open(QIODevice::ReadOnly);
    // Only the "abc" after the 5-byte prefix is encoded, and the destination keeps the boundary
    // text already written to it.
    src.seek(5);
    QBuffer dst;
    dst.open(QIODevice::WriteOnly);
    dst.write("--boundary\r\n");
    Base64EncodeStream(src, dst);
    EXPECT_EQ(dst.data(), "--boundary\r\nYWJj");
}

TEST(Base64, BrokenStreamsRaiseInsteadOfGivingShortText)
{
    testsupport::FaultyDevice badSource(pattern(200), 100);
    badSource.open(QIODevice::ReadOnly);
    QBuffer dst;
    dst.open(QIODevice::WriteOnly);
    EXPECT_THROW(Base64EncodeStream(badSource, dst), OrvikError);

    QByteArray input = pattern(200);
    QBuffer src(&input);
    src.open(QIODevice::ReadOnly);
    testsupport::FaultyDevice badDestination({}, 70);
    badDestination.open(QIODevice::WriteOnly);
    EXPECT_THROW(Base64EncodeStream(src, badDestination), OrvikError);
}
