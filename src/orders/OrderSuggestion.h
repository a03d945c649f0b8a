#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <optional>

class TdmlMain;
class OrderItemRules;
class OrderLifecycle;
struct OrderUi;

// "Предложить заказ": a new order made from what the pharmacy ordered lately. Each position
// (drug, form, maker) used on the orders sent in the last `weeks` weeks is proposed for
// `cover` weeks of its average weekly use, less what the unsent orders already hold, in whole
// packs (rounded up), at most its stock; a budget keeps the most used lines first.

struct SuggestionParams {
    int weeks = 8;  // the history: orders sent in the last weeks (their date from today less 7 x weeks)
    int cover = 1;  // the weeks the order is to last
    std::optional<qint64> budgetKopecks;  // none: no cap
};
// The ranges the command line and the dialog take.
constexpr int kSuggestMaxWeeks = 104;
constexpr int kSuggestMaxCover = 52;

struct SuggestedLine {
    int invItemId = 0;  // the position's regular price row, where the quantity is typed
    QString title, maker;
    qint64 used = 0;      // packs on the orders sent in the weeks
    qint64 onOrders = 0;  // packs on the unsent orders (every row of the position)
    qint64 stock = 0;     // as the new order's price-list type counts it
    qint64 proposed = 0;
    qint64 priceKopecks = 0;  // today's price of a typed quantity (SP_GETCOST)
    qint64 sumKopecks() const { return proposed * priceKopecks; }
};

struct OrderSuggestion {
    SuggestionParams params;
    int fullPrice = 1;
    QList<SuggestedLine> lines;  // the most used first
    qint64 totalKopecks = 0;
    int overBudget = 0;  // lines left out for the budget
};

// The proposal for an order of the price-list type `fullPrice` (stock with the extra remainder
// or without), read in one statement (qrySuggestOrder). Skipped: positions no longer in the
// distributor's list, without stock, without a price, whose unsent orders already cover the
// weeks, and (with a budget) each line that no longer fits what the lines of more use left.
OrderSuggestion SuggestOrder(TdmlMain& dm, const SuggestionParams& params, int fullPrice, const QDate& today);

// The average weekly use, used / weeks, in hundredths with a half up.
qint64 WeeklyUseHundredths(qint64 used, int weeks);

// Makes the proposal a new unsent order as "Новый заказ" and typing would: the order opened as
// OpenOrder(-1) opens one (the oldest empty order is taken again; without questions), each
// quantity written through the item rules (the stock cut with its message, SP_GETCOST's price,
// the write), all lines in one unit of work, their journal naming the cause "suggested". A line
// whose position the new order's price grid no longer shows is left out and named to `ui`.
// Returns the order's id. An empty proposal is an error ("Нечего предложить").
int CreateSuggestedOrder(TdmlMain& dm, OrderLifecycle& lifecycle, OrderItemRules& rules, OrderUi& ui,
                         const QList<SuggestedLine>& lines);

// "Нечего предложить: ..." for an empty proposal: nothing lacks, or nothing fits the budget.
QString EmptySuggestionText(const OrderSuggestion& suggestion);
