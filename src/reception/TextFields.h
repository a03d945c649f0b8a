#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

// Splitting and number rules of the text members of the price-list archive and of the client
// configuration file. Pure functions: no database, no files.

// The fields of one drugs.txt line. Fields are separated by ';' only (a blank is an ordinary
// character). A field that begins with '"' runs to its closing quote; a doubled quote inside it
// stands for one quote and a ';' inside it belongs to the field. A ';' at the very end of the
// line adds one more, empty field. An empty line has no fields.
// A quoted field that is never closed, or a closing quote followed by anything but ';' or the
// end of the line, makes the line malformed: std::nullopt.
std::optional<QStringList> SplitDrugLine(const QString& line);

// outforms.txt / makers.txt: the text before the first ';' and everything after it (further
// ';' and quotes kept unchanged). False when the line holds no ';'.
bool SplitAtFirstSemicolon(const QString& line, QString& head, QString& tail);

// A decimal integer the way the reference lists and the configuration file write them: leading
// blanks allowed, an optional sign, at least one digit, nothing after the last digit, within
// the 32-bit range.
std::optional<qint32> ParseInteger(const QString& text);

// A decimal integer that may carry blanks on both sides (the form the database accepts when a
// text is converted to an integer column).
std::optional<qint32> ParseTrimmedInteger(const QString& text);

// A currency value (ten-thousandths in a 64-bit integer) written with ',' as the decimal
// separator: blanks around it allowed, optional sign, digits, optionally ',' and digits.
// A '.', a thousands separator or an exponent is refused. More than four decimals are rounded
// to four, a half to the even neighbour.
std::optional<qint64> ParseCommaCurrency(const QString& text);

// Lines of a cp1251 text file: a line ends at CR, LF or CR LF; a line end at the very end of
// the text does not start another (empty) line.
QStringList SplitTextLines(const QByteArray& cp1251Text);
