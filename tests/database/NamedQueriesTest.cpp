/*
 * Checks the named queries that TdmlMain holds against a small priced catalogue. SetUp writes
 * three drugs with one price row each, a customer discount of 10, and orders named sentOrder,
 * openOrder and emptyOrder, the first two with one line each; it commits, opens TdmlMain and stops
 * if its upgrade failed. The tests prepare every query, compare parameter places and result
 * columns with the names callers use, and follow filters, the discount, searches and order rules
 * through real rows. Others check that titles sort in Russian dictionary order, and that the price
 * rows' stored title keys follow renames while a reopen writes none. Parameters set on a query
 * stay set across Close and Open.
 */
#include "PriceFixture.h"

#include "common/OrvikError.h"
#include "database/datMain.h"
#include "database/fb/FbStatement.h"

#include <QMap>
#include <QSet>
#include <set>
#include <tuple>

using namespace dbtest;

namespace {

// Closes first so the query is reopened with its current parameters, and upper-cases each name so
// aliases compare regardless of how the SQL spells them.
QStringList columnsOf(Query& q)
{
    q.Close();
    q.Open();
    QStringList names;
    for (int i = 0; i < q.FieldCount(); ++i) names << q.FieldDefAt(i).name.toUpper();
    q.Close();
    return names;
}

QStringList upper(QStringList l)
{
    for (QString& s : l) s = s.toUpper();
    return l;
}

class NamedQueriesTest : public DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        {
            Db db(file);
            // Drug, form and maker 1, 2 and 3 share their numbers, which is why the rows later
            // print as 1/1/1, 2/2/2 and 3/3/3.
            addCatalogue(db, 1, QStringLiteral("Аспирин"), 1, QStringLiteral("табл."), 1,
                         QStringLiteral("Байер"), 1);
            addCatalogue(db, 2, QStringLiteral("Бинт"), 2, QStringLiteral("стерильный"), 2,
                         QStringLiteral("Навтекс"), 0);
            addCatalogue(db, 3, QStringLiteral("Валидол"), 3, QStringLiteral("капс."), 3,
                         QStringLiteral("Веро"), 0);
            db.exec(QStringLiteral("UPDATE TBLSETTINGS SET CUSTOMERDISCOUNT = 10"));
            // Aspirin costs 100 with five in stock and VAT 10. The bandage costs 20 with none in
            // stock but four extra, and VAT 18. Validol costs 30 with two in stock, a limited
            // shelf life and a margin of 12.5.
            aspirin = addPrice(db, {.price = 100, .stock = 5, .nds = 10});
            bandage = addPrice(
                db, {.drug = 2, .form = 2, .maker = 2, .price = 20, .stock = 0, .extra = 4, .nds = 18});
            validol = addPrice(db, {.drug = 3,
                                    .form = 3,
                                    .maker = 3,
                                    .price = 30,
                                    .stock = 2,
                                    .limitLife = 1,
                                    .dateMin = QDate(2027, 1, 31),
                                    .nds = 0,
                                    .margin = 12.5});
            // Marks aspirin's price row as a vital drug, which the FilterLifeDrug case below
            // selects.
            db.exec(QStringLiteral("UPDATE TBLINVITEMS SET ISLIFEDRUG = 1 WHERE DRUGID = 1"));
            sentOrder = addOrder(db, 1);
            openOrder = addOrder(db, 0, 0);
            emptyOrder = addOrder(db, 0);
            // 90 is aspirin's 100 less the 10 percent discount; the open order's line takes two
            // bandages at 18 each, so that order sums to 36.
            addLine(db, sentOrder, aspirin, 1, 90);
            addLine(db, openOrder, bandage, 2, 18);
            // A hard commit so that TdmlMain's own connection sees the rows.
            db.tr.Commit();
        }
        dm = std::make_unique<TdmlMain>(paramsFor(file));
        ASSERT_FALSE(dm->UpgradeFailed()) << dm->UpgradeMessage().toStdString();
    }
    void TearDown() override
    {
        dm.reset();
        DatabaseTest::TearDown();
    }
    // Reopens with the current parameters and lists each row's INVITEMID in grid order.
    QList<int> priceRows(Query& q)
    {
        q.Close();
        q.Open();
        QList<int> ids;
        for (q.First(); !q.Eof(); q.Next()) ids << q.FieldByName(QStringLiteral("INVITEMID")).AsInteger();
        return ids;
    }
    // Parameters are set while the query is closed. An empty result gives a null QVariant, and the
    // query is closed again so the next call starts fresh.
    QVariant single(Query& q, const QString& field, const QVariantMap& params = {})
    {
        q.Close();
        for (auto it = params.begin(); it != params.end(); ++it) q.SetParam(it.key(), it.value());
        q.Open();
        const QVariant v = q.IsEmpty() ? QVariant() : q.FieldByName(field).Value();
        q.Close();
        return v;
    }

    std::unique_ptr<TdmlMain> dm;
    int aspirin = 0, bandage = 0, validol = 0, sentOrder = 0, openOrder = 0, emptyOrder = 0;
};

}  // namespace

TEST_F(NamedQueriesTest, EveryStatementIsAcceptedByTheDatabase)
{
    const std::vector<Query*> all = dm->AllQueries();
    // At least 48 statements; each must prepare on this schema, and no two may share a name.
    EXPECT_GE(all.size(), 48u);
    QSet<QString> names;
    for (Query* q : all) {
        EXPECT_NO_THROW(q->Prepare()) << q->Name().toStdString();
        EXPECT_FALSE(names.contains(q->Name())) << q->Name().toStdString();
        names.insert(q->Name());
    }
}

