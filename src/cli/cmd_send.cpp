// orvik [--home DIR] [--server HOST:PORT] send ORDERID
// Sends the order as "Отправить" does, without a window: the checks before sending, packing,
// dialling when the settings ask for it, the upload, marking the order sent. The session log
// goes to stdout; the error text to stderr and exit 1.

#include "CliCommand.h"
#include "common/OrvikError.h"
#include "database/Settings.h"
#include "database/datMain.h"
#include "orders/LineOrderUi.h"
#include "orders/OrderItemRules.h"
#include "orders/OrderLifecycle.h"
#include "orders/OrderSend.h"
#include "orders/SettingsOrderModem.h"
#include "transport/HttpRecords.h"

namespace {

int runSend(const CliContext& context)
{
    bool ok = false;
    const int orderId = context.args.value(0).toInt(&ok);
    if (context.args.size() != 1 || !ok) {
        cliErr(QStringLiteral("usage: orvik [--home DIR] [--server HOST:PORT] send ORDERID"));
        return 2;
    }
    TdmlMain dm([](const QString& message) { cliErr(message); });
    if (dm.UpgradeFailed()) return 1;
    BuildSessionRecords(ReadStoredConnection(dm), [](const QString& message) { cliErr(message); });

    // The error box of a failed preparation repeats the logged line: the log is enough here.
    LineOrderUi ui([](const QString& line) { cliOut(line); }, [](const QString&) {});
    OrderItemRules rules(dm, ui);
    OrderLifecycle lifecycle(dm, rules, ui);
    lifecycle.Quiet = true;

    Query& orders = dm.qryOrders;
    orders.Close();
    orders.Open();
    if (!orders.Locate(QStringLiteral("ORDERID"), orderId))
        throw OrvikError(QStringLiteral("Заказ %1 не найден").arg(orderId));
    // The checks of "Отправить", with their messages as the error.
    QString refusal;
    LineOrderUi checks({}, [&refusal](const QString& message) { refusal = message; });
    OrderLifecycle checking(dm, rules, checks);
    if (!checking.SendSelectedOrder()) throw OrvikError(refusal);

    std::unique_ptr<OrderModem> modem = MakeSettingsOrderModem(dm, ui);
    SendOrder(dm, lifecycle, ui, *modem, CurrentConnectInfo(), AuthInfo.get());
    return 0;
}

const CliRegistrar registrar(CliCommand{QStringLiteral("send"), QStringLiteral("send ORDERID"), runSend});

}  // namespace
