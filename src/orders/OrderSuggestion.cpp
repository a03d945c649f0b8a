#include "orders/OrderSuggestion.h"

#include "common/Money.h"
#include "common/OrvikError.h"
#include "database/datMain.h"
#include "orders/OrderItemRules.h"
#include "orders/OrderLifecycle.h"
#include "orders/OrderUi.h"

#include <QDateTime>
#include <QLocale>
#include <QScopedValueRollback>
#include <algorithm>
#include <set>
#include <tuple>
#include <utility>

namespace {

// a / b rounded up, for b > 0 (a may be negative).
qint64 ceilDiv(qint64 a, qint64 b)
{
    // Rounds the quotient up for both signs: ceilDiv(7, 2) = (7+1)/2 = 4, ceilDiv(-7, 2) = -(7/2)
    // = -3, and ceilDiv(0, b) = 0.
    return a > 0 ? (a + b - 1) / b : -((-a) / b);
}

}  // namespace

qint64 WeeklyUseHundredths(qint64 used, int weeks)
{
    if (weeks <= 0) return 0;
    // Rounds used/weeks to the nearest hundredth, half up: used 5, weeks 3 gives (1000+3)/6 = 167,
    // that is 1.67.
    return (used * 200 + weeks) / (2 * qint64(weeks));
}

OrderSuggestion SuggestOrder(TdmlMain& dm, const SuggestionParams& params, int fullPrice, const QDate& today)
{
    if (params.weeks < 1 || params.weeks > kSuggestMaxWeeks || params.cover < 1 ||
        params.cover > kSuggestMaxCover)
        throw OrvikError(QStringLiteral("Неверные параметры предложения заказа"));
    OrderSuggestion suggestion;
    suggestion.params = params;
    suggestion.fullPrice = fullPrice;

    Query& q = dm.qrySuggestOrder;
    q.Close();
    // The window starts 7·weeks days before today, at midnight.
    q.SetParam(QStringLiteral("Since"), QDateTime(today.addDays(-7 * qint64(params.weeks)), QTime(0, 0)));
    q.SetParam(QStringLiteral("Weeks"), params.weeks);
    q.SetParam(QStringLiteral("Cover"), params.cover);
    q.SetParam(QStringLiteral("FullPrice"), fullPrice);
    q.Open();
    // Field indexes are resolved once; rows are then read by index through ValueAt.
    const auto field = [&q](const char* name) { return q.FieldIndex(QString::fromLatin1(name)); };
    const int item = field("INVITEMID"), drug = field("DRUGID"), form = field("OUTFORMID"),
              maker = field("MAKERID"), used = field("USED"), onOrders = field("ONORDERS"),
              stock = field("REMAINDER"), price = field("PRICE"), title = field("TITLE"),
              makerTitle = field("MAKERTITLE");
    // One line per position, should the price list hold two regular rows of it.
    std::set<std::tuple<int, int, int>> seen;
    for (int row = 0; row < q.RecordCount(); ++row) {
        const auto key = std::make_tuple(q.ValueAt(row, drug).toInt(), q.ValueAt(row, form).toInt(),
                                         q.ValueAt(row, maker).toInt());
        // The key is recorded before the price check, so a later copy of a position is skipped
        // even when the first copy had no price.
        if (!seen.insert(key).second) continue;
        const QVariant cost = q.ValueAt(row, price);
        if (cost.isNull()) continue;  // nothing to price the line with
        SuggestedLine line;
        line.invItemId = q.ValueAt(row, item).toInt();
        line.title = q.ValueAt(row, title).toString().trimmed();
        line.maker = q.ValueAt(row, makerTitle).toString();
        line.used = q.ValueAt(row, used).toLongLong();
        line.onOrders = q.ValueAt(row, onOrders).toLongLong();
        line.stock = q.ValueAt(row, stock).toLongLong();
        line.priceKopecks = MoneyKopecks(cost.toDouble());
        // cover x used / weeks - onOrders, in whole packs up, exactly: no fraction is rounded twice.
        const qint64 need = ceilDiv(line.used * params.cover - line.onOrders * params.weeks, params.weeks);
        // Capped by stock, so zero stock or a negative need gives 0 and the line is dropped below.
        line.proposed = std::min(need, line.stock);
        if (line.proposed <= 0) continue;
        // The budget is optional and filled greedily in query row order; a line that would exceed
        // it is counted in overBudget, not cut down.
        if (params.budgetKopecks && suggestion.totalKopecks + line.sumKopecks() > *params.budgetKopecks) {
            ++suggestion.overBudget;
            continue;  // a less used line may still fit what is left
        }
        suggestion.totalKopecks += line.sumKopecks();
        suggestion.lines << line;
    }
    q.Close();
    return suggestion;
}

QString EmptySuggestionText(const OrderSuggestion& suggestion)
{
    // The budget text is used only when a line was really refused for the budget; otherwise
    // nothing was needed in the window.
    if (suggestion.overBudget > 0 && suggestion.params.budgetKopecks)
        return QStringLiteral("Нечего предложить: ни одна позиция не помещается в бюджет %1 р.")
            .arg(MoneyText(double(*suggestion.params.budgetKopecks) / 100, QLocale(), true));
    return QStringLiteral(
               "Нечего предложить: по заказам, отправленным за последние %1 нед., дозаказывать нечего")
        .arg(suggestion.params.weeks);
}

int CreateSuggestedOrder(TdmlMain& dm, OrderLifecycle& lifecycle, OrderItemRules& rules, OrderUi& ui,
                         const QList<SuggestedLine>& lines)
{
    if (lines.isEmpty()) throw OrvikError(QStringLiteral("Нечего предложить"));
    {
        // The proposal was made from the price list as it is: no question about a fresher one.
        const QScopedValueRollback quiet(lifecycle.Quiet, true);
        lifecycle.CloseOrderViews();
        lifecycle.OpenOrder(-1);
    }
    // Checks that a new, unsent order really was opened, with a positive id and an active item
    // list.
    if (dm.CurrentOrderID <= 0 || !dm.qryOImLst.Active() || lifecycle.OpenOrderIsSent())
        throw OrvikError(QStringLiteral("Не удалось открыть новый заказ"));

    QList<std::pair<int, qint64>> quantities;
    for (const SuggestedLine& line : lines) quantities.append({line.invItemId, line.proposed});
    QList<int> missing;
    {
        const LineCauseScope cause(dm, QStringLiteral("suggested"));
        // SetQuantities returns the invItemIds it could not place on the order.
        missing = rules.SetQuantities(quantities);
    }
    if (!missing.isEmpty()) {
        QStringList names;
        // Names are listed in the order of the proposal, each as "title (maker)".
        for (const SuggestedLine& line : lines)
            if (missing.contains(line.invItemId))
                names << line.title + QStringLiteral(" (") + line.maker + u')';
        ui.Ask(QStringLiteral("Нет в прайс-листе заказа, не добавлены: ") + names.join(QStringLiteral("; ")),
               QStringLiteral("Внимание"), mbOK, MsgIcon::Warning);
    }
    // The id of the new order, now the current order.
    return dm.CurrentOrderID;
}