TEST_F(NamedQueriesTest, PriceGridAndSearchDeclareTheSameParameterPlaces)
{
    // The grid's parameter places in order, one entry per place: a filter named twice is used at
    // two places, and FULLPRICE and FullPrice are two spellings of one name at different places.
    const QStringList grid = {
        "FULLPRICE",      "Discount",        "OrderID",         "FullPrice",  "ViewOrder",  "FilterNDS18",
        "FilterNDS18",    "FilterNDS10",     "FilterNDS10",     "FilterNDS0", "FilterNDS0", "FilterLifeDrug",
        "FilterLifeDrug", "FilterLimitLife", "FilterLimitLife", "MakerID",    "MakerID"};
    ASSERT_EQ(dm->qryOImLst.ParamCount(), 17);
    // The search has the grid's 17 places plus Title at place 18.
    ASSERT_EQ(dm->qryDrugSearch.ParamCount(), 18);
    for (int i = 0; i < 17; ++i) {
        EXPECT_EQ(dm->qryOImLst.ParamNameAt(i), grid[i]) << i;
        EXPECT_EQ(dm->qryDrugSearch.ParamNameAt(i), grid[i]) << i;
    }
    EXPECT_EQ(dm->qryDrugSearch.ParamNameAt(17), QStringLiteral("Title"));
}

TEST_F(NamedQueriesTest, PriceGridAndSearchFollowTheDiscountAtEachOpen)
{
    // The discount is read once per open, never left over from the last one: a receive (here,
    // another connection) may change it between two opens; no settings row means no discount.
    dm->qryDrugSearch.SetParam(QStringLiteral("Title"), QStringLiteral("%"));
    struct Case {
        const char* step;
        const char* statement;
        // bandagePrice is 20 less the discount, rounded to cents: 20 × (1 − 0.333333) = 13.33334
        // gives 13.33, and with no settings row the full 20 is shown.
        double bandagePrice;
    } cases[] = {
        {"discount 10%", nullptr, 18},
        {"discount changed to 25%", "UPDATE TBLSETTINGS SET CUSTOMERDISCOUNT = 25", 15},
        {"discount of 33.3333%", "UPDATE TBLSETTINGS SET CUSTOMERDISCOUNT = 33.3333", 13.33},
        {"no settings row", "DELETE FROM TBLSETTINGS", 20},
    };
    for (const Case& c : cases) {
        if (c.statement) {
            Db db(file);
            db.exec(QString::fromUtf8(c.statement));
            db.tr.Commit();
        }
        dm->tranOrvikClient.CommitRetaining();  // read committed: see the other connection's change
        for (Query* q : {&dm->qryOImLst, &dm->qryDrugSearch}) {
            q->Close();
            q->Open();
            ASSERT_TRUE(q->Locate(QStringLiteral("INVITEMID"), bandage)) << c.step;
            EXPECT_NEAR(q->FieldByName(QStringLiteral("IDRUGOCOSTR")).AsFloat(), c.bandagePrice, 1e-9)
                << c.step << " " << q->Name().toStdString();
        }
    }
}

TEST_F(NamedQueriesTest, ResultColumnsAreTheOnesCallersReadByName)
{
    dm->qryOImLst.SetParam(QStringLiteral("OrderID"), openOrder);
    dm->qryDrugSearch.SetParam(QStringLiteral("OrderID"), openOrder);
    dm->qryDrugSearch.SetParam(QStringLiteral("Title"), QStringLiteral("%"));
    const QStringList price = {"DRUGID",     "OUTFORMID",   "MAKERID",    "INVITEMID", "ISLIMITLIFE",
                               "NDS",        "PACK",        "OUTDATEMIN", "REMAINDER", "TITLE",
                               "MAKERTITLE", "IDRUGOCOSTR", "DRUGOCOSTR", "DRUGCOUNT", "ORDERITEMID",
                               "ORDERID",    "ISLIFEDRUG"};
    // The grid also returns MarginPercent and the search does not; all other columns match in name
    // and order.
    EXPECT_EQ(columnsOf(dm->qryOImLst), upper(price + QStringList{"MarginPercent"}));
    EXPECT_EQ(columnsOf(dm->qryDrugSearch), price);

    dm->qryFixOrder.SetParam(QStringLiteral("OrderID"), openOrder);
    EXPECT_EQ(columnsOf(dm->qryFixOrder),
              (QStringList{"ORESULTSTR", "OORDDRUGOCOSTR", "ODRUGOCOSTR", "OORDDRUGCOUNT", "OREMAINDER"}));
    // Discards whatever the client transaction holds uncommitted before the remaining queries are
    // opened.
    dm->tranOrvikClient.RollbackRetaining();
    EXPECT_EQ(columnsOf(dm->qryOrderDetail), (QStringList{"ORDERITEMID", "DRUGNAME", "MAKERTITLE", "NDS",
                                                          "DRUGCOUNT", "DRUGOCOSTR", "ORDERITEMSUMM"}));
    EXPECT_EQ(columnsOf(dm->qryOImLstSend), (QStringList{"DRUGID", "OUTFORMID", "MAKERID", "DRUGCOUNT",
                                                         "DRUGOCOSTR", "ISLIMITLIFE", "OUTDATEMIN"}));
    EXPECT_EQ(columnsOf(dm->qryPrtOrderItems),
              upper({"DRUGID", "OUTFORMID", "MAKERID", "InvitemID", "OrderItemID", "OrderID", "Title",
                     "MakerTitle", "OutDateMin", "NDS", "DrugOCostR", "DrugCount", "DrugOCostRWoNDS"}));
    EXPECT_EQ(columnsOf(dm->qryOrders),
              (QStringList{"ORDERID", "ORDERDATE", "ORDERNO", "PAYTYPE", "PAYDELAY", "SUMMAR", "ISSENT",
                           "DESCRIPTION", "ISFULLPRICE", "SENDING"}));
    EXPECT_EQ(columnsOf(dm->qrySettings).size(), 22);  // with the order page's three aids
    EXPECT_EQ(columnsOf(dm->qryOrdIdent), QStringList{"GEN_ID"});
    EXPECT_EQ(columnsOf(dm->qryDrugList), (QStringList{"INVITEMID", "DRUGTITLE", "MAKERTITLE"}));
    EXPECT_EQ(columnsOf(dm->qryMakerList), (QStringList{"MAKERID", "MAKERTITLE"}));
}

