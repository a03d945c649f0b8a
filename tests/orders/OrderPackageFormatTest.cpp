/*
 * Compares the order package's byte encoders with hand-written hex: the 64-byte header and item
 * records, the info record and the version parser that fills it, and the naming of a saved
 * archive. Records are compared as spaced hex text, so a mismatch shows which bytes differ.
 */
#include "orders/OrderPackageFormat.h"

#include "common/Cp1251.h"
#include "common/DelphiDate.h"

#include <gtest/gtest.h>

namespace {

// Spaces are dropped so byte groups can be written apart; fromHex turns each digit pair into one
// byte.
QByteArray hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

TEST(OrderPackageFormat, HeaderMatchesHandWrittenBytes)
{
    TOrderFileHeader h;
    h.OrderID = 42;
    h.Summar = 37.5;
    h.PackDate = DateToDelphi(QDate(2010, 12, 5));
    h.Description = QStringLiteral("abc");
    h.IsFullPrice = 1;
    ASSERT_DOUBLE_EQ(h.PackDate, 40517.0);

    // The description is a length byte at 24 and a 31-byte text field: three letters plus 27 and
    // one zero bytes fill it, leaving bytes 56 to 64.
    const QByteArray expected = hex("00000000 2A000000 0000000000C04240 00000000A0C8E340 03616263") +
                                QByteArray(27, '\0') + QByteArray(1, '\0') + hex("01000000 00000000");
    ASSERT_EQ(expected.size(), 64);
    EXPECT_EQ(OrderHeaderBytes(h).toHex(' '), expected.toHex(' '));
}

TEST(OrderPackageFormat, ItemMatchesHandWrittenBytes)
{
    TOrderFileItem item;
    item.DrugID = 5;
    item.OutFormID = 7;
    item.MakerID = 9;
    item.OutDateMin = 0;
    item.IsLimitLife = 0;
    item.DrugCount = 3;
    item.DrugOCostR = 12.5;

    // As spelled here: eight zero bytes, ids at 8, 12 and 16, four zero bytes, expiry double at
    // 24, short-life flag at 32, count at 36, price double at 40, sixteen zero bytes to 64.
    const QByteArray expected = QByteArray(8, '\0') + hex("05000000 07000000 09000000") +
                                QByteArray(4, '\0') + QByteArray(8, '\0') +
                                hex("0000 0000 03000000 0000000000002940") + QByteArray(16, '\0');
    ASSERT_EQ(expected.size(), 64);
    EXPECT_EQ(OrderItemBytes(item).toHex(' '), expected.toHex(' '));
}

TEST(OrderPackageFormat, ItemWithExpiryAndShortLife)
{
    TOrderFileItem item;
    item.OutDateMin = DateToDelphi(QDate(2011, 3, 15));  // 40617
    item.IsLimitLife = 1;
    // A negative count is written as a signed four-byte value, so -1 shows as all ff.
    item.DrugCount = -1;
    const QByteArray bytes = OrderItemBytes(item);
    EXPECT_EQ(bytes.mid(24, 8).toHex(), hex("0000000020D5E340").toHex());
    EXPECT_EQ(bytes.mid(32, 4).toHex(), QByteArray("01000000"));
    EXPECT_EQ(bytes.mid(36, 4).toHex(), QByteArray("ffffffff"));
}

TEST(OrderPackageFormat, CommentLengthsAndCyrillic)
{
    struct Case {
        const char* name;
        QString text;
        int length;
        QByteArray bytes;
    };
    const QString thirty = QStringLiteral("Заказ на неделю, срочно ЁёЯя1");  // 29 characters
    // A longer text is cut to thirty characters, and each Cyrillic letter takes one byte after
    // conversion.
    const Case cases[] = {
        {"empty", QString(), 0, QByteArray()},
        {"thirty", thirty + QStringLiteral("!"), 30, ToCp1251(thirty + QStringLiteral("!"))},
        {"longerIsCut", thirty + QStringLiteral("!XYZ"), 30, ToCp1251(thirty + QStringLiteral("!"))},
        {"cyrillicOneBytePerLetter", QStringLiteral("ёЁ"), 2, QByteArray("\xB8\xA8")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TOrderFileHeader h;
        h.Description = c.text;
        const QByteArray bytes = OrderHeaderBytes(h);
        ASSERT_EQ(bytes.size(), 64);
        EXPECT_EQ(static_cast<unsigned char>(bytes[24]), c.length);
        EXPECT_EQ(bytes.mid(25, c.length), c.bytes);
        // The rest of the 31-byte field stays zero: 31 bytes for an empty text, one for thirty
        // characters.
        EXPECT_EQ(bytes.mid(25 + c.length, 31 - c.length), QByteArray(31 - c.length, '\0'));
    }
}

TEST(OrderPackageFormat, InfoRecordAndVersionText)
{
    struct Case {
        const char* name;
        const char* version;
        int a, b, d;
    };
    // Missing parts and unreadable text give zeros: "2.4.1" gives build 0, "x.y" all zeros.
    const Case cases[] = {
        {"full", "2.4.1.117", 2, 4, 117}, {"threeParts", "2.4.1", 2, 4, 0}, {"onePart", "7", 7, 0, 0},
        {"garbage", "x.y", 0, 0, 0},      {"empty", "", 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TPackageInfo info;
        ParseProgramVersion(QString::fromLatin1(c.version), info);
        EXPECT_EQ(info.VersionMajor, c.a);
        EXPECT_EQ(info.VersionMinor, c.b);
        EXPECT_EQ(info.VersionBuild, c.d);
    }

    TPackageInfo info;
    ParseProgramVersion(QStringLiteral("2.4.1.117"), info);
    info.PriceListDate = 40517.5;
    EXPECT_EQ(PackageInfoBytes(info).toHex(' '),
              hex("02000000 04000000 75000000 00000000B0C8E340").toHex(' '));
}

TEST(OrderPackageFormat, SaveNameGetsZipUnlessItEndsInLowerCaseZip)
{
    // Only a lower-case ".zip" suffix is kept; ".ZIP" and a bare "zip" get ".zip" added.
    EXPECT_EQ(OrderArchivePathForSave(QStringLiteral("/tmp/order")), QStringLiteral("/tmp/order.zip"));
    EXPECT_EQ(OrderArchivePathForSave(QStringLiteral("/tmp/order.zip")), QStringLiteral("/tmp/order.zip"));
    EXPECT_EQ(OrderArchivePathForSave(QStringLiteral("/tmp/order.ZIP")),
              QStringLiteral("/tmp/order.ZIP.zip"));
    EXPECT_EQ(OrderArchivePathForSave(QStringLiteral("zip")), QStringLiteral("zip.zip"));
}

}  // namespace
