// The server side of an order upload: the multipart body and the package members.

#include "OrderPackage.h"
#include "UploadCheck.h"

#include <gtest/gtest.h>

using namespace distributor;
using testdist::kBoundaryHeader;

// The expected literal pins uploadBody's exact output, boundary and CRLFs included. parseMultipart
// then yields three parts, the third carrying the file name and its base64 transfer encoding.
// extractUpload decodes that part back to the original bytes.
TEST(UploadParse, ClientBodyGivesUserFileNameAndDecodedFile)
{
    // The three bytes abc travel as YWJj in the one Base64 line.
    const QByteArray body =
        "-----------------------------7d71613a100b2e\r\n"
        "Content-Disposition: form-data; name=\"username\"\r\n"
        "\r\n"
        "0042\r\n"
        "-----------------------------7d71613a100b2e\r\n"
        "Content-Disposition: form-data; name=\"filename\"\r\n"
        "\r\n"
        "ord.zip\r\n"
        "-----------------------------7d71613a100b2e\r\n"
        "Content-Disposition: form-data; name=\"image\"; filename=\"ord.zip\"\r\n"
        "Content-Type: application/octet-stream\r\n"
        "Content-Transfer-Encoding: base64\r\n"
        "\r\n"
        "YWJj\r\n"
        "-----------------------------7d71613a100b2e--\r\n";
    ASSERT_EQ(body, testdist::uploadBody(QStringLiteral("0042"), QStringLiteral("ord.zip"), "abc"));

    std::vector<MultipartPart> parts;
    QString error;
    ASSERT_TRUE(parseMultipart(kBoundaryHeader, body, parts, error)) << error.toStdString();
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(parts[2].fileName, QStringLiteral("ord.zip"));
    EXPECT_EQ(parts[2].transferEncoding, QStringLiteral("base64"));

    UploadedOrder order;
    ASSERT_TRUE(extractUpload(parts, order, error)) << error.toStdString();
    EXPECT_EQ(order.userName, QStringLiteral("0042"));
    EXPECT_EQ(order.fileName, QStringLiteral("ord.zip"));
    EXPECT_EQ(order.archive, QByteArray("abc"));
}

// An empty file is not a parse error: the archive comes back empty, and judging its contents is
// left to checkOrderPackage.
TEST(UploadParse, EmptyFileGivesEmptyArchive)
{
    std::vector<MultipartPart> parts;
    UploadedOrder order;
    QString error;
    ASSERT_TRUE(parseMultipart(kBoundaryHeader, testdist::uploadBody("7", "ord.zip", {}), parts, error));
    ASSERT_TRUE(extractUpload(parts, order, error));
    EXPECT_TRUE(order.archive.isEmpty());
}

// Each case must fail with a non-empty error: a non-multipart type, a boundary absent from the
// body, a body cut before its closing delimiter, a part whose headers never end in a blank line,
// and an empty body.
TEST(UploadParse, MalformedBodiesAreRefused)
{
    const QByteArray good = testdist::uploadBody("0042", "ord.zip", "abc");
    struct Case {
        const char* name;
        QByteArray contentType;
        QByteArray body;
    } cases[] = {
        {"not multipart", "application/octet-stream", good},
        {"other boundary", "multipart/form-data; boundary=xyz", good},
        {"no closing delimiter", kBoundaryHeader,
         good.left(good.lastIndexOf("-----------------------------"))},
        {"part without headers end", kBoundaryHeader,
         "-----------------------------7d71613a100b2e\r\nContent-Disposition: form-data; name=\"a\"\r\n"
         "-----------------------------7d71613a100b2e--\r\n"},
        {"empty body", kBoundaryHeader, ""},
    };
    for (const Case& c : cases) {
        std::vector<MultipartPart> parts;
        QString error;
        EXPECT_FALSE(parseMultipart(c.contentType, c.body, parts, error)) << c.name;
        EXPECT_FALSE(error.isEmpty()) << c.name;
    }
}

// Both bodies still parse as multipart, and only extractUpload refuses them: one for a character
// outside Base64, the other for lacking the username field.
TEST(UploadParse, FieldsThatCannotBeUsedAreRefused)
{
    QByteArray badBase64 = testdist::uploadBody("0042", "ord.zip", "abc");
    badBase64.replace("YWJj", "YW*j");
    QByteArray noUser = testdist::uploadBody("0042", "ord.zip", "abc");
    noUser.replace("name=\"username\"", "name=\"user\"");
    for (const QByteArray& body : {badBase64, noUser}) {
        std::vector<MultipartPart> parts;
        UploadedOrder order;
        QString error;
        ASSERT_TRUE(parseMultipart(kBoundaryHeader, body, parts, error));
        EXPECT_FALSE(extractUpload(parts, order, error));
    }
}

// orderPackage takes the header, items and info member sizes, and -1 leaves a member out. A
// package passes only with a header of exactly 64 bytes, items of a non-zero multiple of 64 (64 or
// 192, not 0 or 100), an info of 20 bytes and no other member. A truncated or non-zip archive
// fails, and every refusal must explain itself in error.
TEST(OrderPackageCheck, MembersAndSizes)
{
    struct Case {
        const char* name;
        QByteArray archive;
        bool accepted;
    } cases[] = {
        {"one item", testdist::orderPackage(64, 64, 20), true},
        {"three items", testdist::orderPackage(64, 192, 20), true},
        {"header 63 bytes", testdist::orderPackage(63, 64, 20), false},
        {"header 65 bytes", testdist::orderPackage(65, 64, 20), false},
        {"items not a multiple of 64", testdist::orderPackage(64, 100, 20), false},
        {"no items", testdist::orderPackage(64, 0, 20), false},
        {"info 19 bytes", testdist::orderPackage(64, 64, 19), false},
        {"info missing", testdist::orderPackage(64, 64, -1), false},
        {"header missing", testdist::orderPackage(-1, 64, 20), false},
        {"extra member", testdist::orderPackage(64, 64, 20, {{QStringLiteral("x.txt"), "x"}}), false},
        {"not a zip", QByteArray("abc"), false},
        {"truncated zip", testdist::orderPackage(64, 64, 20).chopped(30), false},
    };
    for (const Case& c : cases) {
        QString error;
        EXPECT_EQ(checkOrderPackage(c.archive, error), c.accepted) << c.name << ": " << error.toStdString();
        if (!c.accepted) {
            EXPECT_FALSE(error.isEmpty()) << c.name;
        }
    }
}
