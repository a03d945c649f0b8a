// orvik [--home DIR] order open ID            (-1 a new order, 0 the oldest unsent): prints the id opened
// orvik [--home DIR] order set ORDERID INVITEMID QTY
//     applies the quantity as typing it into that row of the open order would (stock cut with its
//     message on stderr, price from SP_GETCOST, write, commit); QTY 0 clears it. Prints the stored
//     quantity and price.
// orvik [--home DIR] order history ORDERID
//     the journal of the order's lines as tab-separated lines after a header line, the oldest
//     first: time (yyyy-mm-dd hh:mm:ss), workstation, cause, position id, title, maker, old and new
//     quantity, old and new price (two decimals, a point). Empty fields: no line before or after.
// orvik [--home DIR] order marks ORDERID [--days N]
//     what the order page shows beside the price rows while the order is open: every position
//     already on another order (each unsent order but this one, each order sent in the last N
//     days, by default the setting "ordered-days") and every position of this order, as
//     tab-separated lines after a header line, by position id: position id, title, maker, the
//     quantity on this order, the other orders ("В заказе № N от dd.mm.yyyy: K уп.", newest first,
//     joined by "; "), today's price, the price on the last sent order that held it, that order's
//     id and date (yyyy-mm-dd) and the change since in percent.
// orvik [--home DIR] order suggest [--weeks W] [--cover C] [--budget B] [--create]
//     "Предложить заказ": per position used on the orders sent in the last W weeks (default 8),
//     C weeks (default 1) of its average weekly use less what the unsent orders hold, in whole
//     packs, at most the stock; with a budget B (roubles, "1500" or "1500.50") the most used lines
//     that fit. Printed as tab-separated lines after a header line, the most used first: position
//     id, title, maker, weekly use (two decimals), the packs on unsent orders, the stock, the
//     proposed quantity, the price and the sum (two decimals, a point). With --create the proposal
//     becomes a new unsent order as typing it would make it, and only its id is printed; an empty
//     proposal is then an error.

#include "CliCommand.h"
#include "common/Clock.h"
#include "common/Money.h"
#include "common/OrvikError.h"
#include "database/datMain.h"
#include "orders/LineOrderUi.h"
#include "orders/OrderItemRules.h"
#include "orders/OrderJournal.h"
#include "orders/OrderLifecycle.h"
#include "orders/OrderMarks.h"
#include "orders/OrderSuggestion.h"

#include <map>

