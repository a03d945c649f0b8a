// orvik [--home DIR] [--server HOST:PORT] send ORDERID [--resend] [--force]
// Sends the order as "Отправить" does, without a window: the checks before sending, packing,
// dialling when the settings ask for it, the upload, marking the order sent. The session log
// goes to stdout; the error text to stderr and exit 1.
// An order below the minimum order sum of the settings is sent only with --force (the window
// asks, with Нет as the default); without it the sum and the way to send it anyway are the error.
// An order whose earlier send began and never ended may be at the distributor already: without
// --resend it is not sent again (the question is the error text, exit 1).

#include "CliCommand.h"
#include "common/OrvikError.h"
#include "database/Settings.h"
#include "database/datMain.h"
#include "orders/LineOrderUi.h"
#include "orders/OrderItemRules.h"
#include "orders/OrderLifecycle.h"
#include "orders/OrderMarks.h"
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

// The checks of "Отправить" without a window: a refusal's message is kept as the error text, and
// the one question of the checks, an order below the minimum sum, is answered yes with --force.
class CheckCliUi : public LineOrderUi {
public:
    CheckCliUi(QString belowMinimumQuestion, bool force)
        : LineOrderUi({}, {}), belowMinimum_(std::move(belowMinimumQuestion)), force_(force)
    {
    }
    int Ask(const QString& text, const QString& caption, int buttons, MsgIcon icon) override
    {
        const bool belowMinimum = (buttons & mbYes) && text == belowMinimum_;
        if (belowMinimum && force_) return mbYes;
        refusedBelowMinimum = belowMinimum;
        refusal = text;
        return LineOrderUi::Ask(text, caption, buttons, icon);
    }
    QString refusal;
    bool refusedBelowMinimum = false;

private:
    QString belowMinimum_;
    bool force_;
};

QString usageLine()
{
    return QStringLiteral("usage: orvik [--home DIR] [--server HOST:PORT] send ORDERID [--resend] [--force]");
}

int runSend(const CliContext& context)
{
    QStringList args = context.args;
    const bool resend = args.removeAll(QStringLiteral("--resend")) > 0;
    const bool force = args.removeAll(QStringLiteral("--force")) > 0;
    bool ok = false;
    const int orderId = args.value(0).toInt(&ok);
    if (args.size() != 1 || !ok) {
        cliErr(usageLine());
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
    const OrderingSettings ordering = ReadOrderingSettings(dm);
    CheckCliUi checks(BelowMinimumQuestion(ordering), force);
    OrderLifecycle checking(dm, rules, checks);
    if (!checking.SendSelectedOrder()) {
        if (!checks.refusedBelowMinimum) throw OrvikError(checks.refusal);
        cliErr(BelowMinimumText(ordering));
        cliErr(QStringLiteral("Заказ не отправлен; отправить всё равно: orvik send %1 --force").arg(orderId));
        return 1;
    }

    std::unique_ptr<OrderModem> modem = MakeSettingsOrderModem(dm, ui);
    if (!SendOrder(dm, lifecycle, ui, *modem, CurrentConnectInfo(), AuthInfo.get())) {
        cliErr(QString(ui.question).replace(QStringLiteral("\r\n"), QStringLiteral(" ")));
        cliErr(QStringLiteral("Заказ не отправлен; отправить ещё раз: orvik send %1 --resend").arg(orderId));
        return 1;
    }
    return 0;
}

const CliRegistrar registrar(CliCommand{QStringLiteral("send"),
                                        QStringLiteral("send ORDERID [--resend] [--force]"), runSend});

}  // namespace
