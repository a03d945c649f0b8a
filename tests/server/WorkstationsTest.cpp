// Several workstations on one database served by a real Firebird server: each workstation is
// a program folder of its own running the real `orvik`; the test's own connection plays a
// third workstation where a case needs a row held for a known time.

#include "ServerFixture.h"

#include "common/OrvikError.h"
#include "database/datMain.h"
#include "database/fb/FbApi.h"
#include "database/fb/FbStatement.h"
#include "orders/LineOrderUi.h"
#include "orders/OrderItemRules.h"
#include "orders/OrderLifecycle.h"

#include <QElapsedTimer>
#include <QThread>
#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <thread>

namespace server_test {
namespace {

// Without an event loop a process's state is only brought up to date by a wait.
bool stillRunning(QProcess& process)
{
    return process.state() == QProcess::Running && !process.waitForFinished(0);
}

class Workstations : public ServerFixture {
protected:
    void importOn(Workstation& w, const QString& archive)
    {
        const CliRun run = w.run({QStringLiteral("import-archive"), archive});
        ASSERT_EQ(run.exitCode, 0) << qPrintable(run.err);
    }

    int openNewOrder(Workstation& w)
    {
        const CliRun run = w.run({QStringLiteral("order"), QStringLiteral("open"), QStringLiteral("-1")});
        EXPECT_EQ(run.exitCode, 0) << qPrintable(run.err);
        return run.out.trimmed().toInt();
    }

    QStringList setArgs(int order, int item, int quantity)
    {
        return {QStringLiteral("order"), QStringLiteral("set"), QString::number(order), QString::number(item),
                QString::number(quantity)};
    }

    // Order lines whose price is not what the current price list gives.
    int linesOffPrice(int order)
    {
        return query(QStringLiteral("SELECT COUNT(*) FROM TBLORDERITEMS OI WHERE OI.ORDERID = %1 AND "
                                    "ABS(OI.DRUGOCOSTR - (SELECT G.DRUGOCOSTR FROM SP_GETCOST(0, 0, 0, 0, "
                                    "OI.DRUGCOUNT, OI.INVITEMID) G)) > 0.001")
                         .arg(order))
            .value(0)
            .value(0)
            .toInt();
    }

    int stored(int order, int item)
    {
        return query(
                   QStringLiteral("SELECT DRUGCOUNT FROM TBLORDERITEMS WHERE ORDERID = %1 AND INVITEMID = %2")
                       .arg(order)
                       .arg(item))
            .value(0)
            .value(0)
            .toInt();
    }

    double orderTotalError(int order)
    {
        return query(QStringLiteral("SELECT O.SUMMAR - COALESCE((SELECT SUM(I.DRUGCOUNT * I.DRUGOCOSTR) FROM "
                                    "TBLORDERITEMS I WHERE I.ORDERID = O.ORDERID), 0) FROM TBLORDERS O WHERE "
                                    "O.ORDERID = %1")
                         .arg(order))
            .value(0)
            .value(0)
            .toDouble();
    }
};

// Two clerks typing into two orders at the same moments: every line of both orders is
// stored, each order's total follows its own lines, and each workstation lists both orders.
TEST_F(Workstations, DifferentOrdersAtOnceLoseNothing)
{
    importOn(*a, writeArchive(QStringLiteral("price.zip"), 2000));
    const QList<int> items = stockedItems(8);
    ASSERT_EQ(items.size(), 8);
    // A new order is made only when no empty one exists: each clerk's first line comes first.
    const int orderA = openNewOrder(*a);
    ASSERT_EQ(a->run(setArgs(orderA, items[0], 1)).exitCode, 0);
    const int orderB = openNewOrder(*b);
    ASSERT_EQ(b->run(setArgs(orderB, items[0], 2)).exitCode, 0);
    ASSERT_NE(orderA, orderB);

    for (int i = 1; i < items.size(); ++i) {
        const auto typingA = a->start(setArgs(orderA, items[i], i + 1));
        const auto typingB = b->start(setArgs(orderB, items[i], i + 2));
        const CliRun ra = Workstation::finish(*typingA);
        const CliRun rb = Workstation::finish(*typingB);
        ASSERT_EQ(ra.exitCode, 0) << qPrintable(ra.err);
        ASSERT_EQ(rb.exitCode, 0) << qPrintable(rb.err);
    }

    const auto lines =
        query(QStringLiteral("SELECT ORDERID, COUNT(*), SUM(DRUGCOUNT) FROM TBLORDERITEMS "
                             "GROUP BY ORDERID ORDER BY ORDERID"));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0].value(0).toInt(), orderA);
    EXPECT_EQ(lines[0].value(1).toInt(), 8);
    EXPECT_EQ(lines[0].value(2).toInt(), 1 + 2 + 3 + 4 + 5 + 6 + 7 + 8);
    EXPECT_EQ(lines[1].value(2).toInt(), 2 + 3 + 4 + 5 + 6 + 7 + 8 + 9);
    EXPECT_NEAR(orderTotalError(orderA), 0.0, 0.005);
    EXPECT_NEAR(orderTotalError(orderB), 0.0, 0.005);

