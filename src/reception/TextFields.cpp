/*
 * Splits the text lines and fields of the price-list archive and of the configuration file, and
 * parses their integers and comma-decimal currency values. SplitTextLines turns cp1251 bytes into
 * lines. SplitDrugLine and SplitAtFirstSemicolon cut a line into fields. The parsers then read
 * single fields, answering std::nullopt rather than a partial value when a field breaks the rules.
 * Nothing here keeps state between calls.
 */
#include "reception/TextFields.h"

#include "common/Cp1251.h"

#include <limits>

// An empty line skips the loop and yields an empty list. For the line "a""b";c (with a quoted
// first field) the doubled quote gives the fields a"b and c.
std::optional<QStringList> SplitDrugLine(const QString& line)
{
    QStringList fields;
    const qsizetype n = line.size();
    qsizetype p = 0;
    while (p < n) {
        QString field;
        // A quote opens a quoted field only as the field's first character; a quote in the middle
        // of an unquoted field is kept as text.
        if (line.at(p) == QLatin1Char('"')) {
            ++p;
            bool closed = false;
            while (p < n) {
                const QChar c = line.at(p);
                if (c == QLatin1Char('"')) {
                    if (p + 1 < n && line.at(p + 1) == QLatin1Char('"')) {
                        field += QLatin1Char('"');
                        p += 2;
                        continue;
                    }
                    ++p;
                    closed = true;
                    break;
                }
                field += c;
                ++p;
            }
            if (!closed) return std::nullopt;
            if (p < n && line.at(p) != QLatin1Char(';')) return std::nullopt;
        } else {
            const qsizetype start = p;
            while (p < n && line.at(p) != QLatin1Char(';')) ++p;
            field = line.mid(start, p - start);
        }
        fields.append(field);
        // Each ';' is consumed here. The next pass starts a new field, so "a;;b" gives a middle
        // empty field, while a ';' that ends the line needs the explicit empty field appended
        // below.
        if (p < n) {  // at a ';'
            ++p;
            if (p == n) fields.append(QString());
        }
    }
    return fields;
}

bool SplitAtFirstSemicolon(const QString& line, QString& head, QString& tail)
{
    const qsizetype at = line.indexOf(QLatin1Char(';'));
    if (at < 0) return false;
    head = line.left(at);
    tail = line.mid(at + 1);
    return true;
}

