#pragma once

#include <QDate>
#include <QDateTime>

// Date-time values as the database's client side, the files and the settings keep them:
// a day count from 30 December 1899 with the time of day as the fraction (wall-clock time,
// no time zone). For values below zero the integer part is the day and the fraction,
// taken without its sign, is the time of day: -1.25 is 29 December 1899, 06:00.
// The time of day is rounded to whole milliseconds.

// An invalid date-time or date gives 0.
double DateTimeToDelphi(const QDateTime& dateTime);
double DateToDelphi(const QDate& date);
// NaN, infinities and values outside the QDate range give an invalid result.
QDateTime DelphiToDateTime(double value);
// The date part alone (the integer part of the value).
QDate DelphiToDate(double value);

// The settings keep a time stamp as a day number (1 January of year 1 is day 1) and the
// milliseconds since midnight.
struct TTimeStamp {
    int Date;
    int Time;
};

inline constexpr int kDelphiDateDelta = 693594;  // day number of 30 December 1899
inline constexpr int kMSecsPerDay = 86400000;

TTimeStamp DateTimeToTimeStamp(double delphi);
// (date - 693594) + timeMs / 86400000; for a day before 30 December 1899 the time is
// subtracted, so that the result decodes to the same day and time again.
double TimeStampToDateTime(int date, int timeMs);
