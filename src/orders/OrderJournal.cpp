/*
 * Reads one order's journal through qryOrderJournal into a list of entries in the query's row
 * order. It also turns the stored cause codes into the Russian words the journal dialog shows.
 */
#include "orders/OrderJournal.h"

#include "database/datMain.h"

QList<OrderJournalEntry> ReadOrderJournal(TdmlMain& dm, int orderId)
{
    Query& q = dm.qryOrderJournal;
    q.Close();
    q.SetParam(QStringLiteral("OrderID"), orderId);
    q.Open();
    QList<OrderJournalEntry> entries;
    // The query is reopened for each call and closed after the last row, so it holds nothing
    // between calls.
    for (q.First(); !q.Eof(); q.Next()) {
        OrderJournalEntry e;
        e.id = q.FieldByName(QStringLiteral("JOURNALID")).AsInteger();
        e.changedAt = q.FieldByName(QStringLiteral("CHANGEDAT")).AsDateTime();
        e.station = q.FieldByName(QStringLiteral("STATION")).AsString();
        e.cause = q.FieldByName(QStringLiteral("CAUSE")).AsString();
        e.invItemId = q.FieldByName(QStringLiteral("INVITEMID")).AsInteger();
        e.title = q.FieldByName(QStringLiteral("TITLE")).AsString().trimmed();
        e.maker = q.FieldByName(QStringLiteral("MAKERTITLE")).AsString();
        // Counts and prices stay QVariant, so a null, meaning no line before or after the change,
        // is kept as null.
        e.oldCount = q.FieldByName(QStringLiteral("OLDCOUNT")).Value();
        e.newCount = q.FieldByName(QStringLiteral("NEWCOUNT")).Value();
        e.oldPrice = q.FieldByName(QStringLiteral("OLDPRICE")).Value();
        e.newPrice = q.FieldByName(QStringLiteral("NEWPRICE")).Value();
        entries << e;
    }
    q.Close();
    return entries;
}

QString JournalCauseText(const QString& cause)
{
    if (cause == QLatin1String("typed")) return QStringLiteral("ввод");
    if (cause == QLatin1String("deleted")) return QStringLiteral("удаление");
    if (cause == QLatin1String("imported")) return QStringLiteral("импорт");
    if (cause == QLatin1String("receive")) return QStringLiteral("приём прайс-листа");
    if (cause == QLatin1String("corrected")) return QStringLiteral("проверка заказа");
    if (cause == QLatin1String("copied")) return QStringLiteral("копирование");
    if (cause == QLatin1String("suggested")) return QStringLiteral("предложение заказа");
    // An unknown non-empty code is shown as it is; an empty one is shown as another program's
    // change.
    return cause.isEmpty() ? QStringLiteral("другая программа") : cause;
}
