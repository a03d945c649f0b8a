// orvik [--home DIR] [--server HOST:PORT] send ORDERID [--resend]
// Sends the order as "Отправить" does, without a window: the checks before sending, packing,
// dialling when the settings ask for it, the upload, marking the order sent. The session log
// goes to stdout; the error text to stderr and exit 1.
// An order whose earlier send began and never ended may be at the distributor already: without
// --resend it is not sent again (the question is the error text, exit 1).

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

// The send's one question (an earlier send never ended) answered as --resend says.
class SendCliUi : public LineOrderUi {
public:
    SendCliUi(bool resend) : LineOrderUi([](const QString& line) { cliOut(line); }, {}), resend_(resend) {}
    int Ask(const QString& text, const QString& caption, int buttons, MsgIcon icon) override
    {
        if ((buttons & mbYes) && resend_) return mbYes;
        if (buttons & mbYes) question = text;
        return LineOrderUi::Ask(text, caption, buttons, icon);
    }
    QString question;

private:
    bool resend_;
};

int runSend(const CliContext& context)
{
    QStringList args = context.args;
    const bool resend = args.removeAll(QStringLiteral("--resend")) > 0;
    bool ok = false;
    const int orderId = args.value(0).toInt(&ok);
    if (args.size() != 1 || !ok) {
        cliErr(QStringLiteral("usage: orvik [--home DIR] [--server HOST:PORT] send ORDERID [--resend]"));
        return 2;
    }
    TdmlMain dm([](const QString& message) { cliErr(message); });
    if (dm.UpgradeFailed()) return 1;
    BuildSessionRecords(ReadStoredConnection(dm), [](const QString& message) { cliErr(message); });

    // The error box of a failed preparation repeats the logged line: the log is enough here.
    SendCliUi ui(resend);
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
    if (!SendOrder(dm, lifecycle, ui, *modem, CurrentConnectInfo(), AuthInfo.get())) {
        cliErr(QString(ui.question).replace(QStringLiteral("\r\n"), QStringLiteral(" ")));
        cliErr(QStringLiteral("Заказ не отправлен; отправить ещё раз: orvik send %1 --resend").arg(orderId));
        return 1;
    }
    return 0;
}

const CliRegistrar registrar(CliCommand{QStringLiteral("send"), QStringLiteral("send ORDERID [--resend]"),
                                        runSend});

}  // namespace