TEST_F(NamedQueriesTest, PriceGridRowsFollowThePriceListTypeAndFilters)
{
    // Parameter values carry from case to case, so each case resets the filter the previous one
    // set; FullPrice stays 1 from the third case on.
    Query& q = dm->qryOImLst;
    q.SetParam(QStringLiteral("OrderID"), openOrder);
    struct Case {
        const char* name;
        QVariantMap params;
        QList<int> rows;
    } cases[] = {
        {"full price list shows extra-only stock", {{"FullPrice", 1}}, {aspirin, bandage, validol}},
        {"main warehouse hides it", {{"FullPrice", 0}}, {aspirin, validol}},
        {"VAT 18", {{"FullPrice", 1}, {"FilterNDS18", 1}}, {bandage}},
        {"two VAT filters at once", {{"FilterNDS18", 1}, {"FilterNDS10", 1}}, {}},
        {"vital drugs", {{"FilterNDS18", 0}, {"FilterNDS10", 0}, {"FilterLifeDrug", 1}}, {aspirin}},
        {"short shelf life", {{"FilterLifeDrug", 0}, {"FilterLimitLife", 1}}, {validol}},
        {"one maker", {{"FilterLimitLife", 0}, {"MakerID", 2}}, {bandage}},
        {"only the order", {{"MakerID", 0}, {"ViewOrder", 1}}, {bandage}},
    };
    // Two VAT filters together match nothing because each price row has one VAT rate, and
    // ViewOrder 1 keeps only the open order's rows, where only the bandage is.
    for (const Case& c : cases) {
        for (auto it = c.params.begin(); it != c.params.end(); ++it) q.SetParam(it.key(), it.value());
        EXPECT_EQ(priceRows(q), c.rows) << c.name;
    }
    q.SetParam(QStringLiteral("ViewOrder"), 0);
    q.SetParam(QStringLiteral("FullPrice"), 1);
    q.Close();
    q.Open();
    ASSERT_TRUE(q.Locate(QStringLiteral("INVITEMID"), bandage));
    // Under the full price list the bandage's remainder is its four extra units; under the main
    // warehouse, aspirin shows its five in stock.
    EXPECT_EQ(q.FieldByName(QStringLiteral("REMAINDER")).AsLargeInt(), 4);
    // TITLE joins the drug and form titles with a blank.
    EXPECT_EQ(q.FieldByName(QStringLiteral("TITLE")).AsString(), QStringLiteral("Бинт стерильный"));
    // 18 is the price of 20 less the 10 percent discount.
    EXPECT_DOUBLE_EQ(q.FieldByName(QStringLiteral("IDRUGOCOSTR")).AsFloat(), 18);
    EXPECT_EQ(q.FieldByName(QStringLiteral("DRUGCOUNT")).AsInteger(), 2);
    EXPECT_EQ(q.FieldByName(QStringLiteral("ORDERID")).AsInteger(), openOrder);
    ASSERT_TRUE(q.Locate(QStringLiteral("INVITEMID"), validol));
    // Validol has no line in the open order, so its count is NULL.
    EXPECT_TRUE(q.FieldByName(QStringLiteral("DRUGCOUNT")).IsNull());
    EXPECT_DOUBLE_EQ(q.FieldByName(QStringLiteral("MarginPercent")).AsFloat(), 12.5);
    q.SetParam(QStringLiteral("FullPrice"), 0);
    q.Close();
    q.Open();
    ASSERT_TRUE(q.Locate(QStringLiteral("INVITEMID"), aspirin));
    EXPECT_EQ(q.FieldByName(QStringLiteral("REMAINDER")).AsLargeInt(), 5);
}

TEST_F(NamedQueriesTest, SearchMatchesUpperCasedCyrillicTitles)
{
    Query& q = dm->qryDrugSearch;
    q.SetParam(QStringLiteral("OrderID"), openOrder);
    // Mixed-case patterns still match because the query compares upper-cased titles, Cyrillic
    // included.
    q.SetParam(QStringLiteral("Title"), QStringLiteral("%бИНТ%"));
    EXPECT_EQ(priceRows(q), QList<int>{bandage});
    dm->qryDrugList.SetParam(QStringLiteral("DrugTitle"), QStringLiteral("аСП%"));
    dm->qryDrugList.SetParam(QStringLiteral("FULLPRICE"), 0);
    // The drug list's title also joins drug and form.
    EXPECT_EQ(single(dm->qryDrugList, QStringLiteral("DRUGTITLE")).toString(),
              QStringLiteral("Аспирин табл."));
}

