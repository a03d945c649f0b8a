/*
 * Tests the price list merge. Each test seeds TBLINVITEMS with addPrice, fills the staging table
 * with stage, runs runPriceImport, then checks the resulting rows. SetUp adds two catalogue
 * positions, 1 and 2; rows that give no drug, form or maker use position 1, as the query on DRUGID
 * = 1 in the vanished-position test shows. The tests fix the rules of the merge: an ordinary row
 * is matched and updated, short-life rows are kept apart by expiry date, positions that vanished
 * from the list keep their row with nothing in stock, and lines of unsent orders are priced again.
 */
#include "PriceFixture.h"

using namespace dbtest;

namespace {

class PriceImport : public DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        // Opened after the base SetUp has prepared the file.
        db = std::make_unique<Db>(file);
        addCatalogue(*db, 1, QStringLiteral("Аспирин"), 1, QStringLiteral("табл. 500мг №10"), 1,
                     QStringLiteral("Байер"));
        addCatalogue(*db, 2, QStringLiteral("Цитрамон"), 2, QStringLiteral("табл. №6"), 2,
                     QStringLiteral("Фармстандарт"));
    }
    void TearDown() override
    {
        // Closed before the base TearDown cleans up the file.
        db.reset();
        DatabaseTest::TearDown();
    }
    qint64 count(const QString& where = QStringLiteral("1=1"))
    {
        // where is pasted into the SQL as text; the default 1=1 counts every row.
        return db->value(QStringLiteral("SELECT COUNT(*) FROM TBLINVITEMS WHERE ") + where).toLongLong();
    }
    std::unique_ptr<Db> db;
};

// Two different expiry dates; kJan comes before kMar.
const QDate kJan(2027, 1, 31);
const QDate kMar(2027, 3, 31);

}  // namespace

TEST_F(PriceImport, RepeatedOrdinaryPositionUpdatesItsRowAndNewOneIsAdded)
{
    // Staged 120/8/3/18 replaces the price, stock, extra stock and NDS of row id. PACK and GOODSID
    // keep their old values 'old' and 77.
    const int id = addPrice(*db, {.price = 100, .stock = 5, .pack = QStringLiteral("old"), .goods = 77});
    stage(*db, {.price = 120, .stock = 8, .extra = 3, .nds = 18, .pack = QStringLiteral("new"), .goods = 88});
    // Position 2 has no row yet, so it is added and takes its GOODSID 99 from the list.
    stage(*db, {.drug = 2, .form = 2, .maker = 2, .price = 50, .stock = 1, .goods = 99});
    runPriceImport(*db);

    EXPECT_EQ(count(), 2);
    const auto row =
        db->rows(QStringLiteral("SELECT DRUGOCOSTR, REMSTOCK, REMEXTRA, NDS, PACK, GOODSID FROM TBLINVITEMS "
                                "WHERE INVITEMID = :I"),
                 {{"I", id}})
            .first();
    EXPECT_DOUBLE_EQ(row[0].toDouble(), 120);
    EXPECT_EQ(row[1].toInt(), 8);
    EXPECT_EQ(row[2].toInt(), 3);
    EXPECT_EQ(row[3].toInt(), 18);
    EXPECT_EQ(row[4].toString(), QStringLiteral("old")) << "PACK of an existing row stays";
    EXPECT_EQ(row[5].toInt(), 77) << "GOODSID of an existing row stays";
    EXPECT_EQ(db->value(QStringLiteral("SELECT GOODSID FROM TBLINVITEMS WHERE DRUGID = 2")).toInt(), 99);
}

TEST_F(PriceImport, ShortLifePositionIsHeldApartPerExpiryDate)
{
    addPrice(*db, {.price = 90, .limitLife = 1, .dateMin = kJan});
    stage(*db, {.price = 80, .limitLife = 1, .dateMin = kMar});
    runPriceImport(*db);
    EXPECT_EQ(count(QStringLiteral("ISLIMITLIFE = 1")), 2) << "a new expiry date adds a row";

    // The same date again adds nothing.
    db->exec(QStringLiteral("DELETE FROM TBLTMPINVITEMS"));
    stage(*db, {.price = 70, .limitLife = 1, .dateMin = kMar});
    runPriceImport(*db);
    EXPECT_EQ(count(QStringLiteral("ISLIMITLIFE = 1")), 2);
}

