/*
 * Tests for decoding and encoding access codes. handMadeCode builds a code from a user id and
 * eight password bytes using the rule g = value + 157 + key. The tests check that DecodeAccessCode
 * recovers both parts, and how it handles short, malformed or out-of-range input. They also check
 * that EncodeAccessCode produces codes that DecodeAccessCode turns back into the same id and
 * password.
 */
#include "common/AccessCode.h"
#include "common/OrvikError.h"

#include <gtest/gtest.h>
#include <QList>
#include <QStringList>

namespace {

// Groups for a user id and password built by hand from the decoding rule:
// g = value + 157 + key.
QString handMadeCode(int first, int second, const QList<int>& passwordBytes)
{
    // The result has ten groups of three digits joined by nine dashes, 39 characters in all; the
    // password groups are zero-padded to width 3.
    QStringList groups;
    // For first = 7 and second = 42 this gives 7 + 217 = 224 and 42 + 187 = 229, which is the
    // "224-229" prefix checked below.
    groups << QString::number(first + 157 + 60) << QString::number(second + 157 + 30);
    // One key per password position; a byte is only recovered if the decoder subtracts the same
    // key at the same position.
    const int keys[] = {122, 5, 178, 212, 9, 31, 110, 40};
    for (int i = 0; i < 8; ++i)
        groups << QStringLiteral("%1").arg(passwordBytes[i] + 157 + keys[i], 3, 10, QLatin1Char('0'));
    // Dashes go between the groups, so the fixed group positions are what the failure cases cut or
    // overwrite.
    return groups.join(QLatin1Char('-'));
}

// Exactly eight bytes, one for each password group; the loop above indexes passwordBytes[0..7]
// without checking the size.
const QList<int> kSecret = {'s', 'e', 'c', 'r', 'e', 't', '4', '2'};

}  // namespace

TEST(AccessCode, DecodesUserIdAndPassword)
{
    const QString code = handMadeCode(7, 42, kSecret);
    // 10 groups × 3 digits + 9 dashes = 39.
    ASSERT_EQ(code.size(), 39);
    EXPECT_EQ(code.left(7), QStringLiteral("224-229"));
    const TDecodedAccessCode d = DecodeAccessCode(code);
    // The expected "0742" shows each half of the id taking two characters: 7 becomes "07",
    // followed by "42".
    EXPECT_EQ(d.UserID, QStringLiteral("0742"));
    EXPECT_EQ(d.Password, QStringLiteral("secret42"));
}

// Only codes under 36 characters raise an error. The other malformed codes decode to the
// placeholders "xxx" and "xxxxxxxx" instead of failing.
TEST(AccessCode, FailureModes)
{
    const QString good = handMadeCode(7, 42, kSecret);
    struct Case {
        const char* name;
        QString code;
        // A null userId marks a case that must raise; password is then unused.
        const char* userId;  // nullptr: an error is raised
        const char* password;
    } cases[] = {
        {"35 characters", good.left(35), nullptr, nullptr},
        {"empty", QString(), nullptr, nullptr},
        {"36 characters: the last group is missing", good.left(36), "xxx", "xxxxxxxx"},
        {"37 characters: the last group is cut to one digit", good.left(37), "xxx", "xxxxxxxx"},
        {"38 characters: the last group is cut to two digits", good.left(38), "xxx", "xxxxxxxx"},
        {"an unfilled place of the mask", QString(good).replace(9, 1, QLatin1Char('_')), "xxx", "xxxxxxxx"},
        {"letters in a group", QString(good).replace(0, 3, QStringLiteral("abc")), "xxx", "xxxxxxxx"},
        {"user id of five characters", QString(good).replace(0, 3, QStringLiteral("999")), "xxx", "xxxxxxxx"},
        {"negative user id", handMadeCode(0, -5, kSecret), "00-5", "secret42"},
        {"password byte below the key wraps around",
         handMadeCode(7, 42, {'a', 'b', 'c', 'd', 'e', 'f', 'g', -1}), "0742", "abcdefg\u044F"},
    };
    for (const Case& c : cases) {
        // Raising cases must throw OrvikError with the fixed message; returning normally is
        // reported as a failure by name.
        if (!c.userId) {
            try {
                DecodeAccessCode(c.code);
                ADD_FAILURE() << c.name << ": no error";
            } catch (const OrvikError& e) {
                EXPECT_EQ(e.message(), QStringLiteral("После обновления, необходимо обновить код клиента"))
                    << c.name;
            }
            continue;
        }
        // Non-raising cases compare both fields. In the "999" case, 999 − 217 = 782, which makes a
        // five-character id "78242", so the placeholders are expected. In the "-1" case, −1 + 197
        // = 196 is decoded back to −1 and wraps to byte 255, which is expected as U+044F.
        const TDecodedAccessCode d = DecodeAccessCode(c.code);
        EXPECT_EQ(d.UserID, QString::fromUtf8(c.userId)) << c.name;
        EXPECT_EQ(d.Password, QString::fromUtf8(c.password)) << c.name;
    }
}

TEST(AccessCode, EncodeIsTheInverse)
{
    // The ids cover both ends of the accepted range, 0 and 9999, plus two in between; each is
    // expected back zero-padded to four digits.
    for (int id : {0, 7, 742, 9999}) {
        // The password mixes bytes above 0x7F with ASCII, so the round trip goes through the code
        // page conversion, not just ASCII.
        const QByteArray password("\xC0\xE1pass\xFF!", 8);
        const QString code = EncodeAccessCode(id, password);
        EXPECT_EQ(code.size(), 39);
        const TDecodedAccessCode d = DecodeAccessCode(code);
        EXPECT_EQ(d.UserID, QStringLiteral("%1").arg(id, 4, 10, QLatin1Char('0')));
        EXPECT_EQ(d.Password, QStringLiteral("Абpassя!"));
    }
    // 10000 needs five digits and is refused; a password that is not eight bytes long is refused
    // as well.
    EXPECT_THROW(EncodeAccessCode(10000, "12345678"), OrvikError);
    EXPECT_THROW(EncodeAccessCode(1, "short"), OrvikError);
}
