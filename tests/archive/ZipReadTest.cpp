/*
 * Tests the read-side ZIP functions: looking up members, summing sizes, reading a member into a
 * buffer, a stream or a line list, validating archives, and the error-text table. The shared
 * fixture makes the good and damaged archives once, and each case states the code or result
 * expected of it, so successes and failures run through the same loops. Lookup and validation
 * return table codes, and the size call returns -1 on failure. The buffer, stream and list readers
 * return 1 on success; the buffer and stream readers return the negated table code on failure.
 */
#include "TestSupport.h"
#include "ZipTestHelpers.h"
#include "archive/uZipFiles.h"

#include <QBuffer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace ziptest;

namespace {

// All 256 byte values in order, to compare against stored.bin, which holds 40 copies of them.
QByteArray everyByte()
{
    QByteArray all;
    for (int i = 0; i < 256; ++i) all.append(char(i));
    return all;
}

// Archives written by Python's zipfile and Info-ZIP's zip, and damaged copies of them, made
// once for the whole suite.
class ZipRead : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Allocated once and freed in TearDownTestSuite, so all the archives live for the whole
        // suite.
        dir = new QTemporaryDir;
        const QString root = dir->path() + "/";
        good = root + "good.zip";
        // crlf.txt, lf.txt and cr.txt hold the same two lines with different line ends; the second
        // line is cp1251 text.
        const ProcessResult made = pythonZip(good, R"([
            ('INFO.DAT', b'info', 8, None),
            ('sub/info.dat', b'nested', 8, None),
            ('crlf.txt', b'first\r\n\xe2\xf2\xee\xf0\xe0\xff\r\n', 8, None),
            ('lf.txt', b'first\n\xe2\xf2\xee\xf0\xe0\xff\n', 8, None),
            ('cr.txt', b'first\r\xe2\xf2\xee\xf0\xe0\xff\r', 0, None),
            ('no_end.txt', b'a\r\nb', 8, None),
            ('blank_lines.txt', b'a\r\n\r\nb\n\n', 8, None),
            ('empty.txt', b'', 8, None),
            ('stored.bin', bytes(range(256)) * 40, 0, None),
            ('big.txt', b'0123456789abcdef' * 100000, 8, None),
        ])");
        ASSERT_EQ(made.exitCode, 0) << made.output.toStdString();

        writeFile(root + "src/a.txt", "from the zip tool\r\n");
        writeFile(root + "src/deep/b.bin", QByteArray(3000, 'b'));
        tool = root + "tool.zip";
        const ProcessResult zipped = run("zip", {"-q", "-9", "-r", tool, "a.txt", "deep"}, root + "src");
        ASSERT_EQ(zipped.exitCode, 0) << zipped.output.toStdString();

        const QByteArray bytes = readFile(good);
        missing = root + "missing.zip";
        empty = root + "empty.zip";
        writeFile(empty, "");
        garbage = root + "garbage.zip";
        // The damaged copies are plain text, an empty file, the first half of good.zip, and
        // good.zip without its last 10 bytes.
        writeFile(garbage, QByteArray("this is not a zip archive at all\r\n").repeated(20));
        truncatedHalf = root + "half.zip";
        writeFile(truncatedHalf, bytes.left(bytes.size() / 2));
        truncatedTail = root + "tail.zip";
        writeFile(truncatedTail, bytes.chopped(10));

        // A stored member with one byte changed: the structure is intact, the CRC is not.
        badCrc = root + "badcrc.zip";
        ASSERT_EQ(
            pythonZip(badCrc, "[('ok.txt', b'fine', 0, None), ('data.bin', b'A' * 100, 0, None)]").exitCode,
            0);
        QByteArray crc = readFile(badCrc);
        const qsizetype at = crc.indexOf(QByteArray(100, 'A'));
        ASSERT_GT(at, 0);
        // Offset 50 of the 100 A's lies inside the stored data of data.bin, so the headers still
        // parse and only its checksum fails.
        crc[at + 50] = 'B';
        writeFile(badCrc, crc);

        // Deflated data scrambled in the middle.
        badDeflate = root + "baddeflate.zip";
        ASSERT_EQ(pythonZip(badDeflate, "[('big.txt', bytes(range(256)) * 400, 8, None)]").exitCode, 0);
        QByteArray deflate = readFile(badDeflate);
        // Bytes 60 to 89 lie past the 30-byte local header and the 7-byte name, so they scramble
        // the deflated data itself.
        for (qsizetype i = 60; i < 90; ++i) deflate[i] = char(deflate[i] ^ 0x5A);
        writeFile(badDeflate, deflate);
    }
    static void TearDownTestSuite() { delete dir; }

    static inline QTemporaryDir* dir = nullptr;
    static inline QString good, tool, missing, empty, garbage, truncatedHalf, truncatedTail, badCrc,
        badDeflate;
};

}  // namespace