namespace {

// Reads an optional sign and then only ASCII digits up to end. Any other character, or a sign with
// no digits after it, gives nullopt.
std::optional<qint32> parseDigits(const QString& text, qsizetype p, qsizetype end)
{
    bool negative = false;
    if (p < end && (text.at(p) == QLatin1Char('+') || text.at(p) == QLatin1Char('-'))) {
        negative = text.at(p) == QLatin1Char('-');
        ++p;
    }
    if (p >= end) return std::nullopt;
    qint64 value = 0;
    for (; p < end; ++p) {
        const QChar c = text.at(p);
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
        value = value * 10 + (c.unicode() - '0');
        // Leaving the loop as soon as the value passes 2^31 keeps a long digit string from
        // overflowing the 64-bit accumulator. The extra 1 lets -2147483648 through to the range
        // check below.
        if (value > qint64(std::numeric_limits<qint32>::max()) + 1) return std::nullopt;
    }
    if (negative) value = -value;
    if (value < std::numeric_limits<qint32>::min() || value > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return qint32(value);
}

bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

}  // namespace

std::optional<qint32> ParseInteger(const QString& text)
{
    qsizetype p = 0;
    while (p < text.size() && isBlank(text.at(p))) ++p;
    return parseDigits(text, p, text.size());
}

std::optional<qint32> ParseTrimmedInteger(const QString& text)
{
    qsizetype p = 0;
    qsizetype end = text.size();
    while (p < end && isBlank(text.at(p))) ++p;
    while (end > p && isBlank(text.at(end - 1))) --end;
    return parseDigits(text, p, end);
}

std::optional<qint64> ParseCommaCurrency(const QString& text)
{
    qsizetype p = 0;
    qsizetype end = text.size();
    while (p < end && isBlank(text.at(p))) ++p;
    while (end > p && isBlank(text.at(end - 1))) --end;
    bool negative = false;
    if (p < end && (text.at(p) == QLatin1Char('+') || text.at(p) == QLatin1Char('-'))) {
        negative = text.at(p) == QLatin1Char('-');
        ++p;
    }
    // The bound keeps whole * 10000 + fraction well inside qint64, so the final value cannot
    // overflow.
    constexpr qint64 kLimit = std::numeric_limits<qint64>::max() / 10 - 10;
    qint64 whole = 0;
    int digits = 0;
    // isDigit alone would accept non-ASCII digits; the code-point test limits the loop to
    // '0'..'9'.
    for (; p < end && text.at(p).isDigit() && text.at(p).unicode() < 128; ++p, ++digits) {
        whole = whole * 10 + (text.at(p).unicode() - '0');
        if (whole > kLimit / 10000) return std::nullopt;
    }
    qint64 fraction = 0;  // ten-thousandths
    int fractionDigits = 0;
    bool roundUp = false;
    if (p < end && text.at(p) == QLatin1Char(',')) {
        ++p;
        QString rest;
        for (; p < end && text.at(p).isDigit() && text.at(p).unicode() < 128; ++p, ++fractionDigits) {
            const int d = text.at(p).unicode() - '0';
            if (fractionDigits < 4)
                fraction = fraction * 10 + d;
            else
                rest += QChar(u'0' + d);
        }
        // Scales short fractions to ten-thousandths: ",5" gives fraction 5000.
        for (int i = fractionDigits; i < 4; ++i) fraction *= 10;
        if (!rest.isEmpty()) {
            // Banker's rounding on the digits beyond the fourth.
            const QChar first = rest.at(0);
            bool moreAfterFirst = false;
            for (qsizetype i = 1; i < rest.size(); ++i)
                moreAfterFirst = moreAfterFirst || rest.at(i) != QLatin1Char('0');
            // "1,23456" keeps 2345 and rounds up on the 6 to 12346. "0,00015" keeps 1, and its 5
            // with nothing after it rounds the odd 1 up to 2. "0,00005" stays at 0.
            if (first > QLatin1Char('5') || (first == QLatin1Char('5') && moreAfterFirst))
                roundUp = true;
            else if (first == QLatin1Char('5'))
                roundUp = ((whole * 10000 + fraction) % 2) != 0;
        }
    }
    // Any character left over (a '.', a second ',', a letter) refuses the text. So does a text
    // with no digit on either side of the comma: "5," and ",5" are accepted, "," is not.
    if (p != end || (digits == 0 && fractionDigits == 0)) return std::nullopt;
    qint64 value = whole * 10000 + fraction + (roundUp ? 1 : 0);
    // The rounding was done on the magnitude, so a negative value rounds the same way as its
    // positive counterpart.
    return negative ? -value : value;
}

QStringList SplitTextLines(const QByteArray& cp1251Text)
{
    QStringList lines;
    const char* data = cp1251Text.constData();
    const qsizetype n = cp1251Text.size();
    qsizetype start = 0;
    qsizetype p = 0;
    while (p < n) {
        const char c = data[p];
        if (c == '\r' || c == '\n') {
            lines.append(FromCp1251(data + start, p - start));
            // CR LF counts as one line end, so "a\r\n" gives one line and "a\n\nb" gives three.
            if (c == '\r' && p + 1 < n && data[p + 1] == '\n') ++p;
            ++p;
            start = p;
            continue;
        }
        ++p;
    }
    // Keeps a last line that has no line end; empty input gives an empty list.
    if (start < n) lines.append(FromCp1251(data + start, n - start));
    return lines;
}