TEST_F(NamedQueriesTest, OrderQueriesAnswerAsTheOrderRulesExpect)
{
    // An order that exists is returned as it is.
    EXPECT_EQ(single(dm->qryLastOrder, QStringLiteral("ORDERID"), {{"OrderID", sentOrder}}).toInt(),
              sentOrder);
    EXPECT_EQ(single(dm->qryLastOrder, QStringLiteral("ORDERID"), {{"OrderID", 999}}).toInt(), openOrder)
        << "a deleted order: the oldest unsent one";
    // With OrderID 0 the empty order is found; passing the open order's id gives 0.
    EXPECT_EQ(single(dm->qryFindEmptyOrder, QStringLiteral("RESULT"), {{"OrderID", 0}}).toInt(), emptyOrder);
    EXPECT_EQ(single(dm->qryFindEmptyOrder, QStringLiteral("RESULT"), {{"OrderID", openOrder}}).toInt(), 0);
    EXPECT_EQ(single(dm->qryLastFullPrice, QStringLiteral("ISFULLPRICE")).toInt(), 1);
    EXPECT_EQ(single(dm->qryCheckForNotSent, QStringLiteral("ACHTUNG")).toInt(), 0);
    // The parameter's odd spelling still binds because names match without regard to case; 36 = 2
    // × 18 from the open order's line.
    EXPECT_DOUBLE_EQ(
        single(dm->qryGetOrderSum, QStringLiteral("SUMMAR"), {{"ORderID", openOrder}}).toDouble(), 36);
    EXPECT_EQ(single(dm->qryGetRem, QStringLiteral("REMAINDER"), {{"FULLPRICE", 0}, {"InvItemID", bandage}})
                  .toLongLong(),
              0);
    // InvItemID is not set again, so the bandage from the call above stays bound; under the full
    // price list its remainder is the four extra units.
    EXPECT_EQ(single(dm->qryGetRem, QStringLiteral("REMAINDER"), {{"FULLPRICE", 1}}).toLongLong(), 4);
    // The generator's current value is that of the last order made, the empty one.
    EXPECT_EQ(single(dm->qryOrdIdent, QStringLiteral("GEN_ID")).toLongLong(), emptyOrder);
    // Aspirin at count 1: 100 less 10 percent gives 90.
    EXPECT_DOUBLE_EQ(single(dm->qryGetCost, QStringLiteral("DRUGOCOSTR"),
                            {{"DRUGID", 0},
                             {"OUTFORMID", 0},
                             {"MAKERID", 0},
                             {"ISLIMITLIFE", 0},
                             {"DRUGCOUNT", 1},
                             {"INVITEMID", aspirin}})
                         .toDouble(),
                     90);

    // Deleting every order leaves nothing unsent, so the check turns to 1 and qryLastOrder finds
    // no row.
    for (int order : {sentOrder, openOrder, emptyOrder}) {
        dm->SP_DELETEORDER.SetParam(QStringLiteral("ORDERID"), order);
        dm->SP_DELETEORDER.ExecSQL();
    }
    EXPECT_EQ(single(dm->qryCheckForNotSent, QStringLiteral("ACHTUNG")).toInt(), 1) << "no orders";
    EXPECT_TRUE(single(dm->qryLastOrder, QStringLiteral("ORDERID"), {{"OrderID", 0}}).isNull());
}

TEST_F(NamedQueriesTest, MakerListHoldsMakersOfThePriceListAndTheAllMakersRow)
{
    {
        // A maker that has no price row stays out.
        dm->qryMakerInsert.SetParam(QStringLiteral("MAKERID"), 9);
        dm->qryMakerInsert.SetParam(QStringLiteral("MAKERTITLE"), QStringLiteral("Без позиций"));
        dm->qryMakerInsert.ExecSQL();
    }
    Query& q = dm->qryMakerList;
    q.Open();
    QList<int> ids;
    for (q.First(); !q.Eof(); q.Next()) ids << q.FieldByName(QStringLiteral("MAKERID")).AsInteger();
    EXPECT_EQ(ids, (QList<int>{0, 1, 3, 2}));  // by title: "(Все…", Байер, Веро, Навтекс
}

TEST_F(NamedQueriesTest, OrdersCacheIsWrittenByItsUpdateStatements)
{
    Query& q = dm->qryOrders;
    q.Open();
    ASSERT_TRUE(q.Locate(QStringLiteral("ORDERID"), openOrder));
    // The edit and the appended order stay in the cache until dm->ApplyUpdates writes them through
    // the query's update statements.
    q.Edit();
    q.FieldByName(QStringLiteral("DESCRIPTION")).SetValue(QStringLiteral("срочно"));
    q.Post();
    EXPECT_TRUE(q.UpdatesPending());
    q.Append();
    for (const auto& [f, v] : std::initializer_list<std::pair<const char*, QVariant>>{
             {"ORDERDATE", QDateTime(QDate(2026, 12, 12), QTime(0, 0))},
             {"ORDERNO", QStringLiteral("НЗ")},
             {"PAYTYPE", 1},
             {"PAYDELAY", 0},
             {"SUMMAR", 0},
             {"ISSENT", 0},
             {"ISFULLPRICE", 1}})
        q.FieldByName(QString::fromLatin1(f)).SetValue(v);
    q.Post();
    dm->ApplyUpdates({&q});
    EXPECT_FALSE(q.UpdatesPending());
    q.Close();
    EXPECT_EQ(single(dm->qryPrtOrder, QStringLiteral("DESCRIPTION"), {{"OrderID", openOrder}}).toString(),
              QStringLiteral("срочно"));
    // The appended order took the next generator value, one past the empty order.
    EXPECT_EQ(single(dm->qryOrdIdent, QStringLiteral("GEN_ID")).toInt(), emptyOrder + 1);
}

