// orvik [--home DIR] pack ORDERID FILE: writes the order package of that order (sent or not) to FILE.

#include "CliCommand.h"
#include "common/OrvikError.h"
#include "database/datMain.h"
#include "orders/OrderSend.h"

#include <QDir>

namespace {

// Runs "pack ORDERID FILE". A non-number ORDERID or an empty FILE gives exit 2, an unknown order
// throws, and otherwise the package is written.
int runPack(const CliContext& context)
{
    bool ok = false;
    // With no arguments, value(0) gives an empty string, so ok stays false and the usage line is
    // shown.
    const int orderId = context.args.value(0).toInt(&ok);
    if (context.args.size() != 2 || !ok || context.args[1].isEmpty()) {
        cliErr(QStringLiteral("usage: orvik [--home DIR] pack ORDERID FILE"));
        return 2;
    }
    TdmlMain dm([](const QString& message) { cliErr(message); });
    if (dm.UpgradeFailed()) return 1;
    Query& orders = dm.qryOrders;
    orders.Close();
    orders.Open();
    // Reopening the order list and locating the id makes an unknown order fail here, before
    // anything is written to FILE.
    if (!orders.Locate(QStringLiteral("ORDERID"), orderId))
        throw OrvikError(QStringLiteral("Заказ %1 не найден").arg(orderId));
    // A relative FILE is resolved against the current directory.
    BuildOrderPackage(dm, QDir(context.args[1]).absolutePath(), nullptr);
    return 0;
}

const CliRegistrar registrar(CliCommand{QStringLiteral("pack"), QStringLiteral("pack ORDERID FILE"),
                                        runPack});

}  // namespace
