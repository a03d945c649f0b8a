/*
 * Reads a printed order from qryPrtOrder and qryPrtOrderItems into an OrderReport and totals its
 * lines. ReadOrderReport copies each item row by column index and then calls SumOrderReport, which
 * fills each line's sum and the report's count, sum and VAT totals.
 */
#include "printing/OrderReport.h"

#include "database/datMain.h"
#include "orders/OrderValues.h"

#include <QScopeGuard>

const QString kOrderReportCaption = QStringLiteral("Система электронных заказов ООО \"ТАРВЕЛ компани\"");

QString OrderReport::heading() const
{
    return QStringLiteral("Заказ № %1 от %2г.")
        .arg(QString::number(orderId), orderDate.toString(QStringLiteral("dd.MM.yyyy")));
}

void SumOrderReport(OrderReport& report)
{
    // Summed in extended precision, as the report engine sums its float fields.
    qint64 count = 0;
    long double sum = 0, vat = 0;
    for (OrderReportLine& line : report.lines) {
        line.sum = TotalCostValue(line.count, line.price);
        count += line.count;
        // A null price counts as 0 here, as it does in TotalCostValue.
        sum += static_cast<long double>(line.count) * (line.price.isNull() ? 0.0 : line.price.toDouble());
        vat += static_cast<long double>(line.count) * line.vatPerUnit;
    }
    report.totalCount = count;
    report.totalSum = static_cast<double>(sum);
    report.totalVat = static_cast<double>(vat);
}

std::optional<OrderReport> ReadOrderReport(TdmlMain& dm, int orderId)
{
    Query& order = dm.qryPrtOrder;
    Query& items = dm.qryPrtOrderItems;
    // The guard closes both queries on every way out, the early nullopt return and exceptions
    // included.
    const auto closeBoth = qScopeGuard([&] {
        items.Close();
        order.Close();
    });

    order.Close();
    order.SetParam(QStringLiteral("OrderID"), orderId);
    order.Open();
    items.Close();
    items.SetParam(QStringLiteral("OrderID"), orderId);
    items.Open();
    // The items are opened before this check; for an order that does not exist the guard still
    // closes both.
    if (order.IsEmpty()) return std::nullopt;

    OrderReport report;
    report.orderId = order.FieldByName(QStringLiteral("ORDERID")).AsInteger();
    // Only the date part is kept; the time of ORDERDATE is dropped.
    report.orderDate = order.FieldByName(QStringLiteral("ORDERDATE")).AsDateTime().date();
    // Field indices are looked up once, outside the loop, and each row is then read with ValueAt.
    const int title = items.FieldByName(QStringLiteral("Title")).Index();
    const int maker = items.FieldByName(QStringLiteral("MakerTitle")).Index();
    const int nds = items.FieldByName(QStringLiteral("NDS")).Index();
    const int price = items.FieldByName(QStringLiteral("DrugOCostR")).Index();
    const int count = items.FieldByName(QStringLiteral("DrugCount")).Index();
    const int vat = items.FieldByName(QStringLiteral("DrugOCostRWoNDS")).Index();
    report.lines.reserve(items.RecordCount());
    for (int row = 0; row < items.RecordCount(); ++row) {
        OrderReportLine line;
        line.title = items.ValueAt(row, title).toString();
        line.maker = items.ValueAt(row, maker).toString();
        line.nds = items.ValueAt(row, nds);
        line.price = items.ValueAt(row, price);
        line.count = items.ValueAt(row, count).toLongLong();
        line.vatPerUnit = items.ValueAt(row, vat).toDouble();
        report.lines.append(line);
    }
    SumOrderReport(report);
    return report;
}