    for (Workstation* w : {a.get(), b.get()}) {
        const CliRun listed = w->run({QStringLiteral("orders")});
        ASSERT_EQ(listed.exitCode, 0) << qPrintable(listed.err);
        EXPECT_TRUE(listed.out.contains(QStringLiteral("%1\t").arg(orderA))) << qPrintable(listed.out);
        EXPECT_TRUE(listed.out.contains(QStringLiteral("%1\t").arg(orderB))) << qPrintable(listed.out);
    }
}

// A receive re-prices the lines of unsent orders inside its one transaction, so it holds the
// rows of the order another clerk is typing into until it commits. The typist's write waits
// for that commit and is then made against the committed rows, instead of failing; a hold
// that outlasts the wait ends with our message, not the engine's.
TEST_F(Workstations, TypistWaitsForARowHeldElsewhereAndGetsAClearMessageWhenItLastsTooLong)
{
    importOn(*a, writeArchive(QStringLiteral("price.zip"), 500));
    const int order = openNewOrder(*b);
    const QList<int> items = stockedItems(3);
    ASSERT_EQ(b->run(setArgs(order, items[0], 1)).exitCode, 0);

    struct Case {
        const char* name;
        int holdMs;
        bool succeeds;
    };
    const int timeoutMs = fb::TransactionOptions::kDefaultLockTimeout * 1000;
    const Case cases[] = {
        {"held shorter than the wait", 1500, true},
        {"held longer than the wait", timeoutMs + 3000, false},
    };
    int quantity = 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto other = connect();
        fb::Transaction holding(*other);
        // What a receive's merge does to an unsent order: its lines and its total rewritten.
        fb::Statement(
            holding,
            QStringLiteral("UPDATE TBLORDERITEMS SET DRUGOCOSTR = DRUGOCOSTR WHERE ORDERID = %1").arg(order))
            .Execute();
        fb::Statement(holding,
                      QStringLiteral("UPDATE TBLORDERS SET SUMMAR = SUMMAR WHERE ORDERID = %1").arg(order))
            .Execute();

        const auto typing = b->start(setArgs(order, items[0], ++quantity));
        const bool endedWhileHeld = typing->waitForFinished(c.holdMs);
        holding.Commit();
        const CliRun run = Workstation::finish(*typing);
        if (c.succeeds) {
            EXPECT_FALSE(endedWhileHeld) << "the write did not wait: " << qPrintable(run.err);
            EXPECT_EQ(run.exitCode, 0) << qPrintable(run.err);
            EXPECT_EQ(query(QStringLiteral(
                                "SELECT DRUGCOUNT FROM TBLORDERITEMS WHERE ORDERID = %1 AND INVITEMID = %2")
                                .arg(order)
                                .arg(items[0]))
                          .value(0)
                          .value(0)
                          .toInt(),
                      quantity);
        } else {
            EXPECT_EQ(run.exitCode, 1);
            EXPECT_EQ(run.err.trimmed(), fb::ConflictText());
        }
        EXPECT_NEAR(orderTotalError(order), 0.0, 0.005);
    }
}

