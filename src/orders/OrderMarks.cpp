/*
 * Builds the texts the order page shows about an item and its order. These are marks of other
 * recent orders that hold the item, the price in the last sent order with its change in percent,
 * and how far the order sum is from the minimum and free-delivery sums. AlreadyOrdered::Load fills
 * a map from item id to marks, and MarksOf and TextOf read that map until the next Load. Percent
 * and threshold sums are worked out in whole kopecks.
 */
#include "orders/OrderMarks.h"

#include "common/Money.h"
#include "database/datMain.h"

#include <QDateTime>
#include <QLocale>

#include <cmath>

QString OrderMarkText(const OrderMark& mark)
{
    return QStringLiteral("В заказе № %1 от %2: %3 уп.")
        .arg(mark.orderId)
        .arg(mark.date.toString(QStringLiteral("dd.MM.yyyy")))
        .arg(mark.count);
}

void AlreadyOrdered::Load(TdmlMain& dm, int openOrderId, int days, const QDate& today)
{
    marks_.clear();
    Query& q = dm.qryOrderedElsewhere;
    q.Close();
    q.SetParam(QStringLiteral("OrderID"), openOrderId);
    // Negative days count as 0; with days 7 on the 10th, orders since the 3rd at midnight are
    // read.
    q.SetParam(QStringLiteral("Since"), QDateTime(today.addDays(-std::max(0, days)), QTime(0, 0)));
    q.Open();
    // Field positions are looked up once and rows read by position; each item's marks keep the
    // query's row order.
    const int item = q.FieldIndex(QStringLiteral("INVITEMID"));
    const int order = q.FieldIndex(QStringLiteral("ORDERID"));
    const int date = q.FieldIndex(QStringLiteral("ORDERDATE"));
    const int count = q.FieldIndex(QStringLiteral("DRUGCOUNT"));
    const int sent = q.FieldIndex(QStringLiteral("ISSENT"));
    for (int row = 0; row < q.RecordCount(); ++row) {
        OrderMark m;
        m.orderId = q.ValueAt(row, order).toInt();
        m.date = q.ValueAt(row, date).toDateTime().date();
        m.count = q.ValueAt(row, count).toLongLong();
        m.sent = q.ValueAt(row, sent).toInt() == 1;
        marks_[q.ValueAt(row, item).toInt()] << m;
    }
    q.Close();
}

// The pointer points into the map and stops being valid at the next Load, which clears it.
const QList<OrderMark>* AlreadyOrdered::MarksOf(int invItemId) const
{
    const auto it = marks_.constFind(invItemId);
    return it == marks_.constEnd() ? nullptr : &it.value();
}

QString AlreadyOrdered::TextOf(int invItemId) const
{
    const QList<OrderMark>* marks = MarksOf(invItemId);
    // An item with no marks gives an empty text; otherwise there is one line per mark.
    if (!marks) return {};
    QStringList lines;
    for (const OrderMark& m : *marks) lines << OrderMarkText(m);
    return lines.join(QLatin1Char('\n'));
}

std::optional<LastPrice> ReadLastPrice(TdmlMain& dm, int invItemId)
{
    Query& q = dm.qryLastSentPrice;
    q.Close();
    q.SetParam(QStringLiteral("InvItemID"), invItemId);
    q.Open();
    std::optional<LastPrice> last;
    // A null price gives no result, the same as no row; the price is rounded to money.
    if (!q.IsEmpty() && !q.FieldByName(QStringLiteral("DRUGOCOSTR")).IsNull()) {
        last = LastPrice{RoundMoney(q.FieldByName(QStringLiteral("DRUGOCOSTR")).AsFloat()),
                         q.FieldByName(QStringLiteral("ORDERID")).AsInteger(),
                         q.FieldByName(QStringLiteral("ORDERDATE")).AsDateTime().date()};
    }
    q.Close();
    return last;
}

std::optional<double> PriceChangePercent(const LastPrice& last, double current)
{
    const qint64 was = MoneyKopecks(last.price);
    // A last price of 0 or less has no percent.
    if (was <= 0) return std::nullopt;
    const qint64 now = MoneyKopecks(current);
    // In hundredths of a percent, halves away from zero, on whole kopecks: no binary fraction decides.
    const qint64 scaled = (now - was) * 10000;
    // Example: a price of 800 kopecks, then 801, gives (10000 + 400) / 800 = 13, that is 0.13 %;
    // 799 gives -0.13 %.
    const qint64 hundredths = (std::llabs(scaled) + was / 2) / was * (scaled < 0 ? -1 : 1);
    return double(hundredths) / 100;
}

QString LastPriceText(const LastPrice& last, double current)
{
    QString text = QStringLiteral("Цена в последнем отправленном заказе № %1 от %2: %3 р.")
                       .arg(last.orderId)
                       .arg(last.date.toString(QStringLiteral("dd.MM.yyyy")))
                       .arg(MoneyText(last.price, QLocale(), true));
    if (const auto percent = PriceChangePercent(last, current)) {
        // Only a rise gets "+"; a change of zero gets no sign.
        const QString sign = *percent > 0 ? QStringLiteral("+") : QString();
        text += QStringLiteral(" (сейчас %1%2 %)").arg(sign, MoneyText(*percent, QLocale(), false));
    }
    return text;
}

namespace {

QString roubles(qint64 kopecks)
{
    return MoneyText(double(kopecks) / 100, QLocale(), true) + QStringLiteral(" р.");
}

}  // namespace

QString OrderSumGaugeText(qint64 totalKopecks, const OrderingSettings& settings)
{
    QStringList parts;
    // Each threshold adds its part only when it is set, and a total equal to it counts as reached.
    if (settings.minOrderKopecks) {
        parts << (totalKopecks < *settings.minOrderKopecks
                      ? QStringLiteral("до минимальной суммы: ") +
                            roubles(*settings.minOrderKopecks - totalKopecks)
                      : QStringLiteral("минимальная сумма набрана"));
    }
    if (settings.freeDeliveryKopecks) {
        parts << (totalKopecks < *settings.freeDeliveryKopecks
                      ? QStringLiteral("до бесплатной доставки: ") +
                            roubles(*settings.freeDeliveryKopecks - totalKopecks)
                      : QStringLiteral("доставка бесплатная"));
    }
    QString text = parts.join(QStringLiteral("; "));
    // Both parts begin in lower case, so the first letter of the joined text is raised; the text
    // stays empty when neither threshold is set.
    if (!text.isEmpty()) text[0] = text[0].toUpper();
    return text;
}

bool BelowMinimumSum(qint64 totalKopecks, const OrderingSettings& settings)
{
    // With no minimum set, the sum is never below it.
    return settings.minOrderKopecks && totalKopecks < *settings.minOrderKopecks;
}

QString BelowMinimumText(const OrderingSettings& settings)
{
    return QStringLiteral("Сумма заказа меньше минимальной (%1 р.)")
        .arg(MoneyText(double(settings.minOrderKopecks.value_or(0)) / 100, QLocale(), true));
}

QString BelowMinimumQuestion(const OrderingSettings& settings)
{
    return BelowMinimumText(settings) + QStringLiteral(". Отправить?");
}