TEST_F(ZipRead, MembersAreFoundByTheirWholeNameWithoutRegardToCase)
{
    struct Case {
        const char* name;
        QString archive;
        QString member;
        int code;
        bool found;
    };
    const Case cases[] = {
        {"stored upper, asked lower", good, "info.dat", 0, true},
        {"exact", good, "INFO.DAT", 0, true},
        {"folder part is part of the name", good, "sub/info.dat", 0, true},
        {"folder part, other case", good, "SUB/Info.Dat", 0, true},
        {"prefix of a name is no match", good, "info", 0, false},
        {"bare name does not reach into a folder", good, "b.bin", 0, false},
        {"zip tool's folder member", tool, "deep/b.bin", 0, true},
        {"empty name", good, "", 0, false},
        {"missing archive", missing, "info.dat", 9, false},
        {"not a zip", garbage, "info.dat", 3, false},
        {"empty file", empty, "info.dat", 3, false},
        {"cut in half", truncatedHalf, "info.dat", 3, false},
        {"damaged data still lists", badCrc, "data.bin", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // found starts as the opposite of the expected value, so the check fails unless the call
        // sets it; on errors it must end up false.
        bool found = !c.found;
        EXPECT_EQ(UnZipFileExists(c.archive, c.member, found), c.code);
        EXPECT_EQ(found, c.found);
    }
}

TEST_F(ZipRead, UnzippedSizeIsTheSumOfTheMembersOrMinusOne)
{
    // Sums the uncompressed sizes of the ten members: for example, crlf.txt is 7 + 6 + 2 = 15
    // bytes, lf.txt is 6 + 6 + 1 = 13, stored.bin is 256 * 40 and big.txt is 16 * 100000.
    const qint64 goodBytes = 4 + 6 + 15 + 13 + 13 + 4 + 8 + 0 + 256 * 40 + 16 * 100000;
    const struct {
        const char* name;
        QString archive;
        qint64 size;
    } cases[] = {
        {"python's archive", good, goodBytes},
        {"zip tool's archive (folders count nothing)", tool, 19 + 3000},
        {"damaged data still lists its sizes", badCrc, 4 + 100},
        {"missing archive", missing, -1},
        {"not a zip", garbage, -1},
        {"cut in half", truncatedHalf, -1},
    };
    // Sizes are listed even for damaged data, so badCrc still sums to 104, while archives that
    // cannot be read give -1.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(UnZippedSize(c.archive), c.size);
    }
}

TEST_F(ZipRead, BufferAndStreamGetTheMemberOrANegativeCode)
{
    struct Case {
        const char* name;
        QString archive;
        QString member;
        int result;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"case-insensitive hit", good, "info.dat", 1, "info"},
        {"nested member", good, "SUB/INFO.DAT", 1, "nested"},
        {"empty member", good, "empty.txt", 1, ""},
        {"stored member", good, "stored.bin", 1, everyByte().repeated(40)},
        {"big member", good, "big.txt", 1, QByteArray("0123456789abcdef").repeated(100000)},
        {"zip tool member", tool, "A.TXT", 1, "from the zip tool\r\n"},
        {"zip tool deflated member", tool, "deep/b.bin", 1, QByteArray(3000, 'b')},
        {"member missing", good, "nothing.txt", -11, {}},
        {"archive missing", missing, "info.dat", -9, {}},
        {"not a zip", garbage, "info.dat", -3, {}},
        {"empty file", empty, "info.dat", -3, {}},
        {"cut in half", truncatedHalf, "info.dat", -3, {}},
        {"end cut off", truncatedTail, "info.dat", -3, {}},
        {"checksum fails", badCrc, "data.bin", -2, {}},
        {"deflate data damaged", badDeflate, "big.txt", -2, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The buffer must keep its old contents on any failure and is replaced only on success.
        QByteArray out = "untouched";
        EXPECT_EQ(UnZipFileToBuffer(c.archive, c.member, out), c.result);
        EXPECT_EQ(out, c.result >= 1 ? c.bytes : QByteArray("untouched"));

        QBuffer stream;
        stream.open(QIODevice::ReadWrite);
        stream.write("XY");  // written at the current position, after what is there
        // The stream reader writes at the current position, after XY, and adds nothing when the
        // result is below 1.
        EXPECT_EQ(UnZipFileToStream(c.archive, c.member, stream), c.result);
        EXPECT_EQ(stream.data(), "XY" + (c.result >= 1 ? c.bytes : QByteArray()));
    }
}

