/*
 * Turns the raw QVariant values of order queries into display texts and computes the small money
 * and date rules of order items. Each text function treats an invalid or null variant as absent
 * through intValue, which also refuses values that do not convert to an integer. The numeric rules
 * widen to long double before multiplying and narrow back to double once at the end. The two
 * PriceListIsStale overloads apply the same six-hour limit, one to a QDateTime and one to a Delphi
 * date-time.
 */
#include "orders/OrderValues.h"

#include "common/DelphiDate.h"
#include "common/Money.h"

#include <QLocale>
#include <cmath>

namespace {

// False for an invalid or null variant and for one toLongLong cannot convert (a text such as
// "abc"), so the callers fall back to their default text; `out` is written even when the
// conversion fails.
bool intValue(const QVariant& value, qlonglong& out)
{
    if (!value.isValid() || value.isNull()) return false;
    bool ok = false;
    out = value.toLongLong(&ok);
    return ok;
}

}  // namespace

QString IsLifeDrugText(const QVariant& value)
{
    qlonglong v = 0;
    if (!intValue(value, v)) return QString();
    if (v == 1) return QStringLiteral("x");
    if (v == 0) return QStringLiteral(" ");
    // Any other integer, for example 2, shows nothing, as null does.
    return QString();
}

QString OutDateDispText(const QVariant& outDateDisp)
{
    if (!outDateDisp.isValid() || outDateDisp.isNull()) return QString();
    const QDate date = outDateDisp.toDate();
    if (!date.isValid()) return QString();
    return date.toString(QStringLiteral("MM/yy"));
}

QString IsSentText(const QVariant& value)
{
    qlonglong v = 0;
    // Only a value that converts to 0 counts as unsent; null or an unconvertible value reads as
    // sent.
    if (intValue(value, v) && v == 0) return QStringLiteral("Не отправлен");
    return QStringLiteral("Отправлен");
}

QString SendStateText(const QVariant& issent, const QVariant& sending)
{
    qlonglong v = 0;
    // Being marked sent wins over a sending time: issent 0 or null with a sending time reads
    // "Возможно, отправлен", issent 1 with one reads "Отправлен".
    const bool sent = intValue(issent, v) && v == 1;
    if (!sent && sending.isValid() && !sending.isNull()) return QStringLiteral("Возможно, отправлен");
    return IsSentText(issent);
}

QString IsFullPriceText(const QVariant& value)
{
    qlonglong v = 0;
    if (intValue(value, v) && v == 0) return QStringLiteral("Сокращенный");
    return QStringLiteral("Полный");
}

QVariant OutDateDispValue(const QVariant& outDateMin)
{
    if (!outDateMin.isValid() || outDateMin.isNull()) return QVariant();
    // The database may hand over a date, a timestamp or a raw day count.
    QDate date;
    if (outDateMin.typeId() == QMetaType::QDate)
        date = outDateMin.toDate();
    else if (outDateMin.typeId() == QMetaType::QDateTime)
        date = outDateMin.toDateTime().date();
    else {
        bool ok = false;
        const double days = outDateMin.toDouble(&ok);
        // A zero day count is the empty Delphi date and gives null, as the 1899-12-30 check below
        // does for values that arrive as dates.
        if (!ok || days == 0) return QVariant();
        date = DelphiToDate(days);
    }
    if (!date.isValid() || date == QDate(1899, 12, 30)) return QVariant();
    return date;
}

double TotalCostValue(const QVariant& drugCount, const QVariant& drugOCostR)
{
    // A null quantity or price counts as 0; nothing is rounded, so 3 x 12.345 gives 37.035.
    const long double count = (drugCount.isValid() && !drugCount.isNull()) ? drugCount.toLongLong() : 0;
    const long double price = (drugOCostR.isValid() && !drugOCostR.isNull()) ? drugOCostR.toDouble() : 0.0;
    return static_cast<double>(count * price);
}

double MarginPriceValue(double customerPrice, double marginPercent)
{
    const long double price = customerPrice;
    const long double margin = marginPercent;
    // For example a customer price of 100 with a 25 percent margin gives 100 x 125 / 100 = 125.
    return static_cast<double>(price * (margin + 100.0L) / 100.0L);
}

QString FormatMoney(double value, const QString& suffix)
{
    return MoneyText(value, QLocale(), true) + suffix;
}

double ItemPriceFromCost(const QVariant& spGetCostPrice)
{
    const double price =
        (spGetCostPrice.isValid() && !spGetCostPrice.isNull()) ? spGetCostPrice.toDouble() : 0.0;
    // A null or missing price becomes 0 before RoundMoney.
    return RoundMoney(price);
}

bool PriceListIsStale(const QDateTime& priceListDate, const QDateTime& now)
{
    if (!priceListDate.isValid() || !now.isValid()) return false;
    // msecsTo is negative for a price list dated after now, so such a list is never stale.
    return priceListDate.msecsTo(now) > kPriceListMaxAgeMs;
}

bool PriceListIsStale(double priceListDelphi, const QDateTime& now)
{
    if (priceListDelphi == 0) return false;
    // Whole milliseconds, so that a stamp exactly six hours old is not pushed over by binary fractions.
    const double nowDelphi = DateTimeToDelphi(now);
    // For example a difference of 0.25 day gives 0.25 x 86,400,000 = 21,600,000 ms, exactly the
    // limit, so the list is still fresh.
    const double ageMs = std::round((nowDelphi - priceListDelphi) * 86400000.0);
    return ageMs > static_cast<double>(kPriceListMaxAgeMs);
}
