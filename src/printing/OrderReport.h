#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QVariant>
#include <optional>

class TdmlMain;

// One printed line of an order: what qryPrtOrderItems gives for an item.
struct OrderReportLine {
    QString title;  // drug title, a blank, release form title
    QString maker;
    QVariant nds;           // VAT percent
    QVariant price;         // DrugOCostR, VAT included; null when the item has none
    qint64 count = 0;       // DrugCount
    double vatPerUnit = 0;  // DrugOCostRWoNDS: the VAT contained in one unit's price
    double sum = 0;         // DrugOCostR x DrugCount
};

// Everything the printed order shows, read once from the database.
struct OrderReport {
    int orderId = 0;
    QDate orderDate;
    QList<OrderReportLine> lines;  // in the order of qryPrtOrderItems
    qint64 totalCount = 0;
    double totalSum = 0;
    double totalVat = 0;  // sum of DrugCount x DrugOCostRWoNDS

    // "Заказ № 123 от 05.12.2010г."
    QString heading() const;
};

// The report's fixed first line.
extern const QString kOrderReportCaption;

// Reads the order and its items with qryPrtOrder and qryPrtOrderItems (both closed again on
// every path). Nothing when there is no such order.
std::optional<OrderReport> ReadOrderReport(TdmlMain& dm, int orderId);

// Fills the sums of a report from its lines (ReadOrderReport does it).
void SumOrderReport(OrderReport& report);
