/*
 * Exercises SP_PRICEIMPORT, which merges the staged price list in TBLTMPINVITEMS into TBLINVITEMS
 * and, as the last test expects, reprices lines of unsent orders. Each test starts with two
 * catalogue positions, seeds existing rows with addPrice and stages the incoming list with stage.
 * It then runs the import once or more and reads rows back by id. Together the tests pin how a
 * listed position is matched: by drug, form and maker, plus the expiry date for short-life rows.
 * They also pin what happens to rows that drop out of the list, that duplicates collapse to the
 * last listing, and that repeating the import changes nothing.
 */
#include "PriceFixture.h"

using namespace dbtest;

namespace {

class PriceImport : public DatabaseTest {
protected:
    // The connection opens the base fixture's file. Both catalogue entries are registered so that
    // rows with ids 1 and 2 refer to existing drugs, forms and makers.
    void SetUp() override
    {
        DatabaseTest::SetUp();
        db = std::make_unique<Db>(file);
        addCatalogue(*db, 1, QStringLiteral("Аспирин"), 1, QStringLiteral("табл. 500мг №10"), 1,
                     QStringLiteral("Байер"));
        addCatalogue(*db, 2, QStringLiteral("Цитрамон"), 2, QStringLiteral("табл. №6"), 2,
                     QStringLiteral("Фармстандарт"));
    }
    void TearDown() override
    {
        // The Db is released before the base fixture's own teardown runs.
        db.reset();
        DatabaseTest::TearDown();
    }
    // The condition is appended to the SQL as is, so callers pass a raw predicate. The default
    // counts every row.
    qint64 count(const QString& where = QStringLiteral("1=1"))
    {
        return db->value(QStringLiteral("SELECT COUNT(*) FROM TBLINVITEMS WHERE ") + where).toLongLong();
    }
    std::unique_ptr<Db> db;
};

// Two expiry dates for short-life lots, the first earlier than the second.
const QDate kJan(2027, 1, 31);
const QDate kMar(2027, 3, 31);

}  // namespace

