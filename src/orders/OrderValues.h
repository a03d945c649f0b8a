#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariant>

// Display texts of coded order values and the small numeric rules of order items.

// "Ж" column of the price grid: 1 -> "x", 0 -> " ", anything else (null included) -> "".
QString IsLifeDrugText(const QVariant& value);
// "Срок" column: the expiry date as "mm/yy", empty when there is none.
QString OutDateDispText(const QVariant& outDateDisp);
// Status column of the order list: 0 -> "Не отправлен", anything else, null included -> "Отправлен".
QString IsSentText(const QVariant& value);
// The order list's status: IsSentText, or "Возможно, отправлен" for an order not marked sent
// whose send began (`sending`, the time of TBLORDERSENDING, not null) and never ended.
QString SendStateText(const QVariant& issent, const QVariant& sending);
// Price-list type column: 0 -> "Сокращенный", anything else -> "Полный".
QString IsFullPriceText(const QVariant& value);

// OutDateDisp: OUTDATEMIN when it is set and not the zero date (1899-12-30), else null.
QVariant OutDateDispValue(const QVariant& outDateMin);

// TOTALCOST: quantity (null as 0) x item price, in extended precision.
double TotalCostValue(const QVariant& drugCount, const QVariant& drugOCostR);

// The price of the selected row with the margin applied: customer price x (margin + 100) / 100,
// in extended precision, not rounded.
double MarginPriceValue(double customerPrice, double marginPercent);

// Money as the grids show it: thousands groups, two decimals, the given suffix ("р." for ",0.00р'.'").
QString FormatMoney(double value, const QString& suffix = QString());

// The item price stored with a quantity: the best price of SP_GETCOST rounded to cents, halves up.
double ItemPriceFromCost(const QVariant& spGetCostPrice);

// A price list older than this many days asks whether to receive a fresh one.
constexpr qint64 kPriceListMaxAgeMs = 6LL * 60 * 60 * 1000;

// True when more than six hours lie between the price list's moment and now; exactly six hours is fresh.
bool PriceListIsStale(const QDateTime& priceListDate, const QDateTime& now);
// The same for a price-list date held as a Delphi date-time (0 = no price list: never stale here).
bool PriceListIsStale(double priceListDelphi, const QDateTime& now);