// A real receive on one workstation while the other types into its order: every write of the
// typist ends well, the receive ends well, and afterwards the order's lines carry the prices of
// the new price list.
TEST_F(Workstations, ReceiveWhileTyping)
{
    const int positions = 30000;
    importOn(*a, writeArchive(QStringLiteral("old.zip"), positions));
    const QString fresh = writeArchive(QStringLiteral("new.zip"), positions, 1.25);
    const int order = openNewOrder(*b);
    const QList<int> items = stockedItems(6);
    ASSERT_EQ(items.size(), 6);
    ASSERT_EQ(b->run(setArgs(order, items[0], 1)).exitCode, 0);

    const auto receiving = a->start({QStringLiteral("import-archive"), fresh});
    int writes = 0, writesDuringReceive = 0;
    QMap<int, int> typed;
    QElapsedTimer receiveTime;
    receiveTime.start();
    while (true) {
        const bool receiveRunning = stillRunning(*receiving);
        const int item = items[writes % items.size()];
        const int quantity = 1 + writes % 7;
        const CliRun run = b->run(setArgs(order, item, quantity));
        ASSERT_EQ(run.exitCode, 0) << "write " << writes << ": " << qPrintable(run.err);
        typed[item] = quantity;
        ++writes;
        if (receiveRunning) ++writesDuringReceive;
        if (!receiveRunning) break;
    }
    const CliRun received = Workstation::finish(*receiving);
    ASSERT_EQ(received.exitCode, 0) << qPrintable(received.err);
    EXPECT_GT(writesDuringReceive, 0);
    std::printf("receive of %d positions: %.1f s, %d writes of the typist meanwhile\n", positions,
                receiveTime.elapsed() / 1000.0, writesDuringReceive);

    for (auto it = typed.cbegin(); it != typed.cend(); ++it)
        EXPECT_EQ(
            query(QStringLiteral("SELECT DRUGCOUNT FROM TBLORDERITEMS WHERE ORDERID = %1 AND INVITEMID = %2")
                      .arg(order)
                      .arg(it.key()))
                .value(0)
                .value(0)
                .toInt(),
            it.value());
    EXPECT_EQ(linesOffPrice(order), 0);
    EXPECT_NEAR(orderTotalError(order), 0.0, 0.005);
    // The new price list is whole: every position of the archive, at its new price.
    EXPECT_EQ(query(QStringLiteral("SELECT COUNT(*) FROM TBLINVITEMS WHERE REMSTOCK > 0 OR REMEXTRA > 0"))
                  .value(0)
                  .value(0)
                  .toInt(),
              query(QStringLiteral("SELECT COUNT(*) FROM TBLINVITEMS")).value(0).value(0).toInt());
}

// A receive re-prices the lines of unsent orders after its merge. A line another workstation is
// writing into such an order at that moment (written, not yet committed) is waited for, and the
// receive then re-prices it as committed, instead of failing with the engine's update conflict
// when the other workstation commits.
TEST_F(Workstations, ReceiveWaitsForALineBeingWrittenElsewhereAndRepricesIt)
{
    importOn(*a, writeArchive(QStringLiteral("old.zip"), 1000));
    const QString dearer = writeArchive(QStringLiteral("dearer.zip"), 1000, 1.1);
    const int order = openNewOrder(*b);
    const QList<int> items = stockedItems(2);
    ASSERT_EQ(items.size(), 2);
    ASSERT_EQ(b->run(setArgs(order, items[1], 1)).exitCode, 0);
    // The merge goes through the list in its order: the last position is written last.
    const int lastPosition =
        query(QStringLiteral("SELECT MAX(INVITEMID) FROM TBLINVITEMS")).value(0).value(0).toInt();

    // The other workstation's line write under way, at a price of its own.
    const auto clerk = connect();
    fb::Transaction writing(*clerk);
    fb::Statement(
        writing, QStringLiteral("EXECUTE PROCEDURE SP_OIMUPDRECORD(%1, %2, 1.0, 5)").arg(order).arg(items[0]))
        .Execute();

    const auto receiving = a->start({QStringLiteral("import-archive"), dearer});
    // Wait until the receive has merged the whole list (it holds the last position's row): it
    // then turns to the unsent orders and meets the line being written.
    const auto probe = connect();
    bool merged = false;
    QElapsedTimer waited;
    waited.start();
    while (!merged && stillRunning(*receiving) && waited.elapsed() < 120000) {
        fb::Transaction t(*probe, fb::TransactionOptions::NoWait());
        try {
            fb::Statement(t,
                          QStringLiteral("SELECT INVITEMID FROM TBLINVITEMS WHERE INVITEMID = %1 WITH LOCK")
                              .arg(lastPosition))
                .FetchAll();
            t.Rollback();
            QThread::msleep(20);
        } catch (const fb::FbError& e) {
            if (!e.IsConflict()) throw;
            merged = true;
        }
    }
    ASSERT_TRUE(merged) << "the receive never merged the list: "
                        << qPrintable(Workstation::finish(*receiving).err);
    QThread::msleep(1500);
    EXPECT_TRUE(stillRunning(*receiving)) << "the receive did not wait for the line being written";
    writing.Commit();

    const CliRun received = Workstation::finish(*receiving);
    ASSERT_EQ(received.exitCode, 0) << qPrintable(received.err);
    EXPECT_EQ(stored(order, items[0]), 5);
    EXPECT_EQ(stored(order, items[1]), 1);
    EXPECT_EQ(linesOffPrice(order), 0);
    EXPECT_NEAR(orderTotalError(order), 0.0, 0.005);
}