namespace {

int usage()
{
    cliErr(
        QStringLiteral("usage: orvik [--home DIR] order open ID | order set ORDERID INVITEMID QTY | "
                       "order history ORDERID | order marks ORDERID [--days N] | "
                       "order suggest [--weeks W] [--cover C] [--budget B] [--create]"));
    return 2;
}

bool parseInt(const QString& text, qlonglong& value)
{
    bool ok = false;
    value = text.toLongLong(&ok);
    return ok;
}

struct OrderSession {
    explicit OrderSession(TdmlMain& dm)
        : ui([](const QString&) {}, [](const QString& message) { cliErr(message); }),
          rules(dm, ui),
          lifecycle(dm, rules, ui)
    {
        lifecycle.Quiet = true;
    }
    LineOrderUi ui;
    OrderItemRules rules;
    OrderLifecycle lifecycle;
};

int runOpen(TdmlMain& dm, qlonglong id)
{
    if (id < -1 || id > std::numeric_limits<qint32>::max()) return usage();
    OrderSession session(dm);
    session.lifecycle.OpenOrder(static_cast<int>(id));
    cliOut(QString::number(dm.CurrentOrderID));
    return 0;
}

int runSet(TdmlMain& dm, qlonglong orderId, qlonglong invItemId, qlonglong quantity)
{
    if (orderId <= 0 || orderId > std::numeric_limits<qint32>::max() || quantity < 0 ||
        quantity > std::numeric_limits<qint32>::max())
        return usage();
    OrderSession session(dm);
    // Only the order asked for: opening an unknown id would fall back to another order.
    Query& orders = dm.qryOrders;
    orders.Close();
    orders.Open();
    if (!orders.Locate(QStringLiteral("ORDERID"), static_cast<int>(orderId)))
        throw OrvikError(QStringLiteral("Заказ %1 не найден").arg(orderId));
    if (orders.FieldByName(QStringLiteral("ISSENT")).AsInteger() == 1)
        throw OrvikError(QStringLiteral("Редактирование отправленных заказов не допускается"));
    session.lifecycle.OpenOrder(static_cast<int>(orderId));
    if (session.ui.Page != OrderPage::OrdEdit)  // corrections were shown: open it again, as "Закрыть" does
        session.lifecycle.OpenOrder(static_cast<int>(orderId));
    Query& lst = dm.qryOImLst;
    if (!lst.Locate(QStringLiteral("INVITEMID"), static_cast<int>(invItemId)))
        throw OrvikError(QStringLiteral("Позиция %1 отсутствует в прайс-листе заказа").arg(invItemId));

    if (quantity == 0)
        session.rules.ClearRowQuantity();
    else
        session.rules.SetRowQuantity(quantity);

    const Field count = lst.FieldByName(QStringLiteral("DRUGCOUNT"));
    const Field price = lst.FieldByName(QStringLiteral("DRUGOCOSTR"));
    const bool stored = !count.IsNull() && count.AsInteger() > 0;
    cliOut(QStringLiteral("%1\t%2")
               .arg(stored ? count.AsInteger() : 0)
               .arg(MoneyText(stored ? price.AsFloat() : 0.0, QStringLiteral("."))));
    return 0;
}

QString oneLine(QString text)
{
    return text.replace(QLatin1Char('\t'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
}

QString countText(const QVariant& v)
{
    return v.isNull() ? QString() : QString::number(v.toLongLong());
}

QString moneyText(const QVariant& v)
{
    return v.isNull() ? QString() : MoneyText(v.toDouble(), QStringLiteral("."));
}

void requireOrder(TdmlMain& dm, qlonglong orderId)
{
    Query& orders = dm.qryOrders;
    orders.Close();
    orders.Open();
    if (orderId <= 0 || orderId > std::numeric_limits<qint32>::max() ||
        !orders.Locate(QStringLiteral("ORDERID"), static_cast<int>(orderId)))
        throw OrvikError(QStringLiteral("Заказ %1 не найден").arg(orderId));
}

int runHistory(TdmlMain& dm, qlonglong orderId)
{
    requireOrder(dm, orderId);
    cliOut(
        QStringLiteral("time\tstation\tcause\tinvitemid\ttitle\tmaker\told_count\tnew_count\told_price\t"
                       "new_price"));
    for (const OrderJournalEntry& e : ReadOrderJournal(dm, static_cast<int>(orderId))) {
        const QStringList columns = {
            e.changedAt.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")),
            oneLine(e.station),
            e.cause,
            QString::number(e.invItemId),
            oneLine(e.title),
            oneLine(e.maker),
            countText(e.oldCount),
            countText(e.newCount),
            moneyText(e.oldPrice),
            moneyText(e.newPrice),
        };
        cliOut(columns.join(QLatin1Char('\t')));
    }
    return 0;
}

int runMarks(TdmlMain& dm, qlonglong orderId, std::optional<int> days)
{
    requireOrder(dm, orderId);
    const int id = static_cast<int>(orderId);
    AlreadyOrdered marks;
    marks.Load(dm, id, days ? *days : ReadOrderingSettings(dm).orderedDays, Clock::today());
    struct Row {
        QString title, maker;
        QVariant onOrder;
    };
    std::map<int, Row> rows;
    for (int item : marks.Positions()) rows[item];
    fb::Statement lines(dm.tranOrvikClient,
                        QStringLiteral("SELECT INVITEMID, DRUGCOUNT FROM TBLORDERITEMS WHERE ORDERID = :O"));
    lines.SetParam(QStringLiteral("O"), id);
    for (const QVariantList& l : lines.FetchAll()) rows[l.value(0).toInt()].onOrder = l.value(1);
    fb::Statement titles(
        dm.tranOrvikClient,
        QStringLiteral("SELECT CAST(COALESCE(D.DRUGTITLE, '') || ' ' || COALESCE(F.OUTFORMTITLE, '') "
                       "AS VARCHAR(101)), M.MAKERTITLE FROM TBLINVITEMS I "
                       "LEFT JOIN TBLDRUGS D ON D.DRUGID = I.DRUGID "
                       "LEFT JOIN TBLOUTFORMS F ON F.OUTFORMID = I.OUTFORMID "
                       "LEFT JOIN TBLMAKERS M ON M.MAKERID = I.MAKERID WHERE I.INVITEMID = :I"));
    Query& cost = dm.qryGetCost;
    cliOut(QStringLiteral(
        "invitemid\ttitle\tmaker\ton_order\tordered\tprice\tlast_price\tlast_order\tlast_date\t"
        "percent"));
    for (auto& [item, row] : rows) {
        titles.SetParam(QStringLiteral("I"), item);
        const QVariantList t = titles.FetchAll().value(0);
        cost.Close();
        for (const char* p : {"DRUGID", "OUTFORMID", "MAKERID", "ISLIMITLIFE", "DRUGCOUNT"})
            cost.SetParam(QString::fromLatin1(p), 0);
        cost.SetParam(QStringLiteral("INVITEMID"), item);
        cost.Open();
        const QVariant price =
            cost.IsEmpty() ? QVariant() : cost.FieldByName(QStringLiteral("DRUGOCOSTR")).Value();
        cost.Close();
        const std::optional<LastPrice> last = ReadLastPrice(dm, item);
        std::optional<double> percent;
        if (last && !price.isNull()) percent = PriceChangePercent(*last, price.toDouble());
        const QStringList columns = {
            QString::number(item),
            oneLine(t.value(0).toString().trimmed()),
            oneLine(t.value(1).toString()),
            countText(row.onOrder),
            marks.TextOf(item).replace(QLatin1Char('\n'), QStringLiteral("; ")),
            moneyText(price),
            last ? moneyText(last->price) : QString(),
            last ? QString::number(last->orderId) : QString(),
            last ? last->date.toString(QStringLiteral("yyyy-MM-dd")) : QString(),
            percent ? MoneyText(*percent, QStringLiteral(".")) : QString(),
        };
        cliOut(columns.join(QLatin1Char('\t')));
    }
    return 0;
}

QString hundredthsText(qint64 hundredths)
{
    return KopecksText(hundredths);
}

int runSuggest(TdmlMain& dm, const SuggestionParams& params, bool create)
{
    OrderSession session(dm);
    const OrderSuggestion suggestion =
        SuggestOrder(dm, params, session.lifecycle.NewOrderFullPrice(), Clock::today());
    if (create) {
        if (suggestion.lines.isEmpty()) throw OrvikError(EmptySuggestionText(suggestion));
        cliOut(QString::number(
            CreateSuggestedOrder(dm, session.lifecycle, session.rules, session.ui, suggestion.lines)));
        return 0;
    }
    cliOut(QStringLiteral("invitemid\ttitle\tmaker\tweekly_use\ton_order\tstock\tproposed\tprice\tsum"));
    for (const SuggestedLine& line : suggestion.lines) {
        const QStringList columns = {
            QString::number(line.invItemId),
            oneLine(line.title),
            oneLine(line.maker),
            hundredthsText(WeeklyUseHundredths(line.used, params.weeks)),
            QString::number(line.onOrders),
            QString::number(line.stock),
            QString::number(line.proposed),
            KopecksText(line.priceKopecks),
            KopecksText(line.sumKopecks()),
        };
        cliOut(columns.join(QLatin1Char('\t')));
    }
    return 0;
}

// The options of "order suggest"; false for anything else.
bool parseSuggest(QStringList args, SuggestionParams& params, bool& create)
{
    create = args.removeAll(QStringLiteral("--create")) > 0;
    for (int i = 0; i < args.size(); i += 2) {
        if (i + 1 >= args.size()) return false;
        const QString& option = args[i];
        const QString& value = args[i + 1];
        qlonglong n = 0;
        if (option == QLatin1String("--weeks")) {
            if (!parseInt(value, n) || n < 1 || n > kSuggestMaxWeeks) return false;
            params.weeks = int(n);
        } else if (option == QLatin1String("--cover")) {
            if (!parseInt(value, n) || n < 1 || n > kSuggestMaxCover) return false;
            params.cover = int(n);
        } else if (option == QLatin1String("--budget")) {
            std::optional<qint64> kopecks;
            if (!ParseMoneyKopecks(value, kopecks) || !kopecks) return false;
            params.budgetKopecks = kopecks;
        } else {
            return false;
        }
    }
    return true;
}

int runOrder(const CliContext& context)
{
    const QStringList& args = context.args;
    if (args.isEmpty()) return usage();
    qlonglong a = 0, b = 0, c = 0;
    std::optional<int> days;
    SuggestionParams suggest;
    bool create = false;
    if (args[0] == QLatin1String("suggest")) {
        if (!parseSuggest(args.mid(1), suggest, create)) return usage();
    } else if (args[0] == QLatin1String("open")) {
        if (args.size() != 2 || !parseInt(args[1], a)) return usage();
    } else if (args[0] == QLatin1String("set")) {
        if (args.size() != 4 || !parseInt(args[1], a) || !parseInt(args[2], b) || !parseInt(args[3], c))
            return usage();
    } else if (args[0] == QLatin1String("history")) {
        if (args.size() != 2 || !parseInt(args[1], a)) return usage();
    } else if (args[0] == QLatin1String("marks")) {
        if (args.size() == 4 && args[2] == QLatin1String("--days")) {
            if (!parseInt(args[3], b) || b < 0 || b > 36600) return usage();
            days = static_cast<int>(b);
        } else if (args.size() != 2) {
            return usage();
        }
        if (!parseInt(args[1], a)) return usage();
    } else {
        return usage();
    }
    TdmlMain dm([](const QString& message) { cliErr(message); });
    if (dm.UpgradeFailed()) return 1;
    if (args[0] == QLatin1String("suggest")) return runSuggest(dm, suggest, create);
    if (args[0] == QLatin1String("history")) return runHistory(dm, a);
    if (args[0] == QLatin1String("marks")) return runMarks(dm, a, days);
    return args[0] == QLatin1String("open") ? runOpen(dm, a) : runSet(dm, a, b, c);
}

const CliRegistrar registrar(CliCommand{
    QStringLiteral("order"),
    QStringLiteral("order open ID | order set ORDERID INVITEMID QTY | order history ORDERID | "
                   "order marks ORDERID [--days N] | order suggest [--weeks W] [--cover C] [--budget B] "
                   "[--create]"),
    runOrder});

}  // namespace
