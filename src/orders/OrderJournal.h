#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>

class TdmlMain;

// One change of an order line as the journal of the order keeps it (TBLORDERJOURNAL).
struct OrderJournalEntry {
    int id = 0;
    QDateTime changedAt;
    QString station;  // "user@host" of the workstation that wrote it
    QString cause;    // typed, deleted, imported, receive, corrected, copied, suggested; empty: unknown
    int invItemId = 0;
    QString title;
    QString maker;
    QVariant oldCount, newCount;  // null: no line before / after
    QVariant oldPrice, newPrice;
};

// The journal of one order, its entries in the order they were made.
QList<OrderJournalEntry> ReadOrderJournal(TdmlMain& dm, int orderId);

// The cause in words for the journal dialog ("ввод", "приём прайс-листа", ...).
QString JournalCauseText(const QString& cause);