// A clerk types quantities into an order one after another, as fast as the program writes them,
// through several whole receives of a dearer list on the other workstation. Every receive ends
// well, every quantity typed last is stored, and the lines carry the prices of the list received.
// The clerk is the program's own order rules on a connection of this process (the path of `orvik
// order set` and of the window, without a process start between two lines).
TEST_F(Workstations, ReceivesWhileAClerkTypesWithoutPause)
{
    const int positions = 1000;
    importOn(*a, writeArchive(QStringLiteral("list0.zip"), positions));
    const int order = openNewOrder(*b);
    const QList<int> items = stockedItems(20);
    ASSERT_EQ(items.size(), 20);
    ASSERT_EQ(b->run(setArgs(order, items[0], 1)).exitCode, 0);

    std::atomic<bool> stop{false};
    std::atomic<int> writes{0};
    std::atomic<bool> clerkEnded{false};
    QMap<int, int> typed;  // the clerk's thread only, read after it ended
    QStringList clerkErrors;
    std::thread clerk([&] {
        try {
            TdmlMain dm(params());
            if (dm.UpgradeFailed()) throw OrvikError(dm.UpgradeMessage());
            LineOrderUi ui({}, [&clerkErrors](const QString& message) { clerkErrors << message; });
            OrderItemRules rules(dm, ui);
            OrderLifecycle lifecycle(dm, rules, ui);
            lifecycle.Quiet = true;
            lifecycle.OpenOrder(order);
            for (int n = 0; !stop; ++n) {
                const int item = items[n % items.size()];
                const int quantity = 1 + n % 9;
                if (!dm.qryOImLst.Locate(QStringLiteral("INVITEMID"), item))
                    throw OrvikError(QStringLiteral("position %1 not in the grid").arg(item));
                rules.SetRowQuantity(quantity);
                typed[item] = quantity;
                ++writes;
            }
        } catch (const std::exception& e) {
            clerkErrors << ErrorText(e);
        }
        clerkEnded = true;
    });

    for (int round = 1; round <= 8; ++round) {
        SCOPED_TRACE(round);
        const QString list =
            writeArchive(QStringLiteral("list%1.zip").arg(round), positions, std::pow(1.1, round));
        // The clerk is at it when the receive starts.
        for (const int typedBefore = writes; writes < typedBefore + 3 && !clerkEnded;) QThread::msleep(5);
        const int before = writes;
        const CliRun received = a->run({QStringLiteral("import-archive"), list});
        EXPECT_EQ(received.exitCode, 0) << qPrintable(received.err);
        std::printf("receive %d: %.1f s, %d lines typed meanwhile\n", round, received.elapsedMs / 1000.0,
                    writes - before);
    }
    stop = true;
    clerk.join();
    EXPECT_EQ(clerkErrors.join(QLatin1Char('\n')).toStdString(), std::string());
    EXPECT_GT(writes, 0);
    for (auto it = typed.cbegin(); it != typed.cend(); ++it) EXPECT_EQ(stored(order, it.key()), it.value());
    EXPECT_EQ(linesOffPrice(order), 0);
    EXPECT_NEAR(orderTotalError(order), 0.0, 0.005);
}

