#pragma once

#include "database/Settings.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <optional>

class TdmlMain;

// The ordering aids of the order page: positions already on another order, the last price paid,
// the supplier's minimum order and free-delivery sums.

// Their settings are OrderingSettings of database/Settings.h.

// One other order that holds the position.
struct OrderMark {
    int orderId = 0;
    QDate date;
    qint64 count = 0;
    bool sent = false;
};

// "В заказе № N от dd.mm.yyyy: K уп."
QString OrderMarkText(const OrderMark& mark);

// The positions on another order: every unsent order but the open one and the orders sent in
// the last `days` days (by their date). Read in one statement when the price grid opens; then
// looked up per row without the database.
class AlreadyOrdered {
public:
    void Load(TdmlMain& dm, int openOrderId, int days, const QDate& today);
    void Clear() { marks_.clear(); }
    bool IsEmpty() const { return marks_.isEmpty(); }
    // The position's orders, the newest first; null when none.
    const QList<OrderMark>* MarksOf(int invItemId) const;
    // Their texts, one line each; empty when none.
    QString TextOf(int invItemId) const;
    QList<int> Positions() const { return marks_.keys(); }

private:
    QHash<int, QList<OrderMark>> marks_;
};

// The price of the position on the last sent order that holds it.
struct LastPrice {
    double price = 0;
    int orderId = 0;
    QDate date;
};
std::optional<LastPrice> ReadLastPrice(TdmlMain& dm, int invItemId);
// The change from the last price to `current` in percent, two decimals; none without a last price.
std::optional<double> PriceChangePercent(const LastPrice& last, double current);
// "Цена в последнем отправленном заказе № N от dd.mm.yyyy: X р. (сейчас +Y %)", in the window's
// formats.
QString LastPriceText(const LastPrice& last, double current);

// Beside the order total: how much is missing to the minimum order sum and to free delivery
// ("До минимальной суммы: 120,00 р.; до бесплатной доставки: 1 620,00 р."); empty when neither
// is set.
QString OrderSumGaugeText(qint64 totalKopecks, const OrderingSettings& settings);
// Whether the total is below the minimum order sum.
bool BelowMinimumSum(qint64 totalKopecks, const OrderingSettings& settings);
// "Сумма заказа меньше минимальной (X р.)"
QString BelowMinimumText(const OrderingSettings& settings);
// "Сумма заказа меньше минимальной (X р.). Отправить?"
QString BelowMinimumQuestion(const OrderingSettings& settings);