TEST_F(NamedQueriesTest, TitlesComeInRussianDictionaryOrderEverywhere)
{
    // Ё sorts with Е (before Ж), letter case does not count: a list whose titles begin with
    // "Ё" no longer opens on them. Written through the reference queries, as a receive does.
    const QStringList titles = {QStringLiteral("Ёлка"),  QStringLiteral("жасмин"), QStringLiteral("ель"),
                                QStringLiteral("Еж"),    QStringLiteral("ёж мал"), QStringLiteral("ЯБЛОКО"),
                                QStringLiteral("арбуз"), QStringLiteral("Щавель")};
    QList<int> ids;
    for (int i = 0; i < titles.size(); ++i) {
        const int id = 100 + i;
        ids << id;
        // Each title goes to a drug, a form and a maker with the same id from 100 to 107; only the
        // drug insert has an ISLIFEDRUG parameter, hence the HasParam check.
        for (const auto& [query, idName, titleName] :
             {std::tuple{&dm->qryDrugInsert, "DRUGID", "DRUGTITLE"},
              std::tuple{&dm->qryOutFormInsert, "OUTFORMID", "OUTFORMTITLE"},
              std::tuple{&dm->qryMakerInsert, "MAKERID", "MAKERTITLE"}}) {
            query->SetParam(QLatin1String(idName), id);
            query->SetParam(QLatin1String(titleName), titles[i]);
            if (query->HasParam(QStringLiteral("ISLIFEDRUG")))
                query->SetParam(QStringLiteral("ISLIFEDRUG"), 0);
            query->ExecSQL();
        }
    }
    // The drug "Еж" got its key when written; its title changes later, as an update does.
    dm->qryDrugUpdate.SetParam(QStringLiteral("DrugTitle"), QStringLiteral("Ежевика"));
    dm->qryDrugUpdate.SetParam(QStringLiteral("ISLIFEDRUG"), 0);
    dm->qryDrugUpdate.SetParam(QStringLiteral("DrugID"), 103);
    dm->qryDrugUpdate.ExecSQL();
    {
        // All price rows are replaced by one per id, with drug, form and maker all equal to that
        // id.
        fb::Statement del(dm->tranOrvikClient, QStringLiteral("DELETE FROM TBLINVITEMS"));
        del.Execute();
    }
    for (int id : ids) {
        fb::Statement ins(
            dm->tranOrvikClient,
            QStringLiteral("INSERT INTO TBLINVITEMS (DRUGID, OUTFORMID, MAKERID, DRUGOCOSTR, NDS, "
                           "REMSTOCK, ISLIMITLIFE) VALUES (:I, :I, :I, 10, 10, 1, 0)"));
        ins.SetParam(QStringLiteral("I"), id);
        ins.Execute();
    }
    // Case is ignored and Ё sorts with Е; ёж мал comes before Ежевика because the blank sorts
    // before a letter.
    const QStringList expected = {QStringLiteral("арбуз"),   QStringLiteral("ёж мал"),
                                  QStringLiteral("Ежевика"), QStringLiteral("Ёлка"),
                                  QStringLiteral("ель"),     QStringLiteral("жасмин"),
                                  QStringLiteral("Щавель"),  QStringLiteral("ЯБЛОКО")};
    QMap<int, QString> drugTitle;
    for (int i = 0; i < titles.size(); ++i) drugTitle[100 + i] = titles[i];
    drugTitle[103] = QStringLiteral("Ежевика");
    auto column = [](Query& q, const char* field) {
        q.Close();
        q.Open();
        QStringList out;
        for (q.First(); !q.Eof(); q.Next()) out << q.FieldByName(QLatin1String(field)).AsString();
        return out;
    };
    // Maps DRUGID back to the drug's own title, since the grid's TITLE also holds the form.
    auto drugs = [&](Query& q) {
        QStringList out;
        for (const QString& id : column(q, "DRUGID")) out << drugTitle.value(id.toInt());
        return out;
    };
    dm->qryOImLst.SetParam(QStringLiteral("OrderID"), 0);
    dm->qryDrugSearch.SetParam(QStringLiteral("OrderID"), 0);
    dm->qryDrugSearch.SetParam(QStringLiteral("Title"), QStringLiteral("%"));
    dm->qryDrugList.SetParam(QStringLiteral("DrugTitle"), QStringLiteral("%"));
    EXPECT_EQ(drugs(dm->qryOImLst), expected);
    EXPECT_EQ(drugs(dm->qryDrugSearch), expected);
    // The drug list names its rows by price row; here those are numbered as their drugs are not.
    QMap<int, QString> byPriceRow;
    {
        // The new price rows took generator ids rather than the drug ids, hence this separate map.
        fb::Statement ids(dm->tranOrvikClient, QStringLiteral("SELECT INVITEMID, DRUGID FROM TBLINVITEMS"));
        for (const QVariantList& r : ids.FetchAll()) byPriceRow[r[0].toInt()] = drugTitle.value(r[1].toInt());
    }
    QStringList list;
    for (const QString& id : column(dm->qryDrugList, "INVITEMID")) list << byPriceRow.value(id.toInt());
    EXPECT_EQ(list, expected);
    QStringList makers = column(dm->qryMakerList, "MAKERTITLE");
    makers.removeFirst();  // "(Все производители)"
    // The maker Еж kept its title and, being a prefix of ёж мал once Ё counts as Е, comes before
    // it.
    EXPECT_EQ(makers, (QStringList{QStringLiteral("арбуз"), QStringLiteral("Еж"), QStringLiteral("ёж мал"),
                                   QStringLiteral("Ёлка"), QStringLiteral("ель"), QStringLiteral("жасмин"),
                                   QStringLiteral("Щавель"), QStringLiteral("ЯБЛОКО")}));
}

