// The order page's keyboard rules on a real database: quantities typed digit by digit, the
// incremental search, Delete, Backspace, cursor keys, clicks, filters, maker and the hand-over
// to the drug search dialog. The view is a recording stand-in for the window's search box and grid.
#include "OrdersFixture.h"

#include "orders/OrderKeyEntry.h"

#include <gtest/gtest.h>

using namespace orderstest;

namespace {

// Takes the place of the window's search box and grid. It records each text shown, each beep,
// scroll target and margin update, and reports text changes back to the entry the way a line
// edit's change signal would.
class RecordingView : public PriceSearchView {
public:
    QString SearchText() const override { return text; }
    void SetSearchText(const QString& t) override
    {
        if (t == text) return;  // as a line edit: no change, no change signal
        text = t;
        shown << t;
        // This call back is what makes typed text run the search; entry must therefore point to a
        // live OrderKeyEntry or be null.
        if (entry) entry->SearchTextChanged();
    }
    void Beep() override { ++beeps; }
    void ShowScrolledToRow(int row) override { scrolledTo << row; }
    void MarginPriceChanged() override { ++marginShown; }

    // Linked in SetUp and cleared in TearDown before the entry is destroyed, so no callback
    // reaches a freed object.
    OrderKeyEntry* entry = nullptr;
    QString text;
    QStringList shown;
    int beeps = 0;
    QList<int> scrolledTo;
    int marginShown = 0;
};

class KeyEntryTest : public ::testing::Test {
protected:
    // The order is opened before the entry is built, so the entry works on that order's price
    // list; orderId keeps the id for stored().
    void SetUp() override
    {
        f.lifecycle->Quiet = true;
        f.lifecycle->OpenOrder(-1);
        orderId = f.dm->CurrentOrderID;
        entry = std::make_unique<OrderKeyEntry>(*f.dm, *f.rules, view);
        view.entry = entry.get();
    }
    void TearDown() override
    {
        view.entry = nullptr;
        entry.reset();
    }

    // The price list query behind the grid; current() and count() read its cursor row.
    Query& lst() { return f.dm->qryOImLst; }
    int current() { return lst().FieldByName(QStringLiteral("INVITEMID")).AsInteger(); }
    QVariant count() { return lst().FieldByName(QStringLiteral("DRUGCOUNT")).Value(); }
    // Reads through committedValue, so each check sees what reached the table, not only the grid
    // field.
    QVariant stored(int invItem)
    {
        return f.committedValue(
            QStringLiteral("SELECT DRUGCOUNT FROM TBLORDERITEMS WHERE ORDERID = %1 AND INVITEMID = %2")
                .arg(orderId)
                .arg(invItem));
    }
    // Characters typed into the grid.
    void type(const QString& keys)
    {
        for (QChar c : keys)
            EXPECT_EQ(entry->KeyPress(c, true), KeyOutcome::Swallow) << QString(c).toStdString();
    }
    // The row a real move of the grid's cursor selects: the after-scroll rule runs.
    void select(int invItem) { f.selectRow(invItem); }
    // A case-sensitive prefix match in the query's row order; the callers pass prefixes in the
    // case the titles are stored in.
    int firstRowTitled(const QString& prefix)
    {
        for (int row = 0; row < lst().RecordCount(); ++row)
            if (lst().ValueAt(row, lst().FieldIndex(QStringLiteral("TITLE"))).toString().startsWith(prefix))
                return row;
        return -1;
    }