TEST_F(PriceImport, LastStagingRowProcessedWinsForEveryMatchingRow)
{
    const int jan = addPrice(*db, {.price = 90, .limitLife = 1, .dateMin = kJan});
    const int mar = addPrice(*db, {.price = 95, .limitLife = 1, .dateMin = kMar});
    // Both staged rows match both existing rows. Each row ends with the values of the row
    // processed last: 65, stock 2, kMar, 7.25. Even the January row takes the March date.
    stage(*db, {.price = 60, .stock = 1, .limitLife = 1, .dateMin = kJan, .margin = 5.5});
    stage(*db, {.price = 65, .stock = 2, .limitLife = 1, .dateMin = kMar, .margin = 7.25});
    runPriceImport(*db);

    EXPECT_EQ(count(), 2);
    for (int id : {jan, mar}) {
        const auto row =
            db->rows(QStringLiteral("SELECT DRUGOCOSTR, REMSTOCK, OUTDATEMIN, MARGINPERCENT FROM TBLINVITEMS "
                                    "WHERE INVITEMID = :I"),
                     {{"I", id}})
                .first();
        EXPECT_DOUBLE_EQ(row[0].toDouble(), 65) << id;
        EXPECT_EQ(row[1].toInt(), 2) << id;
        EXPECT_EQ(row[2].toDate(), kMar) << id;
        EXPECT_DOUBLE_EQ(row[3].toDouble(), 7.25) << id;
    }
}

TEST_F(PriceImport, ShortLifeRowWithoutExpiryDateIsNotAddedAgainOnEveryImport)
{
    // With no expiry date on either row, the position counts as matched, and the row count stays
    // 1.
    addPrice(*db, {.price = 90, .limitLife = 1});
    stage(*db, {.price = 80, .limitLife = 1});
    runPriceImport(*db);
    EXPECT_EQ(count(), 1);
}

TEST_F(PriceImport, VanishedPositionKeepsItsRowWithNothingInStock)
{
    // Position 2 is not in the new list: its stock 7 and extra 4 become 0, and the margin is
    // cleared.
    const int gone = addPrice(*db, {.drug = 2, .form = 2, .maker = 2, .stock = 7, .extra = 4, .margin = 3.0});
    addPrice(*db, {.stock = 5});
    stage(*db, {.stock = 6});
    runPriceImport(*db);
    const auto row = db->rows(QStringLiteral("SELECT REMSTOCK, REMEXTRA, MARGINPERCENT, MAKERCOST FROM "
                                             "TBLINVITEMS WHERE INVITEMID = :I"),
                              {{"I", gone}})
                         .first();
    EXPECT_EQ(row[0].toInt(), 0);
    EXPECT_EQ(row[1].toInt(), 0);
    EXPECT_TRUE(row[2].isNull()) << "extra price columns come only from the new list";
    EXPECT_TRUE(row[3].isNull());
    EXPECT_EQ(db->value(QStringLiteral("SELECT REMSTOCK FROM TBLINVITEMS WHERE DRUGID = 1")).toInt(), 6);
}

TEST_F(PriceImport, ShortLifeAndOrdinaryRowsOfOnePositionAreSeparate)
{
    addPrice(*db, {.price = 100, .stock = 3});
    // A short-life row does not match the ordinary row of the same position. It is added, and the
    // ordinary row keeps its price of 100 with stock 0.
    stage(*db, {.price = 50, .stock = 9, .limitLife = 1, .dateMin = kJan});
    runPriceImport(*db);
    EXPECT_EQ(count(), 2);
    EXPECT_EQ(db->value(QStringLiteral("SELECT REMSTOCK FROM TBLINVITEMS WHERE ISLIMITLIFE = 0")).toInt(), 0)
        << "the ordinary row vanished from the list";
    EXPECT_DOUBLE_EQ(
        db->value(QStringLiteral("SELECT DRUGOCOSTR FROM TBLINVITEMS WHERE ISLIMITLIFE = 0")).toDouble(),
        100);
}

TEST_F(PriceImport, LinesOfUnsentOrdersTakeTheNewDiscountedPrice)
{
    // With a discount of 10, the new price 200 gives 200 × 0.9 = 180 per unit. The unsent line of
    // 2 units then sums to 360; the sent one stays at 90 × 2 = 180.
    db->exec(QStringLiteral("UPDATE TBLSETTINGS SET CUSTOMERDISCOUNT = 10"));
    const int item = addPrice(*db, {.price = 100});
    const int unsent = addOrder(*db, 0);
    const int sent = addOrder(*db, 1);
    const int unknown = addOrder(*db, 0);
    // ISSENT is set to NULL, so this order's state is unknown.
    db->exec(QStringLiteral("UPDATE TBLORDERS SET ISSENT = NULL WHERE ORDERID = :O"), {{"O", unknown}});
    addLine(*db, unsent, item, 2, 90);
    addLine(*db, sent, item, 2, 90);
    addLine(*db, unknown, item, 2, 90);
    stage(*db, {.price = 200});
    runPriceImport(*db);

    auto linePrice = [&](int order) {
        return db
            ->value(QStringLiteral("SELECT DRUGOCOSTR FROM TBLORDERITEMS WHERE ORDERID = :O"), {{"O", order}})
            .toDouble();
    };
    EXPECT_DOUBLE_EQ(linePrice(unsent), 180);
    EXPECT_DOUBLE_EQ(linePrice(sent), 90);
    EXPECT_DOUBLE_EQ(linePrice(unknown), 90) << "an order whose state is unknown is left alone";
    EXPECT_DOUBLE_EQ(orderSum(*db, unsent), 360);
    EXPECT_DOUBLE_EQ(orderSum(*db, sent), 180);
}