TEST_F(NamedQueriesTest, PriceGridFollowsRenamedTitlesAndPlacesStayPutOtherwise)
{
    // The positions are keyed at the first open. A rename of a drug, a form or a maker moves
    // its positions; opening again without a change rewrites no key. The search follows the
    // renamed titles too, even a rename the sort order does not see (Ё written as Е).
    auto rows = [&] {
        QStringList out;
        Query& q = dm->qryOImLst;
        q.Close();
        q.SetParam(QStringLiteral("FullPrice"), 1);
        q.SetParam(QStringLiteral("OrderID"), 0);
        q.Open();
        for (q.First(); !q.Eof(); q.Next())
            out << QStringLiteral("%1/%2/%3")
                       .arg(q.FieldByName(QStringLiteral("DRUGID")).AsInteger())
                       .arg(q.FieldByName(QStringLiteral("OUTFORMID")).AsInteger())
                       .arg(q.FieldByName(QStringLiteral("MAKERID")).AsInteger());
        q.Close();
        return out;
    };
    auto found = [&](const char* fragment) {
        QStringList out;
        Query& q = dm->qryDrugSearch;
        q.Close();
        q.SetParam(QStringLiteral("FullPrice"), 1);
        q.SetParam(QStringLiteral("OrderID"), 0);
        q.SetParam(QStringLiteral("Title"), QString::fromUtf8(fragment));
        q.Open();
        for (q.First(); !q.Eof(); q.Next())
            out << QStringLiteral("%1/%2/%3")
                       .arg(q.FieldByName(QStringLiteral("DRUGID")).AsInteger())
                       .arg(q.FieldByName(QStringLiteral("OUTFORMID")).AsInteger())
                       .arg(q.FieldByName(QStringLiteral("MAKERID")).AsInteger());
        q.Close();
        return out;
    };
    // Reads each price row's stored TITLESORTKEY straight from the table.
    auto places = [&] {
        fb::Statement s(dm->tranOrvikClient,
                        QStringLiteral("SELECT INVITEMID, TITLESORTKEY FROM TBLINVITEMS ORDER BY INVITEMID"));
        return s.FetchAll();
    };
    auto exec = [&](const QString& sql) {
        fb::Statement s(dm->tranOrvikClient, sql);
        s.Execute();
    };
    EXPECT_EQ(rows(), (QStringList{"1/1/1", "2/2/2", "3/3/3"}));
    const auto placed = places();
    // After the first open every row has a key, and a second open must leave all of them equal.
    for (const QVariantList& r : placed) EXPECT_FALSE(r[1].isNull()) << r[0].toInt();
    EXPECT_EQ(rows(), (QStringList{"1/1/1", "2/2/2", "3/3/3"}));
    EXPECT_EQ(places(), placed);

    // Валидол comes in three: капс. by Веро, капс. by a new maker Акрихин, стерильный by Веро.
    exec(QStringLiteral("INSERT INTO TBLMAKERS (MAKERID, MAKERTITLE) VALUES (4, 'Акрихин')"));
    // Adds positions 3/3/4 and 3/2/3 with a price of 31, VAT 0 and one in stock.
    for (const char* position : {"3, 3, 4", "3, 2, 3"})
        exec(QStringLiteral("INSERT INTO TBLINVITEMS (DRUGID, OUTFORMID, MAKERID, DRUGOCOSTR, NDS, REMSTOCK, "
                            "ISLIMITLIFE) VALUES (%1, 31, 0, 1, 0)")
                 .arg(QLatin1String(position)));
    // Each step applies a rename, then checks the search and two opens of the grid. With no
    // rename, Акрихин sorts before Веро and капс. before стерильный. The rename to 'елка' keeps
    // 1/1/1 where 'ёлка' had it, but ЁЛК% no longer finds it. Form 3 as таблетки moves 3/2/3 ahead
    // of the other validol rows, and maker 4 as Юнона puts 3/3/4 after 3/3/3.
    const struct {
        const char* rename;
        QStringList order;
        const char* fragment;
        QStringList searched;
    } steps[] = {
        {"", {"1/1/1", "2/2/2", "3/3/4", "3/3/3", "3/2/3"}, "%ВАЛИДОЛ%", {"3/3/4", "3/3/3", "3/2/3"}},
        {"UPDATE TBLDRUGS SET DRUGTITLE = 'Ярь' WHERE DRUGID = 1",
         {"2/2/2", "3/3/4", "3/3/3", "3/2/3", "1/1/1"},
         "яр%",
         {"1/1/1"}},
        {"UPDATE TBLDRUGS SET DRUGTITLE = 'ёлка' WHERE DRUGID = 1",
         {"2/2/2", "3/3/4", "3/3/3", "3/2/3", "1/1/1"},
         "ЁЛК%",
         {"1/1/1"}},
        {"UPDATE TBLDRUGS SET DRUGTITLE = 'елка' WHERE DRUGID = 1",
         {"2/2/2", "3/3/4", "3/3/3", "3/2/3", "1/1/1"},
         "ЁЛК%",
         {}},
        {"UPDATE TBLDRUGS SET DRUGTITLE = 'Юбка' WHERE DRUGID = 2",
         {"3/3/4", "3/3/3", "3/2/3", "1/1/1", "2/2/2"},
         "%бка%",
         {"2/2/2"}},
        {"UPDATE TBLOUTFORMS SET OUTFORMTITLE = 'таблетки' WHERE OUTFORMID = 3",
         {"3/2/3", "3/3/4", "3/3/3", "1/1/1", "2/2/2"},
         "%ТАБЛЕТ%",
         {"3/3/4", "3/3/3"}},
        {"UPDATE TBLMAKERS SET MAKERTITLE = 'Юнона' WHERE MAKERID = 4",
         {"3/2/3", "3/3/3", "3/3/4", "1/1/1", "2/2/2"},
         "%",
         {"3/2/3", "3/3/3", "3/3/4", "1/1/1", "2/2/2"}},
        {"UPDATE TBLDRUGS SET DRUGTITLE = 'Аспирин' WHERE DRUGID = 1",
         {"1/1/1", "3/2/3", "3/3/3", "3/3/4", "2/2/2"},
         "АСПИРИН %",
         {"1/1/1"}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.rename);
        // The first step has an empty statement and only checks the newly added rows.
        if (*step.rename) exec(QString::fromUtf8(step.rename));
        EXPECT_EQ(found(step.fragment), step.searched);
        // rows() runs twice, so a reopen that rewrote keys into a different order would show.
        EXPECT_EQ(rows(), step.order);
        EXPECT_EQ(rows(), step.order);
    }
    // Every place is taken once.
    std::set<QString> seen;
    // TITLESORTKEY values must all differ, so no two price rows share a place.
    for (const QVariantList& r : places())
        EXPECT_TRUE(seen.insert(r[1].toString()).second) << r[1].toString().toStdString();
}

