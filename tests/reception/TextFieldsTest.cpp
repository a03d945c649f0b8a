/*
 * Table-driven tests of the text helpers behind the reception lists. They cover quoted splitting
 * of drug lines, splitting at the first semicolon, integer parsing with and without trimming,
 * currency written with a decimal comma, and splitting text into lines.
 */
#include "reception/TextFields.h"

#include <gtest/gtest.h>

namespace {

struct DrugLineCase {
    const char* name;
    QString line;
    // std::nullopt means the line is malformed, while an empty list means a line with no fields.
    std::optional<QStringList> fields;
};

class DrugLineSplit : public ::testing::TestWithParam<DrugLineCase> {};

TEST_P(DrugLineSplit, GivesFields)
{
    const auto& c = GetParam();
    const auto got = SplitDrugLine(c.line);
    // Stops here on a mismatch, so a missing result is never dereferenced.
    ASSERT_EQ(got.has_value(), c.fields.has_value()) << qPrintable(c.line);
    if (got) {
        // On failure, prints the fields joined with '|' so that field boundaries and blanks show.
        EXPECT_EQ(*got, *c.fields) << qPrintable(got->join(QLatin1Char('|')));
    }
}

// Each case's name becomes its test name, so names must be unique and usable as identifiers.
INSTANTIATE_TEST_SUITE_P(
    Cases, DrugLineSplit,
    ::testing::Values(
        DrugLineCase{"Plain", QStringLiteral("12;0;Аспирин"), QStringList{"12", "0", "Аспирин"}},
        DrugLineCase{"BlanksAreOrdinary", QStringLiteral(" 12 ;1; Анальгин  форте "),
                     QStringList{" 12 ", "1", " Анальгин  форте "}},
        DrugLineCase{"UnquotedSemicolonMakesFourFields", QStringLiteral("12;0;Tabl.; 10 pcs"),
                     QStringList{"12", "0", "Tabl.", " 10 pcs"}},
        DrugLineCase{"QuotedSemicolonBelongsToField", QStringLiteral("12;0;\"Tabl.; 10 pcs\""),
                     QStringList{"12", "0", "Tabl.; 10 pcs"}},
        DrugLineCase{"DoubledQuoteIsOneQuote", QStringLiteral("7;1;\"Настойка \"\"Ромашка\"\"\""),
                     QStringList{"7", "1", "Настойка \"Ромашка\""}},
        DrugLineCase{"TrailingSemicolonAddsEmptyField", QStringLiteral("12;0;Title;"),
                     QStringList{"12", "0", "Title", ""}},
        DrugLineCase{"QuotedThenTrailingSemicolon", QStringLiteral("12;0;\"T\";"),
                     QStringList{"12", "0", "T", ""}},
        DrugLineCase{"EmptyMiddleField", QStringLiteral("12;;x"), QStringList{"12", "", "x"}},
        DrugLineCase{"QuoteInsideUnquotedFieldIsText", QStringLiteral("12;0;a\"b"),
                     QStringList{"12", "0", "a\"b"}},
        DrugLineCase{"EmptyQuotedField", QStringLiteral("12;0;\"\""), QStringList{"12", "0", ""}},
        DrugLineCase{"EmptyLineHasNoFields", QString(), QStringList{}},
        DrugLineCase{"LoneSemicolon", QStringLiteral(";"), QStringList{"", ""}},
        DrugLineCase{"UnclosedQuoteIsMalformed", QStringLiteral("12;0;\"abc"), std::nullopt},
        DrugLineCase{"TextAfterClosingQuoteIsMalformed", QStringLiteral("12;0;\"abc\"def"), std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FirstSemicolonSplit, KeepsEverythingAfterTheFirstSemicolon)
{
    QString head, tail;
    // Only the first semicolon splits, and everything after it (further semicolons, quotes) stays
    // in the tail unchanged.
    ASSERT_TRUE(SplitAtFirstSemicolon(QStringLiteral("7;Tabl.; 10 pcs \"x\""), head, tail));
    EXPECT_EQ(head, "7");
    EXPECT_EQ(tail, "Tabl.; 10 pcs \"x\"");
    ASSERT_TRUE(SplitAtFirstSemicolon(QStringLiteral("7;"), head, tail));
    EXPECT_EQ(head, "7");
    EXPECT_EQ(tail, "");
    // Input with no semicolon, and empty input, return false.
    EXPECT_FALSE(SplitAtFirstSemicolon(QStringLiteral("7 Tabl."), head, tail));
    EXPECT_FALSE(SplitAtFirstSemicolon(QString(), head, tail));
}

TEST(IntegerParsing, LeadingBlanksOnlyForListIdentifiers)
{
    // ParseInteger accepts leading blanks and a sign, refuses trailing or inner blanks, and covers
    // exactly the 32-bit int range.
    EXPECT_EQ(ParseInteger(QStringLiteral("  42")), 42);
    EXPECT_EQ(ParseInteger(QStringLiteral("-7")), -7);
    EXPECT_EQ(ParseInteger(QStringLiteral("+7")), 7);
    EXPECT_EQ(ParseInteger(QStringLiteral("2147483647")), 2147483647);
    // Written as -2147483647 - 1 because the literal 2147483648 does not fit an int.
    EXPECT_EQ(ParseInteger(QStringLiteral("-2147483648")), -2147483647 - 1);
    for (const char* bad : {"", " ", "42 ", "4 2", "x", "2147483648", "1.0", "-", "0x10", "１"})
        EXPECT_FALSE(ParseInteger(QString::fromUtf8(bad)).has_value()) << bad;
    // ParseTrimmedInteger drops blanks on both sides, but a blank inside the number is still
    // refused.
    EXPECT_EQ(ParseTrimmedInteger(QStringLiteral(" 42 ")), 42);
    EXPECT_FALSE(ParseTrimmedInteger(QStringLiteral(" 4 2 ")).has_value());
}

TEST(CommaCurrency, ParsesCommaDecimalsAndRefusesPoint)
{
    // The result counts ten-thousandths: "7,5" gives 7.5 × 10000 = 75000, and "-3,25" gives
    // -32500.
    EXPECT_EQ(ParseCommaCurrency(QStringLiteral("7,5")), 75000);
    EXPECT_EQ(ParseCommaCurrency(QStringLiteral("0")), 0);
    EXPECT_EQ(ParseCommaCurrency(QStringLiteral("-3,25")), -32500);
    EXPECT_EQ(ParseCommaCurrency(QStringLiteral(" +12,0001 ")), 120001);
    EXPECT_EQ(ParseCommaCurrency(QStringLiteral("7,")), 70000);
    EXPECT_EQ(ParseCommaCurrency(QStringLiteral(",5")), 5000);
    // Beyond four decimals: halves to the even neighbour.
    EXPECT_EQ(ParseCommaCurrency(QStringLiteral("0,00005")), 0);
    // 0,00015 is 1.5 units, which rounds to the even 2. 0,00005 is half a unit, which rounds to
    // the even 0. 0,000051 is above half, so it gives 1.
    EXPECT_EQ(ParseCommaCurrency(QStringLiteral("0,00015")), 2);
    EXPECT_EQ(ParseCommaCurrency(QStringLiteral("0,000051")), 1);
    // A point is refused as a decimal sign, and a value too large for the result type is refused.
    for (const char* bad : {"7.5", "", ",", "1 000,5", "1e2", "abc", "7,5%", "--1", "99999999999999999999"})
        EXPECT_FALSE(ParseCommaCurrency(QString::fromUtf8(bad)).has_value()) << bad;
}

TEST(TextLines, SplitAtCrLfAndCrLfWithoutTrailingEmptyLine)
{
    // A final CR LF adds no empty last line, but a blank line before it does.
    EXPECT_EQ(SplitTextLines("1\r\n7,5\r\n1"), (QStringList{"1", "7,5", "1"}));
    EXPECT_EQ(SplitTextLines("1\r\n7,5\r\n"), (QStringList{"1", "7,5"}));
    EXPECT_EQ(SplitTextLines("1\r\n7,5\r\n\r\n"), (QStringList{"1", "7,5", ""}));
    // A lone CR or a lone LF also ends a line. "\n\r" counts as two breaks, with an empty line
    // between them.
    EXPECT_EQ(SplitTextLines("a\rb\nc"), (QStringList{"a", "b", "c"}));
    EXPECT_EQ(SplitTextLines("a\n\rb"), (QStringList{"a", "", "b"}));
    EXPECT_EQ(SplitTextLines(""), QStringList{});
    // Bytes are decoded from cp1251: these three bytes give the three letters shown.
    EXPECT_EQ(SplitTextLines("\xC0\xDF\xB8"), QStringList{QStringLiteral("АЯё")});
}

}  // namespace
