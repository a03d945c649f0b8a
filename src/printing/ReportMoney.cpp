#include "printing/ReportMoney.h"

#include <QLocale>
#include <cmath>

namespace {

const QChar kDecimalSeparator = QLatin1Char(',');

QString groupedDigits(const QString& digits, const QString& separator)
{
    QString out;
    const qsizetype n = digits.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0) out += separator;
        out += digits.at(i);
    }
    return out;
}

}  // namespace

QString FormatReportMoney(double value)
{
    const QLocale locale;
    // A system whose thousands separator is the comma would make "1,234,50": the groups then
    // get a no-break space, so the decimal comma stays the only comma.
    QString group = locale.groupSeparator();
    if (group == QString(kDecimalSeparator)) group = QString(QChar(0x00A0));

    const QString fixed = QString::number(std::fabs(value), 'f', 2);  // "1234.50"
    const qsizetype point = fixed.indexOf(QLatin1Char('.'));
    QString number = groupedDigits(fixed.left(point), group) + kDecimalSeparator + fixed.mid(point + 1);
    if (value < 0 && fixed != QLatin1String("0.00")) number.prepend(QLatin1Char('-'));

    // The sign goes where the system puts it: learn the place from the system's own form of zero.
    const QString symbol = locale.currencySymbol(QLocale::CurrencySymbol);
    if (symbol.isEmpty()) return number;
    QString pattern = locale.toCurrencyString(0.0, symbol, 2);
    const QString zero = locale.toString(0.0, 'f', 2);
    const qsizetype at = pattern.indexOf(zero);
    if (at < 0) return number + QLatin1Char(' ') + symbol;
    return pattern.replace(at, zero.size(), number);
}