// Position 1/1/1 already exists, so the staged row with the same ids updates it in place. Price,
// stock, extra and NDS take the list's values, while PACK and GOODSID keep the old ones. Position
// 2/2/2 is new and is inserted with GOODSID 99, giving two rows.
TEST_F(PriceImport, RepeatedOrdinaryPositionUpdatesItsRowAndNewOneIsAdded)
{
    const int id = addPrice(*db, {.price = 100, .stock = 5, .pack = QStringLiteral("old"), .goods = 77});
    stage(*db, {.price = 120, .stock = 8, .extra = 3, .nds = 18, .pack = QStringLiteral("new"), .goods = 88});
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

TEST_F(PriceImport, ChangedGoneAndNewPositionsOfOneListEachGetTheirWriteAndNewIdsFollowTheList)
{
    // 2/2/2 is listed again at 60 and 1/1/1 is not listed, so its stock goes to 0. The other three
    // staged rows are new. 1/2/1 and 2/1/2 differ from existing rows only by form, which makes
    // them separate positions.
    const int kept = addPrice(*db, {.drug = 2, .form = 2, .maker = 2, .price = 50, .stock = 1});
    const int gone = addPrice(*db, {.price = 100, .stock = 5});
    stage(*db, {.drug = 3, .form = 3, .maker = 3, .price = 30, .stock = 3});
    stage(*db, {.drug = 2, .form = 2, .maker = 2, .price = 60, .stock = 1});
    stage(*db, {.drug = 1, .form = 2, .maker = 1, .price = 12, .stock = 2});
    stage(*db, {.drug = 2, .form = 1, .maker = 2, .price = 21, .stock = 4});
    runPriceImport(*db);

    EXPECT_DOUBLE_EQ(
        db->value(QStringLiteral("SELECT DRUGOCOSTR FROM TBLINVITEMS WHERE INVITEMID = %1").arg(kept))
            .toDouble(),
        60);
    EXPECT_EQ(
        db->value(QStringLiteral("SELECT REMSTOCK FROM TBLINVITEMS WHERE INVITEMID = %1").arg(gone)).toInt(),
        0);
    // The new positions, by id: in the order the list names them, not the alphabet's or the ids'.
    const QList<QVariantList> added = db->rows(
        QStringLiteral(
            "SELECT DRUGID, OUTFORMID, DRUGOCOSTR FROM TBLINVITEMS WHERE INVITEMID > %1 ORDER BY INVITEMID")
            .arg(std::max(kept, gone)));
    // New ids follow staging order: 3/3 first, then 1/2, then 2/1.
    EXPECT_EQ(added, (QList<QVariantList>{{3, 3, 30.0f}, {1, 2, 12.0f}, {2, 1, 21.0f}}));
}

TEST_F(PriceImport, ShortLifePositionIsHeldApartPerExpiryDate)
{
    // An existing short-life row dated kJan and a staged one dated kMar are different lots, so the
    // import adds the second.
    addPrice(*db, {.price = 90, .limitLife = 1, .dateMin = kJan});
    stage(*db, {.price = 80, .limitLife = 1, .dateMin = kMar});
    runPriceImport(*db);
    EXPECT_EQ(count(QStringLiteral("ISLIMITLIFE = 1")), 2) << "a new expiry date adds a row";

    // The same date again adds nothing.
    db->exec(QStringLiteral("DELETE FROM TBLTMPINVITEMS"));
    // Staging was emptied, so this run sees only a kMar row, which now matches the kMar lot added
    // by the first run.
    stage(*db, {.price = 70, .limitLife = 1, .dateMin = kMar});
    runPriceImport(*db);
    EXPECT_EQ(count(QStringLiteral("ISLIMITLIFE = 1")), 2);
}

TEST_F(PriceImport, EachShortLifeLotKeepsItsOwnDatePriceAndStock)
{
    // Two lots of one drug/form/maker. Each staged row must land on the lot with its own date,
    // MARGINPERCENT included.
    const int jan = addPrice(*db, {.price = 90, .limitLife = 1, .dateMin = kJan});
    const int mar = addPrice(*db, {.price = 95, .limitLife = 1, .dateMin = kMar});
    stage(*db, {.price = 60, .stock = 1, .limitLife = 1, .dateMin = kJan, .margin = 5.5});
    stage(*db, {.price = 65, .stock = 2, .limitLife = 1, .dateMin = kMar, .margin = 7.25});
    runPriceImport(*db);

    EXPECT_EQ(count(), 2);
    struct Lot {
        int id;
        double price;
        int stock;
        QDate date;
        double margin;
    };
    for (const Lot& lot : {Lot{jan, 60, 1, kJan, 5.5}, Lot{mar, 65, 2, kMar, 7.25}}) {
        const auto row =
            db->rows(QStringLiteral("SELECT DRUGOCOSTR, REMSTOCK, OUTDATEMIN, MARGINPERCENT FROM TBLINVITEMS "
                                    "WHERE INVITEMID = :I"),
                     {{"I", lot.id}})
                .first();
        EXPECT_DOUBLE_EQ(row[0].toDouble(), lot.price) << lot.date.toString().toStdString();
        EXPECT_EQ(row[1].toInt(), lot.stock) << lot.date.toString().toStdString();
        EXPECT_EQ(row[2].toDate(), lot.date);
        EXPECT_DOUBLE_EQ(row[3].toDouble(), lot.margin) << lot.date.toString().toStdString();
    }
}

TEST_F(PriceImport, LotNoLongerListedGetsNoStockWhileTheOthersKeepTheirs)
{
    // Only the kMar lot is listed. It takes stock 6, while the kJan lot keeps price 90 and has its
    // stock set to 0.
    const int jan = addPrice(*db, {.price = 90, .stock = 4, .limitLife = 1, .dateMin = kJan});
    const int mar = addPrice(*db, {.price = 95, .stock = 5, .limitLife = 1, .dateMin = kMar});
    stage(*db, {.price = 96, .stock = 6, .limitLife = 1, .dateMin = kMar});
    runPriceImport(*db);
    EXPECT_EQ(db->value(QStringLiteral("SELECT REMSTOCK FROM TBLINVITEMS WHERE INVITEMID = :I"), {{"I", jan}})
                  .toInt(),
              0);
    EXPECT_DOUBLE_EQ(
        db->value(QStringLiteral("SELECT DRUGOCOSTR FROM TBLINVITEMS WHERE INVITEMID = :I"), {{"I", jan}})
            .toDouble(),
        90)
        << "the vanished lot keeps its own last price";
    EXPECT_EQ(db->value(QStringLiteral("SELECT REMSTOCK FROM TBLINVITEMS WHERE INVITEMID = :I"), {{"I", mar}})
                  .toInt(),
              6);
}

TEST_F(PriceImport, PositionListedTwiceGivesOneRowWithTheLastListing)
{
    struct Case {
        const char* name;
        int limitLife;
        QVariant date;
    };
    // Covers ordinary rows, dated and dateless short-life rows, and a row with limitLife -1. Both
    // tables are cleared before each case.
    for (const Case& c :
         {Case{"ordinary", 0, QVariant()}, Case{"short-life lot", 1, QVariant(kJan)},
          Case{"short-life without date", 1, QVariant()}, Case{"layout A's -1", -1, QVariant()}}) {
        SCOPED_TRACE(c.name);
        db->exec(QStringLiteral("DELETE FROM TBLINVITEMS"));
        db->exec(QStringLiteral("DELETE FROM TBLTMPINVITEMS"));
        for (int round = 0; round < 2; ++round) {  // into an empty table, then over the row it made
            db->exec(QStringLiteral("DELETE FROM TBLTMPINVITEMS"));
            // Two listings of one position. The second, price 12 and stock 3, must win in both
            // rounds, whether the row is inserted or updated.
            stage(*db, {.price = 10, .stock = 1, .limitLife = c.limitLife, .dateMin = c.date});
            stage(*db, {.price = 12, .stock = 3, .limitLife = c.limitLife, .dateMin = c.date});
            runPriceImport(*db);
            ASSERT_EQ(count(), 1) << "round " << round;
            const auto row = db->rows(QStringLiteral("SELECT DRUGOCOSTR, REMSTOCK FROM TBLINVITEMS")).first();
            EXPECT_DOUBLE_EQ(row[0].toDouble(), 12);
            EXPECT_EQ(row[1].toInt(), 3);
        }
    }
}

TEST_F(PriceImport, ImportingTheSameListAgainChangesNothing)
{
    // A fractional discount and prices such as 1.005 would expose any rounding drift if a later
    // run recomputed a value.
    db->exec(QStringLiteral("UPDATE TBLSETTINGS SET CUSTOMERDISCOUNT = 3.7"));
    const QList<PriceRow> list = {
        {.price = 142.99, .stock = 5, .extra = 2, .nds = 10, .goods = 1, .margin = 12.5},
        {.price = 80.01, .stock = 1, .limitLife = 1, .dateMin = kJan, .dateMax = kMar},
        {.price = 75.5, .stock = 2, .limitLife = 1, .dateMin = kMar, .dateMax = kMar},
        {.price = 70, .stock = 3, .limitLife = 1},
        {.drug = 2, .form = 2, .maker = 2, .price = 15.01, .stock = 9, .nds = 18},
        {.drug = 2, .form = 2, .maker = 2, .price = 15.02, .stock = 8, .nds = 18},  // listed twice
        {.drug = 2, .form = 2, .maker = 1, .price = 1.005, .stock = 4, .limitLife = -1},
    };
    const int unsent = addOrder(*db, 0);
    // Flattens every price row, every order line and each order's total into text rows. NULL is
    // written as null, so a column that changes to or from NULL between runs shows up in the
    // comparison.
    auto snapshot = [&] {
        QStringList rows;
        for (const QVariantList& r :
             db->rows(QStringLiteral("SELECT * FROM TBLINVITEMS ORDER BY INVITEMID")) +
                 db->rows(QStringLiteral("SELECT * FROM TBLORDERITEMS ORDER BY ORDERITEMID")) +
                 db->rows(QStringLiteral("SELECT ORDERID, SUMMAR FROM TBLORDERS ORDER BY ORDERID"))) {
            QStringList cells;
            for (const QVariant& v : r) cells << (v.isNull() ? QStringLiteral("null") : v.toString());
            rows << cells.join(QLatin1Char('|'));
        }
        return rows;
    };
    QStringList previous;
    for (int round = 1; round <= 3; ++round) {
        db->exec(QStringLiteral("DELETE FROM TBLTMPINVITEMS"));
        for (const PriceRow& r : list) stage(*db, r);
        runPriceImport(*db);
        // Round 1 has nothing to compare with. Instead it prices each item through SP_GETCOST and
        // writes it into the unsent order, so rounds 2 and 3 also check that order lines and
        // totals stay unchanged.
        if (round == 1) {
            // Lines written as the program writes them, then the list comes again.
            for (const QVariantList& r : db->rows(QStringLiteral("SELECT INVITEMID FROM TBLINVITEMS"))) {
                const QVariant price =
                    db->value(QStringLiteral("SELECT DRUGOCOSTR FROM SP_GETCOST(0, 0, 0, 0, 3, :I)"),
                              {{"I", r.value(0)}});
                db->exec(QStringLiteral("EXECUTE PROCEDURE SP_OIMUPDRECORD(:O, :I, :P, 3)"),
                         {{"O", unsent}, {"I", r.value(0)}, {"P", price}});
            }
        } else {
            EXPECT_EQ(snapshot().join(QLatin1Char('\n')).toStdString(),
                      previous.join(QLatin1Char('\n')).toStdString())
                << "round " << round;
        }
        // Taken after round 1's order lines are written, so round 2 compares against that state.
        previous = snapshot();
    }
    // Seven listed rows with one position listed twice give 6 rows.
    EXPECT_EQ(count(), 6);
}

TEST_F(PriceImport, ShortLifeRowWithoutExpiryDateIsNotAddedAgainOnEveryImport)
{
    // An existing dateless short-life row matches a dateless staged one, so the import updates it
    // instead of adding a second row.
    addPrice(*db, {.price = 90, .limitLife = 1});
    stage(*db, {.price = 80, .limitLife = 1});
    runPriceImport(*db);
    EXPECT_EQ(count(), 1);
}

TEST_F(PriceImport, VanishedPositionKeepsItsRowWithNothingInStock)
{
    // Position 2/2/2 is not listed, so its stock and extra go to 0 and MARGINPERCENT 3.0 becomes
    // NULL. Position 1 is listed and takes stock 6.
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
    // The existing row is ordinary and the staged one is short-life, so they do not match. A
    // second row is added, and the ordinary row is treated as gone, keeping price 100 with stock
    // 0.
    addPrice(*db, {.price = 100, .stock = 3});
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
    // With discount 10 and a new list price of 200, lines of unsent orders are expected at 200
    // minus 10%, which is 180. The order total is then 2 x 180 = 360.
    db->exec(QStringLiteral("UPDATE TBLSETTINGS SET CUSTOMERDISCOUNT = 10"));
    const int item = addPrice(*db, {.price = 100});
    const int unsent = addOrder(*db, 0);
    const int sent = addOrder(*db, 1);
    const int unknown = addOrder(*db, 0);
    // ISSENT NULL makes an order whose sent state is unknown. The test expects it to be skipped
    // just like a sent order.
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
    // The sent order was inserted with SUMMAR 0, yet 180 is expected: the 2 x 90 of its line,
    // which keeps its old price.
    EXPECT_DOUBLE_EQ(orderSum(*db, sent), 180);
}
