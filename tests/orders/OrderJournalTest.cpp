// The journal of order lines on a real database: a scripted session (digits typed into the grid,
// Delete, an imported file, a receive that changes a price, the correction at the next open, a
// copy, the order deleted) lists exactly those changes, each with its cause and workstation.
#include "OrdersFixture.h"

#include "exchange/uImport.h"
#include "orders/OrderJournal.h"
#include "orders/OrderKeyEntry.h"

#include <gtest/gtest.h>
#include <QFile>

using namespace orderstest;

namespace {

class NoView : public PriceSearchView {
public:
    QString SearchText() const override { return {}; }
    void SetSearchText(const QString&) override {}
    void Beep() override {}
    void ShowScrolledToRow(int) override {}
    void MarginPriceChanged() override {}
};

// cause, position, old and new quantity (-1: none), old and new price (-1: none)
struct Expected {
    QString cause;
    int invItem;
    int oldCount, newCount;
    double oldPrice, newPrice;
};

QVariant none(int v)
{
    return v < 0 ? QVariant() : QVariant(v);
}

void expectJournal(TdmlMain& dm, int orderId, const QList<Expected>& expected)
{
    const QList<OrderJournalEntry> got = ReadOrderJournal(dm, orderId);
    QString listed;
    for (const OrderJournalEntry& g : got)
        listed += QStringLiteral("%1 %2 %3->%4 %5->%6\n")
                      .arg(g.cause)
                      .arg(g.invItemId)
                      .arg(g.oldCount.toString(), g.newCount.toString(), g.oldPrice.toString(),
                           g.newPrice.toString());
    ASSERT_EQ(got.size(), expected.size()) << listed.toStdString();
    for (qsizetype i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        const OrderJournalEntry& g = got[i];
        const Expected& e = expected[i];
        EXPECT_EQ(g.cause, e.cause);
        EXPECT_EQ(g.invItemId, e.invItem);
        EXPECT_EQ(g.oldCount, none(e.oldCount));
        EXPECT_EQ(g.newCount, none(e.newCount));
        EXPECT_EQ(g.oldPrice.isNull(), e.oldPrice < 0);
        EXPECT_EQ(g.newPrice.isNull(), e.newPrice < 0);
        if (e.oldPrice >= 0) {
            EXPECT_NEAR(g.oldPrice.toDouble(), e.oldPrice, 1e-4);
        }
        if (e.newPrice >= 0) {
            EXPECT_NEAR(g.newPrice.toDouble(), e.newPrice, 1e-4);
        }
        EXPECT_EQ(g.station, TdmlMain::WorkstationName());
        EXPECT_TRUE(g.changedAt.isValid());
    }
}

class OrderJournalTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        f.lifecycle->Quiet = true;
        f.lifecycle->OpenOrder(-1);
        orderId = f.dm->CurrentOrderID;
        entry = std::make_unique<OrderKeyEntry>(*f.dm, *f.rules, view);
    }
    void type(int invItem, const QString& keys)
    {
        f.selectRow(invItem);
        for (QChar c : keys) entry->KeyPress(c, true);
        entry->KeyDown(GridKey::Other);  // Enter ends the number
    }
    void receiveWithPrice(int invItem, double price, int stock)
    {
        f.exec(QStringLiteral(
                   "INSERT INTO TBLTMPINVITEMS (DRUGID, OUTFORMID, MAKERID, DRUGOCOSTR, REMSTOCK, REMEXTRA, "
                   "OUTDATEMIN, NDS, ISLIMITLIFE, PACK) SELECT DRUGID, OUTFORMID, MAKERID, "
                   "IIF(INVITEMID = %1, %2, DRUGOCOSTR), IIF(INVITEMID = %1, %3, REMSTOCK), REMEXTRA, "
                   "OUTDATEMIN, "
                   "NDS, ISLIMITLIFE, PACK FROM TBLINVITEMS")
                   .arg(invItem)
                   .arg(price)
                   .arg(stock));
        f.exec(QStringLiteral("EXECUTE PROCEDURE SP_PRICEIMPORT"));
        f.exec(QStringLiteral("DELETE FROM TBLTMPINVITEMS"));
    }

    OrdersFixture f;
    NoView view;
    std::unique_ptr<OrderKeyEntry> entry;
    int orderId = 0;
};