namespace {

// Record writes of this connection on one table so far (a fresh snapshot of the monitoring
// tables: its own transaction).
struct TableWrites {
    qint64 inserts = 0, updates = 0;
};
// Counts come from the monitoring tables for CURRENT_CONNECTION, the connection of database
// itself. The reading transaction is rolled back since it writes nothing, and a table with no
// stats row gives zeros.
TableWrites writesOn(fb::Database& database, const char* table)
{
    fb::Transaction tr(database);
    fb::Statement s(
        tr, QStringLiteral("SELECT R.MON$RECORD_INSERTS, R.MON$RECORD_UPDATES FROM MON$TABLE_STATS T "
                           "JOIN MON$RECORD_STATS R ON R.MON$STAT_ID = T.MON$RECORD_STAT_ID "
                           "JOIN MON$ATTACHMENTS A ON A.MON$STAT_ID = T.MON$STAT_ID "
                           "WHERE A.MON$ATTACHMENT_ID = CURRENT_CONNECTION AND T.MON$TABLE_NAME = :T"));
    s.SetParam(QStringLiteral("T"), QString::fromLatin1(table));
    const QList<QVariantList> rows = s.FetchAll();
    tr.Rollback();
    if (rows.isEmpty()) return {};
    return {rows.first().value(0).toLongLong(), rows.first().value(1).toLongLong()};
}

}  // namespace

