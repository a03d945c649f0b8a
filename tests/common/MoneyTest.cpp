#include "common/Money.h"

#include <gtest/gtest.h>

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

TEST(Money, CentsAreFloorOfHundredthsPlusHalf)
{
    check(RoundCents, {
                          {"12.346 goes up", 12.346, 12.35},
                          {"12.344 goes down", 12.344, 12.34},
                          {"exact binary half goes up", 0.125, 0.13},
                          {"another exact half", 2.375, 2.38},
                          {"whole", 80.0, 80.0},
                          {"decimal half stored below it", 1.005, 1.0},
                          {"zero", 0.0, 0.0},
                      });
}

TEST(Money, TwoDecimalsHalvesAwayFromZero)
{
    check(RoundHalfAwayFromZero2, {
                                      {"exact half up", 0.125, 0.13},
                                      {"negative exact half down", -0.125, -0.13},
                                      {"below half", 10.544, 10.54},
                                      {"above half", 10.546, 10.55},
                                      {"negative below half", -10.544, -10.54},
                                      {"price less 10%", 123.45 - 123.45 * 10 / 100, 111.11},
                                      {"zero", 0.0, 0.0},
                                  });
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
