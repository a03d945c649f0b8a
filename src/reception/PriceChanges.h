#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>
#include <optional>

class NamedQueries;
class ReceptionDb;

// What a receive changed in the price list against the list before it, per position (drug,
// form, maker, and a short-life lot's expiry date). The database keeps the last ten receives.
enum class PriceChangeKind { New = 1, Gone = 2, Up = 3, Down = 4, Back = 5, Out = 6 };

// "new", "gone", "up", "down", "back", "out" (the command line's words) and back.
QString PriceChangeKindWord(PriceChangeKind kind);
std::optional<PriceChangeKind> PriceChangeKindFromWord(const QString& word);
// The kind as the window names it ("Новая", "Выбыла", "Подорожала", ...).
QString PriceChangeKindCaption(PriceChangeKind kind);

struct PriceReceive {
    int id = 0;
    QDateTime receivedAt;
    int newCount = 0, goneCount = 0, upCount = 0, downCount = 0, backCount = 0, outCount = 0;
    bool Changed() const { return newCount + goneCount + upCount + downCount + backCount + outCount > 0; }
};

struct PriceChange {
    PriceChangeKind kind = PriceChangeKind::New;
    int invItemId = 0;  // the position's price row; 0 when it has none
    QString title;      // drug and form
    QString maker;
    bool limitLife = false;
    QDate outDateMin;             // a short-life lot's expiry date
    QVariant oldPrice, newPrice;  // list prices (before the customer's discount); null: none
    QVariant percent;             // change of the price in percent, two decimals; null: none
    QVariant oldStock, newStock;  // main and extra remainder together; null: none
};

// Before the merge, in the receive's unit of work: records what the staged list changes.
// Returns the receive's id, or nothing for the first list (nothing to compare with).
std::optional<int> RecordPriceChanges(ReceptionDb& db, const QDateTime& receivedAt);
// After the merge: positions new to the list learn their price rows.
void CompletePriceChanges(ReceptionDb& db, int receiveId);

// The receives kept, the last first.
QList<PriceReceive> PriceReceives(NamedQueries& queries);
std::optional<PriceReceive> FindPriceReceive(NamedQueries& queries, int receiveId);
// One receive's changes, the largest first; `kind` empty: every kind.
QList<PriceChange> ReadPriceChanges(NamedQueries& queries, int receiveId,
                                    std::optional<PriceChangeKind> kind = std::nullopt);

// The receive summary's line, "Изменения прайс-листа: новых N, выбыло N, подорожало N,
// подешевело N"; empty when no position came, went or changed its price.
QString PriceChangesSummaryLine(const PriceReceive& receive);
