#pragma once

#include <QDate>
#include <QLocale>
#include <QString>

// The program writes Russian formats whatever the machine's locale is (a plain shell has the C
// locale): the decimal comma, a no-break space between thousands, dates as dd.mm.yyyy. The files
// it writes are read by Russian spreadsheets and Russian programs, and the clerk reads the window.

// Russian (Russia).
const QLocale& ProgramLocale();
// Makes ProgramLocale the default of the process, so that every QLocale() of the window and of
// `orvik` writes Russian formats. Called once at start, before any text is formatted.
void UseProgramLocale();

// A date as the program writes it into files: "dd.MM.yyyy"; empty for an invalid date.
QString DateText(const QDate& date);
// A currency value with two decimals in the program's formats: the decimal comma and, with
// `grouped`, a no-break space between groups of three digits ("1 083,82"). Rounded as MoneyText.
QString RussianMoneyText(double value, bool grouped);
