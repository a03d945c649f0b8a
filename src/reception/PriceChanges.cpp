/*
 * Records and reads the price-list changes of a receive through named queries. RecordPriceChanges
 * opens a query that returns the new receive's id, and CompletePriceChanges runs the new-items
 * query for that id. PriceReceives, FindPriceReceive and ReadPriceChanges read receives and their
 * changes back into plain structs. A fixed table links each change kind to a stored word and a
 * shown caption. The summary line is built from a receive's counts.
 */
#include "reception/PriceChanges.h"

#include "database/NamedQueries.h"
#include "reception/ReceptionDb.h"

#include <array>

namespace {

struct KindNames {
    PriceChangeKind kind;
    const char* word;
    const char* caption;
};

// A function-local static, built on first use and shared by the three lookups below.
const std::array<KindNames, 6>& kindNames()
{
    static const std::array<KindNames, 6> names{{
        {PriceChangeKind::New, "new", "Новая"},
        {PriceChangeKind::Gone, "gone", "Выбыла"},
        {PriceChangeKind::Up, "up", "Подорожала"},
        {PriceChangeKind::Down, "down", "Подешевела"},
        {PriceChangeKind::Back, "back", "Снова в наличии"},
        {PriceChangeKind::Out, "out", "Нет в наличии"},
    }};
    return names;
}

// A null column becomes an invalid QVariant, so callers can tell an absent price or stock from
// zero.
QVariant nullable(Field f)
{
    return f.IsNull() ? QVariant() : f.Value();
}

PriceReceive receiveAtCursor(Query& q)
{
    PriceReceive r;
    r.id = q.FieldByName(QStringLiteral("RECEIVEID")).AsInteger();
    r.receivedAt = q.FieldByName(QStringLiteral("RECEIVEDAT")).AsDateTime();
    r.newCount = q.FieldByName(QStringLiteral("NEWCOUNT")).AsInteger();
    r.goneCount = q.FieldByName(QStringLiteral("GONECOUNT")).AsInteger();
    r.upCount = q.FieldByName(QStringLiteral("UPCOUNT")).AsInteger();
    r.downCount = q.FieldByName(QStringLiteral("DOWNCOUNT")).AsInteger();
    r.backCount = q.FieldByName(QStringLiteral("BACKCOUNT")).AsInteger();
    r.outCount = q.FieldByName(QStringLiteral("OUTCOUNT")).AsInteger();
    return r;
}

}  // namespace

QString PriceChangeKindWord(PriceChangeKind kind)
{
    // A kind missing from the table gives an empty string.
    for (const KindNames& n : kindNames())
        if (n.kind == kind) return QString::fromLatin1(n.word);
    return {};
}

std::optional<PriceChangeKind> PriceChangeKindFromWord(const QString& word)
{
    // The match is exact and case-sensitive: "Up" gives nullopt.
    for (const KindNames& n : kindNames())
        if (word == QLatin1String(n.word)) return n.kind;
    return std::nullopt;
}

QString PriceChangeKindCaption(PriceChangeKind kind)
{
    for (const KindNames& n : kindNames())
        if (n.kind == kind) return QString::fromUtf8(n.caption);
    return {};
}

std::optional<int> RecordPriceChanges(ReceptionDb& db, const QDateTime& receivedAt)
{
    Query& q = db.Queries().qryPriceChangesRecord;
    q.Close();
    q.SetParam(QStringLiteral("ReceivedAt"), receivedAt);
    q.Open();
    const Field id = q.FieldByName(QStringLiteral("RECEIVEID"));
    const std::optional<int> result =
        q.IsEmpty() || id.IsNull() ? std::nullopt : std::optional(id.AsInteger());
    q.Close();
    return result;
}

void CompletePriceChanges(ReceptionDb& db, int receiveId)
{
    Query& q = db.Queries().qryPriceChangesNewItems;
    q.SetParam(QStringLiteral("ReceiveID"), receiveId);
    q.ExecSQL();
}

QList<PriceReceive> PriceReceives(NamedQueries& queries)
{
    Query& q = queries.qryPriceReceives;
    q.Close();
    q.Open();
    QList<PriceReceive> receives;
    for (q.First(); !q.Eof(); q.Next()) receives.append(receiveAtCursor(q));
    q.Close();
    return receives;
}

// Reads every receive and scans them in order; an id not found gives nullopt.
std::optional<PriceReceive> FindPriceReceive(NamedQueries& queries, int receiveId)
{
    for (const PriceReceive& r : PriceReceives(queries))
        if (r.id == receiveId) return r;
    return std::nullopt;
}

QList<PriceChange> ReadPriceChanges(NamedQueries& queries, int receiveId, std::optional<PriceChangeKind> kind)
{
    Query& q = queries.qryPriceChanges;
    q.Close();
    q.SetParam(QStringLiteral("ReceiveID"), receiveId);
    q.SetParam(QStringLiteral("Kind"), kind ? int(*kind) : 0);
    q.Open();
    QList<PriceChange> changes;
    // RecordCount is used only as a size hint; the loop below decides how many changes are
    // appended.
    changes.reserve(q.RecordCount());
    for (q.First(); !q.Eof(); q.Next()) {
        PriceChange c;
        // The stored integer is cast to the enum without checking it against the known kinds.
        c.kind = PriceChangeKind(q.FieldByName(QStringLiteral("CHANGEKIND")).AsInteger());
        c.invItemId = q.FieldByName(QStringLiteral("INVITEMID")).AsInteger();
        // Titles are trimmed of surrounding spaces; maker names are taken as stored.
        c.title = q.FieldByName(QStringLiteral("TITLE")).AsString().trimmed();
        c.maker = q.FieldByName(QStringLiteral("MAKERTITLE")).AsString();
        c.limitLife = q.FieldByName(QStringLiteral("ISLIMITLIFE")).AsInteger() == 1;
        c.outDateMin = q.FieldByName(QStringLiteral("OUTDATEMIN")).AsDate();
        c.oldPrice = nullable(q.FieldByName(QStringLiteral("OLDPRICE")));
        c.newPrice = nullable(q.FieldByName(QStringLiteral("NEWPRICE")));
        c.percent = nullable(q.FieldByName(QStringLiteral("CHANGEPERCENT")));
        c.oldStock = nullable(q.FieldByName(QStringLiteral("OLDSTOCK")));
        c.newStock = nullable(q.FieldByName(QStringLiteral("NEWSTOCK")));
        changes.append(c);
    }
    q.Close();
    return changes;
}

QString PriceChangesSummaryLine(const PriceReceive& receive)
{
    // Stock that came and went alone does not change the list the line speaks of.
    if (receive.newCount + receive.goneCount + receive.upCount + receive.downCount == 0) return {};
    return QStringLiteral("Изменения прайс-листа: новых %1, выбыло %2, подорожало %3, подешевело %4")
        .arg(receive.newCount)
        .arg(receive.goneCount)
        .arg(receive.upCount)
        .arg(receive.downCount);
}