    OrdersFixture f;
    RecordingView view;
    std::unique_ptr<OrderKeyEntry> entry;
    int orderId = 0;
};

// Worked: "7" stores 7. After another row is selected in between, "3" starts again at 3, and "0"
// extends it to 30. At 10.00 each the order sum becomes 300.
TEST_F(KeyEntryTest, FirstDigitStartsANewNumberThatFollowingDigitsExtend)
{
    select(Analgin);
    type(QStringLiteral("7"));
    EXPECT_EQ(stored(Analgin).toInt(), 7);
    select(Aspirin);
    select(Analgin);  // another row in between: the number typed is over
    type(QStringLiteral("3"));
    EXPECT_EQ(count().toInt(), 3);
    EXPECT_EQ(stored(Analgin).toInt(), 3);
    type(QStringLiteral("0"));
    EXPECT_EQ(count().toInt(), 30);
    EXPECT_EQ(stored(Analgin).toInt(), 30);
    EXPECT_TRUE(f.dm->TypingQuantity);
    // Priced and totalled through the item rules on every digit.
    EXPECT_NEAR(f.dm->qryOrders.FieldByName(QStringLiteral("SUMMAR")).AsFloat(), 300.0, 1e-6);
    EXPECT_TRUE(f.ui.boxes.isEmpty());
}

// Worked: "9" is cut to the stock of 5. Then "1" appended to that gives 51, which is cut to 5
// again. Each cut shows one NoSuchStockText box.
TEST_F(KeyEntryTest, DigitsAboveTheStockAreCutAndTheNextDigitMultipliesTheCut)
{
    select(Aspirin);  // stock 5
    type(QStringLiteral("9"));
    EXPECT_EQ(count().toInt(), 5);
    type(QStringLiteral("1"));  // 51 > 5
    EXPECT_EQ(count().toInt(), 5);
    EXPECT_EQ(stored(Aspirin).toInt(), 5);
    EXPECT_EQ(f.ui.boxTexts(), QStringList({NoSuchStockText(), NoSuchStockText()}));
}

TEST_F(KeyEntryTest, BackspaceTakesTheLastDigitThenTheQuantity)
{
    // The stock is raised and the list reopened so that "125" is not cut to the stock.
    f.exec(QStringLiteral("UPDATE TBLINVITEMS SET REMSTOCK = 1000 WHERE INVITEMID = 101"));
    lst().Close();
    lst().Open();
    select(Analgin);
    type(QStringLiteral("125"));
    EXPECT_EQ(stored(Analgin).toInt(), 125);
    // Each Backspace drops the last digit: 125 to 12 to 1 to no quantity, in both the grid and the
    // table.
    const QList<QVariant> expected = {12, 1, QVariant()};
    for (const QVariant& e : expected) {
        EXPECT_EQ(entry->KeyDown(GridKey::Backspace), KeyOutcome::Swallow);
        EXPECT_EQ(count(), e.isNull() ? QVariant() : QVariant(e.toInt()));
        EXPECT_EQ(stored(Analgin), e.isNull() ? QVariant() : QVariant(e.toInt()));
    }
    // On a row only selected, Backspace removes the quantity at once.
    select(Validol);
    // The quantity is set directly; moving away and back then clears TypingQuantity, so Validol is
    // only selected.
    f.rules->SetRowQuantity(8);
    select(Aspirin);
    select(Validol);
    EXPECT_FALSE(f.dm->TypingQuantity);
    EXPECT_EQ(entry->KeyDown(GridKey::Backspace), KeyOutcome::Swallow);
    EXPECT_TRUE(count().isNull());
    EXPECT_TRUE(stored(Validol).isNull());
}

TEST_F(KeyEntryTest, LetterLeadingNowhereBeepsAndIsRemoved)
{
    select(Validol);
    // The prefix still leads to a row, so there is no beep and the cursor sits on the first
    // АНАЛЬГИН row.
    type(QStringLiteral("АНАЛЬГИ"));
    EXPECT_EQ(view.beeps, 0);
    const int first = firstRowTitled(QStringLiteral("АНАЛЬГИН"));
    EXPECT_EQ(lst().Row(), first);
    // "З" leads nowhere: one beep, the letter is dropped from the box and the row stays. The view
    // is scrolled to that row again, Locating stays off and KeepGridPosition is set.
    type(QStringLiteral("З"));
    EXPECT_EQ(view.beeps, 1);
    EXPECT_EQ(view.text, QStringLiteral("АНАЛЬГИ"));
    EXPECT_EQ(lst().Row(), first);
    EXPECT_EQ(view.scrolledTo.last(), first);
    EXPECT_FALSE(f.dm->Locating.IsSet());
    EXPECT_TRUE(entry->KeepGridPosition);
    // A first letter that matches nothing empties the box and goes to the first row.
    view.SetSearchText(QString());
    select(Validol);
    // Worked: as the first letter "Я" matches nothing, so the box is empty, beeps reach 2 and the
    // cursor is on row 0.
    type(QStringLiteral("Я"));
    EXPECT_EQ(view.text, QString());
    EXPECT_EQ(view.beeps, 2);
    EXPECT_EQ(lst().Row(), 0);
}

TEST_F(KeyEntryTest, LowerCaseAndYoAreShownAndSearchedInUpperCase)
{
    // A drug whose title starts with Ё is added as item 109; the list is reopened so the grid
    // holds it.
    f.exec(QStringLiteral(
        "INSERT INTO TBLDRUGS (DRUGID, DRUGTITLE, ISLIFEDRUG) VALUES (9, 'ЁЛКИН БАЛЬЗАМ', 0)"));
    f.exec(
        QStringLiteral("INSERT INTO TBLINVITEMS (INVITEMID, DRUGID, OUTFORMID, MAKERID, DRUGOCOSTR, NDS, "
                       "REMSTOCK, REMEXTRA, ISLIMITLIFE, PACK, ISLIFEDRUG, MARGINPERCENT) "
                       "VALUES (109, 9, 1, 1, 5, 10, 10, 0, 0, '1', 0, 0)"));
    lst().Close();
    lst().Open();
    // Typed in lower case and shown upper-cased, the text finds item 109.
    type(QStringLiteral("ёлк"));
    EXPECT_EQ(view.text, QStringLiteral("ЁЛК"));
    EXPECT_EQ(current(), 109);
    view.SetSearchText(QString());
    type(QStringLiteral("ва"));
    EXPECT_EQ(view.text, QStringLiteral("ВА"));
    EXPECT_EQ(current(), int(Validol));
    EXPECT_EQ(view.beeps, 0);
}

TEST_F(KeyEntryTest, BlankAndDotSearchButDigitsNever)
{
    // Blank and dot are search characters, so the whole text stays in the box.
    type(QStringLiteral("аспирин табл."));
    EXPECT_EQ(view.text, QStringLiteral("АСПИРИН ТАБЛ."));
    EXPECT_EQ(current(), int(Aspirin));
    // "№10": the sign is no search character and passes on; the digits set a quantity.
    EXPECT_EQ(entry->KeyPress(QChar(0x2116), true), KeyOutcome::PassOn);
    // A digit empties the box and gives the quantity to the row that was found.
    type(QStringLiteral("1"));
    EXPECT_EQ(view.text, QString());
    EXPECT_EQ(current(), int(Aspirin));
    EXPECT_EQ(stored(Aspirin).toInt(), 1);
}

TEST_F(KeyEntryTest, KeysPassOnWhenTheGridHasNoFocus)
{
    select(Analgin);
    // Without grid focus, letters, digits and backspace (character 8) all pass on and change
    // nothing.
    EXPECT_EQ(entry->KeyPress(QChar(u'А'), false), KeyOutcome::PassOn);
    EXPECT_EQ(entry->KeyPress(QChar(u'5'), false), KeyOutcome::PassOn);
    EXPECT_EQ(entry->KeyPress(QChar(8), false), KeyOutcome::PassOn);
    EXPECT_TRUE(view.text.isEmpty());
    EXPECT_TRUE(count().isNull());
}

TEST_F(KeyEntryTest, SentOrderSwallowsCharactersButLetsTheCursorMove)
{
    // The first argument marks the order as already sent; it holds 4 Analgin.
    const int sent = f.addOrder(1, 1, {{int(Analgin), 4, 10.0}});
    f.lifecycle->OpenOrder(sent);
    ASSERT_EQ(f.dm->CurrentOrderID, sent);
    ASSERT_TRUE(entry->OpenOrderSent());
    select(Analgin);
    // In both focus states every typed character, including blank, dot and backspace, is
    // swallowed, so typing never edits a sent order.
    for (bool gridFocused : {true, false})
        for (QChar c : QStringLiteral("А5 .\b"))
            EXPECT_EQ(entry->KeyPress(c, gridFocused), KeyOutcome::Swallow);
    // Delete, Backspace and Down pass on to the grid; the quantity of 4 stays in the grid and in
    // the table.
    EXPECT_EQ(entry->KeyDown(GridKey::Delete), KeyOutcome::PassOn);
    EXPECT_EQ(entry->KeyDown(GridKey::Backspace), KeyOutcome::PassOn);
    EXPECT_EQ(entry->KeyDown(GridKey::Down), KeyOutcome::PassOn);
    EXPECT_TRUE(view.text.isEmpty());
    EXPECT_EQ(count().toInt(), 4);
    EXPECT_EQ(
        f.committedValue(QStringLiteral("SELECT DRUGCOUNT FROM TBLORDERITEMS WHERE ORDERID = %1").arg(sent))
            .toInt(),
        4);
}

TEST_F(KeyEntryTest, CursorKeysDigitsAndClicksEmptyTheSearchWhereTheCursorIs)
{
    select(Analgin);
    type(QStringLiteral("ВАЛ"));
    ASSERT_EQ(current(), int(Validol));
    // Down empties the search but the cursor stays on the found row; KeepGridPosition is cleared
    // so the grid's own move applies.
    EXPECT_EQ(entry->KeyDown(GridKey::Down), KeyOutcome::PassOn);  // the grid moves afterwards
    EXPECT_TRUE(view.text.isEmpty());
    EXPECT_EQ(current(), int(Validol));
    EXPECT_FALSE(entry->KeepGridPosition);

    type(QStringLiteral("АСП"));
    // A digit after a search empties the box and sets 2 on the row that was found.
    type(QStringLiteral("2"));
    EXPECT_TRUE(view.text.isEmpty());
    EXPECT_EQ(current(), int(Aspirin));
    EXPECT_EQ(stored(Aspirin).toInt(), 2);

    type(QStringLiteral("ВАЛ"));
    EXPECT_FALSE(f.dm->TypingQuantity);  // a search character ends the number
    // Forced on, to check that a click clears it.
    f.dm->TypingQuantity = true;
    entry->GridMouseDown();
    EXPECT_TRUE(view.text.isEmpty());
    EXPECT_EQ(current(), int(Validol));
    EXPECT_FALSE(f.dm->TypingQuantity);

    // Emptying the box by Backspace keeps the row as well.
    type(QStringLiteral("АС"));
    // Backspace shortens the text to "А" and searches again. Emptying the box this way leaves the
    // cursor where it is, unlike Delete.
    entry->KeyDown(GridKey::Backspace);
    EXPECT_EQ(view.text, QStringLiteral("А"));
    EXPECT_EQ(lst().Row(), firstRowTitled(QStringLiteral("А")));
    entry->KeyDown(GridKey::Backspace);
    EXPECT_TRUE(view.text.isEmpty());
    EXPECT_EQ(lst().Row(), firstRowTitled(QStringLiteral("А")));
}

TEST_F(KeyEntryTest, DeleteRemovesTheQuantityOrEmptiesTheSearchPlainly)
{
    select(Validol);
    type(QStringLiteral("3"));
    EXPECT_EQ(entry->KeyDown(GridKey::Delete), KeyOutcome::Swallow);
    EXPECT_TRUE(count().isNull());
    EXPECT_TRUE(stored(Validol).isNull());
    EXPECT_FALSE(f.dm->TypingQuantity);

    // A number being typed with a search text shown: Delete empties the box, the cursor goes
    // to the first row and the quantity stays.
    select(Validol);
    type(QStringLiteral("2"));
    // Assigned directly, bypassing SetSearchText, so no search runs and the cursor stays on
    // Validol.
    view.text = QStringLiteral("ВАЛ");  // shown without running the search
    EXPECT_EQ(entry->KeyDown(GridKey::Delete), KeyOutcome::Swallow);
    EXPECT_TRUE(view.text.isEmpty());
    // Delete with text in the box empties it, goes to row 0 and keeps the quantity of 2.
    EXPECT_EQ(lst().Row(), 0);
    EXPECT_EQ(stored(Validol).toInt(), 2);
}

TEST_F(KeyEntryTest, FilterEmptiesTheSearchAndReopensWithOneFilter)
{
    type(QStringLiteral("ВАЛ"));
    // Nds0 sets only FilterNDS0 and empties the box; one row is left.
    entry->ApplyPriceFilter(PriceFilter::Nds0);
    EXPECT_TRUE(view.text.isEmpty());
    EXPECT_EQ(lst().Param(QStringLiteral("FilterNDS0")).toInt(), 1);
    ASSERT_EQ(lst().RecordCount(), 1);
    EXPECT_EQ(current(), int(Validol));

    // Choosing another filter resets the previous one, so only one filter is ever set.
    entry->ApplyPriceFilter(PriceFilter::LimitLife);
    EXPECT_EQ(lst().Param(QStringLiteral("FilterNDS0")).toInt(), 0);
    EXPECT_EQ(lst().Param(QStringLiteral("FilterLimitLife")).toInt(), 1);
    EXPECT_EQ(lst().RecordCount(), 2);

    entry->ApplyPriceFilter(PriceFilter::All);
    for (const char* p : {"FilterNDS10", "FilterNDS18", "FilterNDS0", "FilterLifeDrug", "FilterLimitLife"})
        EXPECT_EQ(lst().Param(QLatin1String(p)).toInt(), 0) << p;
    EXPECT_EQ(lst().RecordCount(), 6);  // the new order uses the full price list
    EXPECT_EQ(lst().Row(), 0);

    // A maker id narrows the list; 0 removes the maker condition.
    entry->ApplyMaker(2);
    EXPECT_EQ(lst().RecordCount(), 2);  // АСПИРИН and ВАЛИДОЛ of Байер
    entry->ApplyMaker(0);
    EXPECT_EQ(lst().RecordCount(), 6);
}

TEST_F(KeyEntryTest, DrugSearchSeesThePriceViewAndMovesItsCursorToTheChosenDrug)
{
    // The filter is set before the search so the search query can be checked for the same filter.
    entry->ApplyPriceFilter(PriceFilter::Nds10);
    const int rows = lst().RecordCount();
    select(Bromhexin);
    entry->BeginDrugSearch();
    // BeginDrugSearch opens qryDrugSearch with the grid's filter, the order id and the title
    // pattern "%". It shows the same rows as the grid and sets Locating.
    Query& search = f.dm->qryDrugSearch;
    ASSERT_TRUE(search.Active());
    EXPECT_TRUE(f.dm->Locating.IsSet());
    EXPECT_EQ(search.RecordCount(), rows);
    EXPECT_EQ(search.Param(QStringLiteral("FilterNDS10")).toInt(), 1);
    EXPECT_EQ(search.Param(QStringLiteral("OrderID")).toInt(), orderId);
    EXPECT_EQ(search.Param(QStringLiteral("Title")).toString(), QStringLiteral("%"));

    // Cancelled: the price cursor stays.
    ASSERT_TRUE(search.Locate(QStringLiteral("INVITEMID"), int(Analgin)));
    entry->EndDrugSearch(false);
    EXPECT_EQ(current(), int(Bromhexin));
    EXPECT_FALSE(search.Active());
    EXPECT_FALSE(f.dm->Locating.IsSet());

    // Confirmed on a short-life АНАЛЬГИН row: the first price row of that drug, form and maker.
    entry->BeginDrugSearch();
    // Confirming a short-life row moves the grid to the first row of the same drug, form and maker
    // rather than that exact row, and scrolls the view there.
    ASSERT_TRUE(search.Locate(QStringLiteral("INVITEMID"), int(AnalginShort2)));
    entry->EndDrugSearch(true);
    EXPECT_EQ(lst().Row(), firstRowTitled(QStringLiteral("АНАЛЬГИН")));
    EXPECT_EQ(view.scrolledTo.last(), lst().Row());
    EXPECT_FALSE(search.Active());
    EXPECT_FALSE(f.dm->Locating.IsSet());
}

TEST_F(KeyEntryTest, DrugSearchFragmentIsBoundWithItsWildcards)
{
    entry->BeginDrugSearch();
    Query& search = f.dm->qryDrugSearch;
    // Reopens the search with the fragment's pattern bound to Title and returns the item ids
    // found, sorted.
    auto found = [&](const QString& fragment) {
        search.Close();
        search.SetParam(QStringLiteral("Title"), DrugSearchPattern(fragment));
        search.Open();
        QList<int> ids;
        for (int row = 0; row < search.RecordCount(); ++row)
            ids << search.ValueAt(row, search.FieldIndex(QStringLiteral("INVITEMID"))).toInt();
        std::sort(ids.begin(), ids.end());
        return ids;
    };
    EXPECT_EQ(found(QStringLiteral("ьги")), QList<int>({101, 104, 106}));
    EXPECT_EQ(found(QStringLiteral("сироп")), QList<int>({103}));            // the form is part of the title
    EXPECT_EQ(found(QStringLiteral("вал_дол")), QList<int>({105}));          // any one character
    EXPECT_EQ(found(QStringLiteral("ан%ин")), QList<int>({101, 104, 106}));  // any run
    EXPECT_EQ(found(QStringLiteral("' OR 1=1 --")), QList<int>());           // text, never SQL
    // Reopened with an empty fragment so item 101 can be located for the display checks.
    found(QString());
    // Display texts: the price with "р.", the expiry as mm/yy.
    ASSERT_TRUE(search.Locate(QStringLiteral("INVITEMID"), 101));
    EXPECT_EQ(search.FieldByName(QStringLiteral("OUTDATEDISP")).DisplayText(), QStringLiteral("03/11"));
    EXPECT_TRUE(
        search.FieldByName(QStringLiteral("IDRUGOCOSTR")).DisplayText().endsWith(QStringLiteral("р.")));
    entry->EndDrugSearch(false);
}

}  // namespace
