#pragma once

// The program's rounding rules for money and percentages. Each works in extended precision
// on the binary value it is given, as the stored figures were computed.

// Four decimals, a half goes to the even neighbour (a currency value).
double RoundCurrency4(double value);

// floor(value / 0.01 + 0.5) * 0.01: two decimals, halves up (prices, never negative).
double RoundCents(double value);

// Two decimals, a half goes away from zero.
double RoundHalfAwayFromZero2(double value);

// Margin percentage to two decimals: trunc(value * 100 + 0.5) / 100 for values of 0 and
// above; a negative value is rounded as its mirror image (halves away from zero).
double RoundMarginPercent(double value);
