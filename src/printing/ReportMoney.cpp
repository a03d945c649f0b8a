#include "printing/ReportMoney.h"

#include "common/Money.h"

#include <QLocale>

QString FormatReportMoney(double value)
{
    const QLocale locale;
    // A system whose thousands separator is the comma would make "1,234,50": the groups then
    // get a no-break space, so the decimal comma stays the only comma.
    QString group = locale.groupSeparator();
    if (group == QLatin1String(",")) group = QString(QChar(0x00A0));
    const QString number = MoneyText(value, QStringLiteral(","), group);

    // The sign goes where the system puts it: learn the place from the system's own form of zero.
    const QString symbol = locale.currencySymbol(QLocale::CurrencySymbol);
    if (symbol.isEmpty()) return number;
    QString pattern = locale.toCurrencyString(0.0, symbol, 2);
    const QString zero = locale.toString(0.0, 'f', 2);
    const qsizetype at = pattern.indexOf(zero);
    if (at < 0) return number + QLatin1Char(' ') + symbol;
    return pattern.replace(at, zero.size(), number);
}
