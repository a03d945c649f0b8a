// orvik [--home DIR] orders: one line per order, newest first, tab-separated:
// ORDERID, ORDERDATE (yyyy-mm-dd), ISSENT, ISFULLPRICE, SUMMAR (two decimals, a point), DESCRIPTION,
// SENDING: when a send began that never reached the sent mark (yyyy-mm-ddThh:mm:ss; the order may
// be at the distributor already), empty otherwise.

#include "CliCommand.h"
#include "common/Money.h"
#include "database/datMain.h"

namespace {

QString numberOrEmpty(const Field& field)
{
    return field.IsNull() ? QString() : QString::number(field.AsInteger());
}

int runOrders(const CliContext& context)
{
    if (!context.args.isEmpty()) {
        cliErr(QStringLiteral("usage: orvik [--home DIR] orders"));
        return 2;
    }
    TdmlMain dm([](const QString& message) { cliErr(message); });
    if (dm.UpgradeFailed()) return 1;
    Query& orders = dm.qryOrders;
    orders.Close();
    orders.Open();
    for (orders.First(); !orders.Eof(); orders.Next()) {
        const QStringList columns = {
            QString::number(orders.FieldByName(QStringLiteral("ORDERID")).AsInteger()),
            orders.FieldByName(QStringLiteral("ORDERDATE"))
                .AsDateTime()
                .date()
                .toString(QStringLiteral("yyyy-MM-dd")),
            numberOrEmpty(orders.FieldByName(QStringLiteral("ISSENT"))),
            numberOrEmpty(orders.FieldByName(QStringLiteral("ISFULLPRICE"))),
            MoneyText(orders.FieldByName(QStringLiteral("SUMMAR")).AsFloat(), QStringLiteral(".")),
            orders.FieldByName(QStringLiteral("DESCRIPTION")).AsString(),
            orders.FieldByName(QStringLiteral("SENDING")).IsNull()
                ? QString()
                : orders.FieldByName(QStringLiteral("SENDING")).AsDateTime().toString(Qt::ISODate),
        };
        cliOut(columns.join(QLatin1Char('\t')));
    }
    orders.Close();
    return 0;
}

const CliRegistrar registrar(CliCommand{QStringLiteral("orders"), QStringLiteral("orders"), runOrders});

}  // namespace
