/*
 * Builds rows for the price-import tests: catalogue entries, price rows in TBLINVITEMS, staged
 * rows in TBLTMPINVITEMS, orders and their lines, plus readers for order totals. A test fills a
 * PriceRow with designated initializers, overriding only the fields it checks. It passes the row
 * either to addPrice for an existing row or to stage for the incoming list. runPriceImport then
 * executes the stored procedure over whatever was staged. Both writers bind the same parameter map
 * from rowParams, so the two tables receive the same column set.
 */
#pragma once

#include "DbFixture.h"

#include <QDate>

namespace dbtest {

// Small builders for catalogue, price, staging and order rows.
struct PriceRow {
    // Defaults point at catalogue entry 1, so a test sets only the fields it means to check.
    int drug = 1, form = 1, maker = 1;
    double price = 100;
    int stock = 10, extra = 0;
    int limitLife = 0;
    QVariant dateMin = QVariant(), dateMax = QVariant();
    int nds = 10;
    QString pack = QStringLiteral("10");
    QVariant goods = QVariant();
    QVariant margin = QVariant(), makerCost = QVariant();
};

// UPDATE OR INSERT lets a test register the same ids again without a duplicate-key failure.
inline void addCatalogue(Db& db, int drug, const QString& drugTitle, int form, const QString& formTitle,
                         int maker, const QString& makerTitle, int lifeDrug = 0)
{
    db.exec(
        QStringLiteral("UPDATE OR INSERT INTO TBLDRUGS (DRUGID, DRUGTITLE, ISLIFEDRUG) VALUES (:A, :B, :C)"),
        {{"A", drug}, {"B", drugTitle}, {"C", lifeDrug}});
    db.exec(QStringLiteral("UPDATE OR INSERT INTO TBLOUTFORMS (OUTFORMID, OUTFORMTITLE) VALUES (:A, :B)"),
            {{"A", form}, {"B", formTitle}});
    db.exec(QStringLiteral("UPDATE OR INSERT INTO TBLMAKERS (MAKERID, MAKERTITLE) VALUES (:A, :B)"),
            {{"A", maker}, {"B", makerTitle}});
}

inline QVariantMap rowParams(const PriceRow& r)
{
    // Keys must match the placeholders in both addPrice and stage, so a new column needs a key
    // here and an entry in both statements.
    return {{"D", r.drug},  {"F", r.form},      {"M", r.maker},      {"P", r.price},      {"S", r.stock},
            {"E", r.extra}, {"L", r.limitLife}, {"DMIN", r.dateMin}, {"DMAX", r.dateMax}, {"N", r.nds},
            {"PK", r.pack}, {"G", r.goods},     {"MP", r.margin},    {"MC", r.makerCost}};
}

// Returns the new INVITEMID.
inline int addPrice(Db& db, const PriceRow& r)
{
    db.exec(QStringLiteral("INSERT INTO TBLINVITEMS (DRUGID, OUTFORMID, MAKERID, DRUGOCOSTR, REMSTOCK, "
                           "REMEXTRA, ISLIMITLIFE, "
                           "OUTDATEMIN, OUTDATEMAX, NDS, PACK, GOODSID, MARGINPERCENT, MAKERCOST) "
                           "VALUES (:D, :F, :M, :P, :S, :E, :L, :DMIN, :DMAX, :N, :PK, :G, :MP, :MC)"),
            rowParams(r));
    // The new id is read as the table's largest, which relies on the just-inserted row getting the
    // highest INVITEMID.
    return db.value(QStringLiteral("SELECT MAX(INVITEMID) FROM TBLINVITEMS")).toInt();
}

inline void stage(Db& db, const PriceRow& r)
{
    db.exec(QStringLiteral("INSERT INTO TBLTMPINVITEMS (DRUGID, OUTFORMID, MAKERID, DRUGOCOSTR, REMSTOCK, "
                           "REMEXTRA, ISLIMITLIFE, "
                           "OUTDATEMIN, OUTDATEMAX, NDS, PACK, GOODSID, MARGINPERCENT, MAKERCOST) "
                           "VALUES (:D, :F, :M, :P, :S, :E, :L, :DMIN, :DMAX, :N, :PK, :G, :MP, :MC)"),
            rowParams(r));
}

inline int addOrder(Db& db, int isSent = 0, int fullPrice = 1)
{
    db.exec(QStringLiteral(
                "INSERT INTO TBLORDERS (ORDERDATE, ORDERNO, PAYTYPE, PAYDELAY, SUMMAR, ISSENT, ISFULLPRICE) "
                "VALUES (:D, 'НЗ', 1, 0, 0, :S, :F)"),
            {{"D", QDateTime(QDate(2026, 12, 1), QTime(0, 0))}, {"S", isSent}, {"F", fullPrice}});
    // GEN_ID with step 0 reads the generator's current value without advancing it. That value is
    // the id of this order only if the insert took its ORDERID from GEN_ORDERID.
    return db.value(QStringLiteral("SELECT GEN_ID(GEN_ORDERID, 0) FROM RDB$DATABASE")).toInt();
}

inline int addLine(Db& db, int order, int invItem, int count, double price)
{
    db.exec(
        QStringLiteral(
            "INSERT INTO TBLORDERITEMS (ORDERID, INVITEMID, DRUGCOUNT, DRUGOCOSTR) VALUES (:O, :I, :C, :P)"),
        {{"O", order}, {"I", invItem}, {"C", count}, {"P", price}});
    return db.value(QStringLiteral("SELECT MAX(ORDERITEMID) FROM TBLORDERITEMS")).toInt();
}

inline double orderSum(Db& db, int order)
{
    return db.value(QStringLiteral("SELECT SUMMAR FROM TBLORDERS WHERE ORDERID = :O"), {{"O", order}})
        .toDouble();
}

inline double linesSum(Db& db, int order)
{
    // COALESCE turns the NULL sum of an order without lines into 0.
    return db
        .value(QStringLiteral(
                   "SELECT COALESCE(SUM(DRUGCOUNT * DRUGOCOSTR), 0) FROM TBLORDERITEMS WHERE ORDERID = :O"),
               {{"O", order}})
        .toDouble();
}

inline void runPriceImport(Db& db)
{
    db.exec(QStringLiteral("EXECUTE PROCEDURE SP_PRICEIMPORT"));
}

}  // namespace dbtest