TEST_F(NamedQueriesTest, PriceGridShowsTheTitleOrderOfTheJoinedListThroughRenamesAndMoves)
{
    // The grid reads the positions along their stored keys; the order must be the one the
    // joined list sorted by its titles gives (dictionary order, Ё with Е, case ignored, ties by
    // the ids): on titles that differ only in case or Ё, equal titles under different ids,
    // titles that are a prefix of others, trailing blanks, Latin letters, digits and punctuation,
    // and again after drugs, forms and makers are renamed, lose their title or their row, and
    // positions move or come. The titles shown are the joined list's too.
    const QStringList pool = {
        QStringLiteral("Ёлка"),    QStringLiteral("ёлка"),    QStringLiteral("Елка"),
        QStringLiteral("ЕЛКА"),    QStringLiteral("елка "),   QStringLiteral("Елк"),
        QStringLiteral("Елка-2"),  QStringLiteral("Ель"),     QStringLiteral("Аспирин"),
        QStringLiteral("аспирин"), QStringLiteral("АСПИРИН"), QStringLiteral("Аспирин С"),
        QStringLiteral("Ж"),       QStringLiteral("Жёлудь"),  QStringLiteral("желудь"),
        QStringLiteral("Яд"),      QStringLiteral("Zinc"),    QStringLiteral("zinc"),
        QStringLiteral("5-НОК"),   QStringLiteral("(Б/р)"),   QStringLiteral("№1 Бинт"),
        QStringLiteral("Ъ"),       QStringLiteral("Ээ"),      QStringLiteral("")};
    // Picks pool titles out of step with i: i = 0 gives Ёлка, and i = 5 gives (35 + 1) mod 24 =
    // 12, which is Ж.
    const auto titleOf = [&](int i) { return pool[(i * 7 + i / 5) % pool.size()]; };
    {
        fb::Statement drug(
            dm->tranOrvikClient,
            QStringLiteral("INSERT INTO TBLDRUGS (DRUGID, DRUGTITLE, ISLIFEDRUG) VALUES (:I, :T, 0)"));
        fb::Statement form(
            dm->tranOrvikClient,
            QStringLiteral("INSERT INTO TBLOUTFORMS (OUTFORMID, OUTFORMTITLE) VALUES (:I, :T)"));
        fb::Statement maker(dm->tranOrvikClient,
                            QStringLiteral("INSERT INTO TBLMAKERS (MAKERID, MAKERTITLE) VALUES (:I, :T)"));
        // Ids out of step with the titles, negative ones among them.
        for (int i = 0; i < 60; ++i) {
            for (fb::Statement* s : {&drug, &form, &maker}) {
                // Ids run 5000, 4903 and on down by 97 to −723 at i = 59; forms and makers take
                // titles 3 and 11 pool places further on.
                s->SetParam(QStringLiteral("I"), 5000 - i * 97);
                s->SetParam(QStringLiteral("T"), titleOf(i + (s == &form ? 3 : s == &maker ? 11 : 0)));
                s->Execute();
            }
        }
        fb::Statement position(
            dm->tranOrvikClient,
            QStringLiteral("INSERT INTO TBLINVITEMS (DRUGID, OUTFORMID, MAKERID, DRUGOCOSTR, NDS, "
                           "REMSTOCK, ISLIMITLIFE) VALUES (:D, :F, :M, 1, 10, 1, 0)"));
        // The 700 positions combine the drugs, the forms and only the first four maker ids: i = 5
        // gives drug 5000 − 5·97 = 4515, form 5000 − 35·97 = 1605 and maker 4903.
        for (int i = 0; i < 700; ++i) {
            position.SetParam(QStringLiteral("D"), 5000 - (i * 13 % 60) * 97);
            position.SetParam(QStringLiteral("F"), 5000 - (i * 7 % 60) * 97);
            position.SetParam(QStringLiteral("M"), 5000 - (i % 4) * 97);
            position.Execute();
        }
    }
    const auto line = [](const QVariant& id, const QVariant& title, const QVariant& maker) {
        return QStringLiteral("%1 | %2 | %3")
            .arg(id.toInt())
            .arg(title.isNull() ? QStringLiteral("<null>") : title.toString(),
                 maker.isNull() ? QStringLiteral("<null>") : maker.toString());
    };
    auto shown = [&] {
        QStringList rows;
        Query& q = dm->qryOImLst;
        q.Close();
        q.SetParam(QStringLiteral("FullPrice"), 1);
        q.SetParam(QStringLiteral("OrderID"), 0);
        q.Open();
        for (q.First(); !q.Eof(); q.Next())
            rows << line(q.FieldByName(QStringLiteral("INVITEMID")).Value(),
                         q.FieldByName(QStringLiteral("TITLE")).Value(),
                         q.FieldByName(QStringLiteral("MAKERTITLE")).Value());
        q.Close();
        return rows;
    };
    // The reference order sorts the joined titles by the stored title keys, breaks ties by the ids
    // and keeps only rows with stock or extra. Inner joins drop positions whose drug, form or
    // maker is gone, and a NULL title makes the joined title NULL.
    auto sorted = [&] {
        fb::Statement s(
            dm->tranOrvikClient,
            QStringLiteral("SELECT I.INVITEMID, D.DRUGTITLE || ' ' || F.OUTFORMTITLE, M.MAKERTITLE "
                           "FROM TBLINVITEMS I JOIN TBLDRUGS D ON D.DRUGID = I.DRUGID "
                           "JOIN TBLOUTFORMS F ON F.OUTFORMID = I.OUTFORMID "
                           "JOIN TBLMAKERS M ON M.MAKERID = I.MAKERID "
                           "WHERE COALESCE(I.REMSTOCK, 0) + COALESCE(I.REMEXTRA, 0) > 0 "
                           "ORDER BY D.DRUGTITLEKEY, D.DRUGID, F.OUTFORMTITLEKEY, F.OUTFORMID, "
                           "M.MAKERTITLEKEY, M.MAKERID, I.INVITEMID"));
        QStringList rows;
        for (const QVariantList& r : s.FetchAll()) rows << line(r.value(0), r.value(1), r.value(2));
        return rows;
    };
    const auto exec = [&](const QString& sql) {
        fb::Statement s(dm->tranOrvikClient, sql);
        s.Execute();
    };
    const qint64 positions = sorted().size();
    // The 700 inserted positions plus the fixture's three priced rows must all show.
    ASSERT_GT(positions, 700);
    EXPECT_EQ(shown(), sorted());

    // Renames by case and by Ё, positions moved to another drug, new positions, price and stock
    // changes, NULL titles, a deleted drug and maker, and a drug back under a new title all
    // follow. Last, positions are pointed at form −1, which no form has.
    for (const char* change :
         {"UPDATE TBLDRUGS SET DRUGTITLE = 'ёлочка' WHERE DRUGID = 5000",
          "UPDATE TBLDRUGS SET DRUGTITLE = 'Ааа' WHERE DRUGID = 5000 - 20 * 97",
          "UPDATE TBLDRUGS SET DRUGTITLE = UPPER(DRUGTITLE) WHERE DRUGID = 5000 - 7 * 97",
          "UPDATE TBLOUTFORMS SET OUTFORMTITLE = 'Ёж' WHERE OUTFORMID = 5000 - 3 * 97",
          "UPDATE TBLMAKERS SET MAKERTITLE = 'яя' WHERE MAKERID = 5000 - 2 * 97",
          "UPDATE TBLINVITEMS SET DRUGID = 5000 - 33 * 97 WHERE MOD(INVITEMID, 50) = 0",
          "INSERT INTO TBLINVITEMS (DRUGID, OUTFORMID, MAKERID, DRUGOCOSTR, NDS, REMSTOCK, ISLIMITLIFE) "
          "SELECT FIRST 30 DRUGID, OUTFORMID, MAKERID, 2, 10, 3, 0 FROM TBLINVITEMS WHERE MOD(INVITEMID, 23) "
          "= 0",
          "UPDATE TBLINVITEMS SET DRUGOCOSTR = DRUGOCOSTR + 1, REMSTOCK = REMSTOCK + 1",
          "UPDATE TBLDRUGS SET DRUGTITLE = NULL WHERE DRUGID = 5000 - 5 * 97",
          "UPDATE TBLOUTFORMS SET OUTFORMTITLE = NULL WHERE OUTFORMID = 5000 - 8 * 97",
          "DELETE FROM TBLDRUGS WHERE DRUGID = 5000 - 11 * 97",
          "DELETE FROM TBLMAKERS WHERE MAKERID = 5000 - 3 * 97",
          "INSERT INTO TBLDRUGS (DRUGID, DRUGTITLE, ISLIFEDRUG) VALUES (5000 - 11 * 97, 'Вернулся', 0)",
          "UPDATE TBLINVITEMS SET OUTFORMID = -1 WHERE MOD(INVITEMID, 31) = 0"}) {
        SCOPED_TRACE(change);
        exec(QString::fromUtf8(change));
        EXPECT_EQ(shown(), sorted());
    }

    // A rename writes the renamed drug's positions and no other.
    const qint64 ofDrug =
        fb::Statement(dm->tranOrvikClient,
                      QStringLiteral("SELECT COUNT(*) FROM TBLINVITEMS WHERE DRUGID = 5000 - 9 * 97"))
            .FetchAll()
            .first()
            .first()
            .toLongLong();
    ASSERT_GT(ofDrug, 0);
    // Writes on TBLINVITEMS are counted on dm's own connection before and after the rename.
    const TableWrites before = writesOn(dm->dbsOrvikClient, "TBLINVITEMS");
    exec(QStringLiteral("UPDATE TBLDRUGS SET DRUGTITLE = 'Мята' WHERE DRUGID = 5000 - 9 * 97"));
    EXPECT_EQ(shown(), sorted());
    const TableWrites after = writesOn(dm->dbsOrvikClient, "TBLINVITEMS");
    EXPECT_EQ(after.updates - before.updates, 2 * ofDrug) << "its keys cleared, then written";
    // Opening again, or a change of price and stock, writes no key.
    const TableWrites reopened = writesOn(dm->dbsOrvikClient, "TBLINVITEMS");
    EXPECT_EQ(shown(), sorted());
    // Opening the grid again must not add any update to TBLINVITEMS.
    EXPECT_EQ(writesOn(dm->dbsOrvikClient, "TBLINVITEMS").updates, reopened.updates);
}
