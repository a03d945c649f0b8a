/*
 * Tests the Windows-1251 conversions ToCp1251 and FromCp1251, both the QByteArray and the
 * pointer-plus-length forms. They cover every Cyrillic letter, the extra letters and punctuation
 * of the code page, and a round trip through all 256 byte values. They also check that characters
 * outside the code page become one '?' each, and that decoding agrees with the system codec on
 * every assigned byte.
 */
#include "common/Cp1251.h"

#include <QStringDecoder>

#include <gtest/gtest.h>

namespace {

// Bytes first..last, both ends included; bytesFrom(0xC0, 0xDF) gives 32 bytes.
QByteArray bytesFrom(int first, int last)
{
    QByteArray out;
    for (int b = first; b <= last; ++b) out.append(char(b));
    return out;
}

}  // namespace

// Each case is checked in both directions and through both decode overloads, so a table entry that
// is wrong in only one direction still fails.
TEST(Cp1251, EveryRussianLetterIncludingYoAndTheNumeroSign)
{
    struct Case {
        const char* name;
        QString text;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"upper А..Я", QStringLiteral("АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ"), bytesFrom(0xC0, 0xDF)},
        {"lower а..я", QStringLiteral("абвгдежзийклмнопрстуфхцчшщъыьэюя"), bytesFrom(0xE0, 0xFF)},
        {"Ё and ё", QStringLiteral("Ёё"), QByteArray("\xA8\xB8")},
        {"numero sign", QStringLiteral("№"), QByteArray("\xB9")},
        {"Ukrainian and Belarusian letters", QStringLiteral("ЄєІіЇїҐґЎў"),
         QByteArray("\xAA\xBA\xB2\xB3\xAF\xBF\xA5\xB4\xA1\xA2")},
        {"punctuation of the code page", QStringLiteral("«»–—…€") + QChar(0x00A0),
         QByteArray("\xAB\xBB\x96\x97\x85\x88\xA0")},
        {"mixed line", QStringLiteral("Заказ № 12 от 05.12.2010г. Ёлка"),
         QByteArray("\xC7\xE0\xEA\xE0\xE7 \xB9 12 \xEE\xF2 05.12.2010\xE3. \xA8\xEB\xEA\xE0")},
        {"ASCII and control bytes", QStringLiteral("A\tz\r\n~"), QByteArray("A\tz\r\n~")},
        {"empty", QString(), QByteArray()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ToCp1251(c.text), c.bytes);
        EXPECT_EQ(FromCp1251(c.bytes), c.text);
        // The pointer form must give the same text as the QByteArray form, including for the empty
        // case, where size is 0.
        EXPECT_EQ(FromCp1251(c.bytes.constData(), c.bytes.size()), c.text);
    }
}

TEST(Cp1251, EveryByteDecodesAndEncodesBackUnchanged)
{
    const QByteArray all = bytesFrom(0, 255);
    // Every byte must decode to exactly one character; otherwise the size check and the re-encode
    // below would fail.
    const QString text = FromCp1251(all);
    ASSERT_EQ(text.size(), 256);
    EXPECT_EQ(ToCp1251(text), all);
    // Unassigned byte 0x98 is kept as U+0098, which is what lets the full 0..255 round trip hold.
    EXPECT_EQ(text.at(0x98), QChar(0x0098));  // the one byte the code page leaves unassigned
}

// Each character outside the code page becomes a single '?'. A surrogate pair counts as one
// character and gives one '?'. A lone surrogate also gives one '?'.
TEST(Cp1251, CharactersOutsideTheCodePageBecomeOneQuestionMarkEach)
{
    struct Case {
        const char* name;
        QString text;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"Latin accents", QStringLiteral("café ß"), QByteArray("caf? ?")},
        {"CJK", QStringLiteral("中文"), QByteArray("??")},
        {"beyond the BMP is one character", QStringLiteral("a😀b"), QByteArray("a?b")},
        {"lone surrogate", QString(QChar(0xD800)) + "x", QByteArray("?x")},
        {"Greek", QStringLiteral("Ωμ"), QByteArray("??")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ToCp1251(c.text), c.bytes);
    }
}

TEST(Cp1251, AgreesWithTheSystemCodecOnEveryAssignedByte)
{
    // The system codec must exist for this comparison to mean anything, hence ASSERT rather than
    // EXPECT.
    QStringDecoder system("windows-1251");
    ASSERT_TRUE(system.isValid());
    for (int b = 0; b < 256; ++b) {
        if (b == 0x98) continue;  // unassigned: codecs differ, ours keeps the byte
        const QByteArray one(1, char(b));
        // The byte value is streamed on failure to show which of the 255 compared bytes disagreed.
        EXPECT_EQ(FromCp1251(one), QString(system(one))) << b;
    }
}