// Only one receive at a time: a second one, on another workstation, is refused at once with
// the message while the first holds the price list, whoever the first is.
TEST_F(Workstations, SecondReceiveIsRefusedWhileOneIsUnderWay)
{
    const QString small = writeArchive(QStringLiteral("small.zip"), 300);
    const QString expected = TdmlMain::ReceivingElsewhereText();

    // Another workstation's receive holds the price list (its lock row).
    {
        const auto other = connect();
        fb::Transaction receive(*other);
        fb::Statement(receive, QStringLiteral("SELECT VERID FROM TBLVERSIONS WITH LOCK")).FetchAll();
        const CliRun refused = a->run({QStringLiteral("import-archive"), small});
        EXPECT_EQ(refused.exitCode, 1);
        EXPECT_EQ(refused.err.trimmed(), expected);
        // Refused at once, not after waiting for the other receive.
        EXPECT_LT(refused.elapsedMs, fb::TransactionOptions::kDefaultLockTimeout * 1000);
        EXPECT_EQ(query(QStringLiteral("SELECT COUNT(*) FROM TBLINVITEMS")).value(0).value(0).toInt(), 0);
    }
    // Its commit or rollback frees the price list.
    importOn(*a, small);
}

// The lock is the receive's transaction, not a flag: a receiving `orvik` killed half-way
// leaves nothing behind that refuses the next receive, and the price list is the old one whole.
TEST_F(Workstations, AKilledReceiveLeavesNoLockAndNoHalfPriceList)
{
    importOn(*a, writeArchive(QStringLiteral("old.zip"), 300));
    const int before = query(QStringLiteral("SELECT COUNT(*) FROM TBLINVITEMS")).value(0).value(0).toInt();
    const QString big = writeArchive(QStringLiteral("big.zip"), 30000);

    const auto receiving = a->start({QStringLiteral("import-archive"), big});
    // Wait until it holds the price list: a read of the lock row that does not wait, and reads
    // only the latest committed version, then meets its lock. The probe takes no lock itself: one
    // that did could hold the row at the moment the receive asks for it, and the receive would
    // rightly be refused as receiving elsewhere. One connection for every probe: connecting anew
    // each time could miss a short receive.
    bool held = false;
    const auto probe = connect();
    fb::TransactionOptions latest = fb::TransactionOptions::NoWait();
    latest.isolation = fb::TransactionOptions::Isolation::ReadCommittedLatest;
    for (int i = 0; i < 3000 && !held && stillRunning(*receiving); ++i) {
        fb::Transaction t(*probe, latest);
        try {
            fb::Statement(t, QStringLiteral("SELECT VERID FROM TBLVERSIONS")).FetchAll();
            t.Rollback();
            QThread::msleep(5);
        } catch (const fb::FbError& e) {
            if (!e.IsConflict()) throw;
            held = true;
        }
    }
    if (!held) {
        const CliRun ended = Workstation::finish(*receiving);
        FAIL() << "the receive never held the price list; it ended with " << ended.exitCode << ":\n"
               << qPrintable(ended.out) << qPrintable(ended.err);
    }

    const CliRun refused = b->run({QStringLiteral("import-archive"), big});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.err.trimmed(), TdmlMain::ReceivingElsewhereText());

    ::kill(static_cast<pid_t>(receiving->processId()), SIGKILL);
    receiving->waitForFinished(10000);
    EXPECT_EQ(query(QStringLiteral("SELECT COUNT(*) FROM TBLINVITEMS")).value(0).value(0).toInt(), before);

    importOn(*b, writeArchive(QStringLiteral("next.zip"), 300, 1.1));
}

}  // namespace
}  // namespace server_test