TEST_F(OrderJournalTest, ScriptedSessionListsExactlyItsChanges)
{
    type(Analgin, QStringLiteral("12"));  // one entry for the number, not one per digit
    type(Analgin, QStringLiteral("3"));   // a new number over the old one
    type(Aspirin, QStringLiteral("99"));  // cut to the stock of 5 after the message
    type(Validol, QStringLiteral("2"));
    f.selectRow(Validol);
    entry->KeyDown(GridKey::Delete);
    type(Validol, QStringLiteral("1"));
    f.selectRow(Validol);
    entry->KeyPress(QLatin1Char('4'), true);  // 4, Backspace: no quantity left
    entry->KeyDown(GridKey::Backspace);
    entry->KeyDown(GridKey::Other);
    type(Validol, QStringLiteral("1"));
    type(Validol, QStringLiteral("1"));  // the same quantity typed again: nothing changed

    // A receive: analgin dearer (10.00 -> 11.50), aspirin down to 3 packs in stock.
    receiveWithPrice(Analgin, 11.5, 100);
    receiveWithPrice(Aspirin, 12.346, 3);
    // Opening the order again cuts aspirin to the stock: one entry for the line.
    f.lifecycle->OpenOrder(orderId);

    expectJournal(*f.dm, orderId,
                  {
                      {QStringLiteral("typed"), Analgin, -1, 12, -1, 10.0},
                      {QStringLiteral("typed"), Analgin, 12, 3, 10.0, 10.0},
                      {QStringLiteral("typed"), Aspirin, -1, 5, -1, 12.35},
                      {QStringLiteral("typed"), Validol, -1, 2, -1, 12.34},
                      {QStringLiteral("deleted"), Validol, 2, -1, 12.34, -1},
                      {QStringLiteral("typed"), Validol, -1, 1, -1, 12.34},
                      {QStringLiteral("deleted"), Validol, 1, -1, 12.34, -1},
                      {QStringLiteral("typed"), Validol, -1, 1, -1, 12.34},
                      {QStringLiteral("receive"), Analgin, 3, 3, 10.0, 11.5},
                      {QStringLiteral("corrected"), Aspirin, 5, 3, 12.35, 12.35},
                  });
    // The next line typed after the receive and the correction is typed again.
    type(Analgin, QStringLiteral("7"));
    EXPECT_EQ(ReadOrderJournal(*f.dm, orderId).last().cause, QStringLiteral("typed"));

    // A copy records its lines as copied; deleting an order deletes its journal.
    f.dm->qryOrders.Close();
    f.dm->qryOrders.Open();
    ASSERT_TRUE(f.dm->qryOrders.Locate(QStringLiteral("ORDERID"), orderId));
    f.ui.answers = {mbYes};
    f.lifecycle->CopySelectedOrder();
    const int copy = f.dm->qryOrders.FieldByName(QStringLiteral("ORDERID")).AsInteger();
    ASSERT_NE(copy, orderId);
    const QList<OrderJournalEntry> copied = ReadOrderJournal(*f.dm, copy);
    ASSERT_EQ(copied.size(), 3) << "analgin, aspirin, validol";
    for (const OrderJournalEntry& e : copied) {
        EXPECT_EQ(e.cause, QStringLiteral("copied"));
        EXPECT_TRUE(e.oldCount.isNull());
    }
    ASSERT_TRUE(f.dm->qryOrders.Locate(QStringLiteral("ORDERID"), orderId));
    f.ui.answers = {mbYes};
    f.lifecycle->DeleteSelectedOrder();
    EXPECT_EQ(f.committedValue(
                   QStringLiteral("SELECT COUNT(*) FROM TBLORDERJOURNAL WHERE ORDERID = %1").arg(orderId))
                  .toInt(),
              0);
    EXPECT_EQ(ReadOrderJournal(*f.dm, copy).size(), 3);
}

TEST_F(OrderJournalTest, ImportedLinesAreImportedAndTheCauseEndsWithTheImport)
{
    f.exec(QStringLiteral("UPDATE TBLINVITEMS SET GOODSID = INVITEMID + 900"));
    const QString csv = f.home.file(QStringLiteral("order.csv"));
    QFile file(csv);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("GOODSID;DRUGCOUNT\r\n1001;4\r\n1005;2\r\n");
    file.close();
    TdmlImport import(*f.dm);
    const ImportReport report = import.ImportFile(ImportCsv, csv);
    expectJournal(*f.dm, report.orderId,
                  {
                      {QStringLiteral("imported"), Analgin, -1, 4, -1, 10.0},
                      {QStringLiteral("imported"), Validol, -1, 2, -1, 12.34},
                  });
    // What is typed afterwards is typed, not imported.
    type(Aspirin, QStringLiteral("1"));
    expectJournal(*f.dm, orderId, {{QStringLiteral("typed"), Aspirin, -1, 1, -1, 12.35}});
}

}  // namespace