TEST_F(ZipRead, DamagedMemberIsReadableBeforeTheDamage)
{
    QByteArray out;
    // A member before the damaged one reads normally, so damage in one member does not fail the
    // whole archive.
    EXPECT_EQ(UnZipFileToBuffer(badCrc, "ok.txt", out), 1);
    EXPECT_EQ(out, "fine");
}

TEST_F(ZipRead, StreamThatRefusesTheBytesIsAFailure)
{
    testsupport::FaultyDevice device({}, 2);
    device.open(QIODevice::WriteOnly);
    // The device refuses the writes; the result is at most zero, and its negation is code 50, Disk
    // full.
    const int result = UnZipFileToStream(good, "big.txt", device);
    EXPECT_LE(result, 0);
    EXPECT_EQ(UnZipErrorText(-result), "Disk full");
}

TEST_F(ZipRead, StringListSplitsAtCrLfCrOrLfAndDecodesCp1251)
{
    const QStringList russian{"first", QStringLiteral("вторая")};
    struct Case {
        const char* member;
        QStringList lines;
    };
    // A final line end adds no empty line, but inner and doubled ones do: a\r\n\r\nb\n\n gives a,
    // an empty line, b and an empty line.
    const Case cases[] = {
        {"crlf.txt", russian},
        {"lf.txt", russian},
        {"cr.txt", russian},
        {"no_end.txt", {"a", "b"}},
        {"blank_lines.txt", {"a", "", "b", ""}},
        {"empty.txt", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.member);
        // The list starts with an entry, so the test shows that a successful read replaces the
        // list instead of appending to it.
        QStringList lines{"old"};
        EXPECT_EQ(UnZipFileToStringList(good, c.member, lines), 1);
        EXPECT_EQ(lines, c.lines);
    }
    QStringList kept{"old"};
    // A missing member, a missing archive or a failed checksum each return zero or less and leave
    // the list untouched.
    EXPECT_LE(UnZipFileToStringList(good, "nothing.txt", kept), 0);
    EXPECT_LE(UnZipFileToStringList(missing, "crlf.txt", kept), 0);
    EXPECT_LE(UnZipFileToStringList(badCrc, "data.bin", kept), 0);
    EXPECT_EQ(kept, QStringList{"old"});
}

TEST_F(ZipRead, ValidateChecksTheArchiveAndEveryMembersChecksum)
{
    struct Case {
        const char* name;
        QString archive;
        int code;
    };
    // Validation reads every member, so both damaged archives give 2, while a folder path counts
    // as a missing archive and gives 9.
    const Case cases[] = {
        {"python archive", good, 0},       {"zip tool archive", tool, 0}, {"missing", missing, 9},
        {"not a zip", garbage, 3},         {"empty file", empty, 3},      {"cut in half", truncatedHalf, 3},
        {"end cut off", truncatedTail, 3}, {"checksum fails", badCrc, 2}, {"deflate damaged", badDeflate, 2},
        {"a folder", dir->path(), 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(UnZipValidate(c.archive), c.code);
    }
}

TEST(UnZipErrorText, EveryCodeOfTheTable)
{
    // Codes 4, 6 and 8 share one text, and codes not in the table, such as 12, 49, 83 and -1, give
    // Unknown error.
    const std::pair<int, const char*> cases[] = {
        {0, "Operation completed successfully"},
        {1, "Warnings occurred on one or more files"},
        {2, "Errors occurred on one or more files"},
        {3, "Sever error in archive"},
        {4, "Insufficient memory"},
        {6, "Insufficient memory"},
        {8, "Insufficient memory"},
        {9, "Archive not found"},
        {10, "Bad or illegal parameters specified"},
        {11, "No files found"},
        {12, "Unknown error"},
        {49, "Unknown error"},
        {50, "Disk full"},
        {51, "Unexpected end of file"},
        {80, "Canceled by user"},
        {81, "No files found: All unsupported"},
        {82, "No files found: Bad password"},
        {83, "Unknown error"},
        {-1, "Unknown error"},
    };
    for (const auto& [code, text] : cases) EXPECT_EQ(UnZipErrorText(code), QString::fromLatin1(text)) << code;
}
