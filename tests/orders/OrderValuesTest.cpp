/*
 * Checks the pure value helpers behind the order grid and settings: coded flags turned into cell
 * texts, the expiry column, price rounding, totals and margin, money formatting, and when a price
 * list counts as stale. Each case feeds plain numbers, dates or null QVariants and compares the
 * result, so null input behaviour is pinned down next to the normal values.
 */
#include "orders/OrderValues.h"

#include "common/DelphiDate.h"

#include <gtest/gtest.h>
#include <QLocale>

namespace {

TEST(OrderValues, CodedValues)
{
    // Only the codes 1 and 0 have a text here; any other code, and null, give an empty string.
    EXPECT_EQ(IsLifeDrugText(1), QStringLiteral("x"));
    EXPECT_EQ(IsLifeDrugText(0), QStringLiteral(" "));
    EXPECT_EQ(IsLifeDrugText(2), QString());
    EXPECT_EQ(IsLifeDrugText(QVariant()), QString());

    // Only 0 reads as not sent; every other number and a null value fall through to the sent text.
    EXPECT_EQ(IsSentText(0), QStringLiteral("Не отправлен"));
    EXPECT_EQ(IsSentText(1), QStringLiteral("Отправлен"));
    EXPECT_EQ(IsSentText(5), QStringLiteral("Отправлен"));
    EXPECT_EQ(IsSentText(QVariant()), QStringLiteral("Отправлен"));

    // Likewise only 0 gives the reduced price type; 1 and null both give the full one.
    EXPECT_EQ(IsFullPriceText(0), QStringLiteral("Сокращенный"));
    EXPECT_EQ(IsFullPriceText(1), QStringLiteral("Полный"));
    EXPECT_EQ(IsFullPriceText(QVariant()), QStringLiteral("Полный"));
}

TEST(OrderValues, ExpiryDateColumn)
{
    // The expiry shows as month/two-digit year, so 15.03.2011 becomes "03/11"; a date and a
    // date-time at midnight are both accepted.
    EXPECT_EQ(OutDateDispText(OutDateDispValue(QDate(2011, 3, 15))), QStringLiteral("03/11"));
    EXPECT_EQ(OutDateDispText(OutDateDispValue(QDateTime(QDate(2011, 12, 1), QTime(0, 0)))),
              QStringLiteral("12/11"));
    EXPECT_FALSE(OutDateDispValue(QVariant()).isValid());
    // The Delphi zero date 30.12.1899 and the number 0.0 both mean no date, and no date formats to
    // an empty string.
    EXPECT_FALSE(OutDateDispValue(QDate(1899, 12, 30)).isValid());
    EXPECT_FALSE(OutDateDispValue(0.0).isValid());
    EXPECT_EQ(OutDateDispText(OutDateDispValue(QVariant())), QString());
}

TEST(OrderValues, ItemPriceRoundsToCentsHalfUp)
{
    // Rounding goes half up to cents: 12.346 gives 12.35, 12.344 gives 12.34.
    EXPECT_DOUBLE_EQ(ItemPriceFromCost(12.346), 12.35);
    EXPECT_DOUBLE_EQ(ItemPriceFromCost(12.344), 12.34);
    EXPECT_DOUBLE_EQ(ItemPriceFromCost(80.0), 80.0);
    EXPECT_DOUBLE_EQ(ItemPriceFromCost(QVariant()), 0.0);  // no price found
}

TEST(OrderValues, TotalsAndMargin)
{
    // The total is count times price, 3 × 12.5 = 37.5; a null count or price gives 0.
    EXPECT_DOUBLE_EQ(TotalCostValue(3, 12.5), 37.5);
    EXPECT_DOUBLE_EQ(TotalCostValue(QVariant(), 12.5), 0.0);
    EXPECT_DOUBLE_EQ(TotalCostValue(QVariant(), QVariant()), 0.0);
    // Margin price is price × (100 + percent) / 100, so 80 with 25 % is 100 and −100 % gives 0;
    // the 12.5 % case is compared with the same formula in long double.
    EXPECT_DOUBLE_EQ(MarginPriceValue(80.0, 25), 100.0);
    EXPECT_DOUBLE_EQ(MarginPriceValue(80.0, 0), 80.0);
    EXPECT_DOUBLE_EQ(MarginPriceValue(80.0, -100), 0.0);
    EXPECT_DOUBLE_EQ(MarginPriceValue(33.33, 12.5), static_cast<double>(33.33L * 112.5L / 100.0L));

    // FormatMoney follows the default locale, so Russian gives a comma and a non-breaking space
    // between thousands; the C locale is restored afterwards so later tests are not affected.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    EXPECT_EQ(FormatMoney(100.0), QStringLiteral("100,00"));
    EXPECT_EQ(FormatMoney(1234.5, QStringLiteral("р.")), QStringLiteral("1\u00A0234,50р."));
    QLocale::setDefault(QLocale::c());
}

TEST(OrderValues, PriceListOlderThanSixHoursIsStale)
{
    const QDateTime stamp(QDate(2010, 12, 5), QTime(10, 13, 27, 123));
    struct Case {
        const char* name;
        qint64 ageMs;
        bool stale;
    };
    // The limit is inclusive: exactly six hours is still fresh, one millisecond more is stale, and
    // a clock behind the stamp never counts as stale.
    const Case cases[] = {
        {"fresh", 60 * 1000, false},
        {"exactlySixHours", 6LL * 3600 * 1000, false},
        {"oneMillisecondMore", 6LL * 3600 * 1000 + 1, true},
        {"twoDays", 48LL * 3600 * 1000, true},
        {"clockBehind", -3600 * 1000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QDateTime now = stamp.addMSecs(c.ageMs);
        EXPECT_EQ(PriceListIsStale(stamp, now), c.stale);
        // As kept by the settings: day number and milliseconds since midnight.
        const TTimeStamp ts = DateTimeToTimeStamp(DateTimeToDelphi(stamp));
        EXPECT_EQ(PriceListIsStale(TimeStampToDateTime(ts.Date, ts.Time), now), c.stale);
    }
    // A zero price-list date is never stale.
    EXPECT_FALSE(PriceListIsStale(0.0, stamp));
}

}  // namespace
