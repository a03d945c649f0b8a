#include "common/Money.h"

#include <gtest/gtest.h>
#include <cmath>

namespace {

struct Case {
    const char* name;
    double input;
    double expected;
};

void check(double (*round)(double), std::initializer_list<Case> cases)
{
    for (const Case& c : cases) EXPECT_EQ(round(c.input), c.expected) << c.name << ": " << c.input;
}

}  // namespace

// Halves that are exact in binary show the rule; the others show that the binary value
// decides (1.00005 is a little above its decimal writing, 2.00005 a little below).
TEST(Money, Currency4RoundsHalvesToTheEvenNeighbour)
{
    check(RoundCurrency4,
          {
              {"half, even below", 0.03125, 0.0312},
              {"half, even above", 0.09375, 0.0938},
              {"half, even below again", 0.15625, 0.1562},
              {"half, even above again", 0.21875, 0.2188},
              {"negative half", -0.03125, -0.0312},
              {"below half", 1.23454, 1.2345},
              {"above half", 1.23456, 1.2346},
              {"discount 3.5% of 123.45: 119.12924999.. in binary", 123.45 - 123.45 * 3.5 / 100, 119.1292},
              {"binary value above the decimal half", 1.00005, 1.0001},
              {"binary value below the decimal half", 2.00005, 2.0},
              {"already four decimals", 12.3456, 12.3456},
              {"zero", 0.0, 0.0},
          });
}

// Money is rounded in decimal: the value the double stands for is taken to the currency's four
// decimals first, so a decimal half held a little below it in binary still goes up.
TEST(Money, KopecksFromTheFourDecimalValueHalvesAwayFromZero)
{
    struct MoneyCase {
        const char* name;
        double input;
        qint64 kopecks;
        const char* text;  // MoneyText with "," and a blank between groups
    };
    const MoneyCase cases[] = {
        {"12.346 goes up", 12.346, 1235, "12,35"},
        {"12.344 goes down", 12.344, 1234, "12,34"},
        {"exact binary half", 0.125, 13, "0,13"},
        {"15.50 less 5%: 14.72499.. in binary", 15.5 - 15.5 * 5 / 100, 1473, "14,73"},
        {"363.50 less 5%", 363.5 - 363.5 * 5 / 100, 34533, "345,33"},
        {"1.50 less 33%: 1.00499.. in binary", 1.5 - 1.5 * 33 / 100, 101, "1,01"},
        {"1.005 as written", 1.005, 101, "1,01"},
        {"2.675 stored as FLOAT (2.67499995..)", double(2.675f), 268, "2,68"},
        {"a hair below the half", 2.67494, 267, "2,67"},
        {"price less 10%", 123.45 - 123.45 * 10 / 100, 11111, "111,11"},
        {"negative half away from zero", -0.125, -13, "-0,13"},
        {"negative decimal half", -2.675, -268, "-2,68"},
        {"a negative amount below a kopeck", -0.004, 0, "0,00"},
        {"whole", 80.0, 8000, "80,00"},
        {"groups of three", 1234567.891, 123456789, "1 234 567,89"},
        {"exactly a thousand", 1000.0, 100000, "1 000,00"},
        {"zero", 0.0, 0, "0,00"},
        {"not a number", std::nan(""), 0, "0,00"},
        {"beyond the currency's range", 1e300, 0, "0,00"},
    };
    for (const MoneyCase& c : cases) {
        EXPECT_EQ(MoneyKopecks(c.input), c.kopecks) << c.name;
        EXPECT_EQ(RoundMoney(c.input), double(c.kopecks) / 100) << c.name;
        EXPECT_EQ(MoneyText(c.input, QStringLiteral(","), QStringLiteral(" ")), QString::fromUtf8(c.text))
            << c.name;
    }
    // No group separator: the digits run on; the decimal point is the caller's.
    EXPECT_EQ(MoneyText(1234567.891, QStringLiteral(".")), QStringLiteral("1234567.89"));
    EXPECT_EQ(MoneyText(1083.82, QLocale::c(), true), QStringLiteral("1,083.82"));
    EXPECT_EQ(MoneyText(1083.82, QLocale(QLocale::Russian, QLocale::Russia), true),
              QStringLiteral("1\u00A0083,82"));
}

TEST(Money, MarginPercentAddsHalfAndCutsOff)
{
    check(RoundMarginPercent, {
                                  {"margin 25%", (100.0 - 80.0) / 80.0 * 100, 25.0},
                                  {"third", 100.0 / 3, 33.33},
                                  {"two thirds", 200.0 / 3, 66.67},
                                  {"exact half up", 12.125, 12.13},
                                  {"just below half", 12.12499, 12.12},
                                  {"negative is the mirror image", -200.0 / 3, -66.67},
                                  {"negative exact half away from zero", -12.125, -12.13},
                                  {"negative below half", -12.1249, -12.12},
                                  {"zero", 0.0, 0.0},
                              });
}
