// The program's window and a real `orvik` process at work on one database of the test's
// server: the window is the real main window (offscreen) in this process, pointed at the
// server by its program folder's Data/database.conf; the other workstation is `orvik` in a
// program folder of its own.

#include "ServerFixture.h"

#include "AccessCodeEncoder.h"
#include "CatalogueGenerator.h"
#include "SimulatorProcess.h"
#include "TestSupport.h"
#include "ZipWriter.h"

#include "database/DatabaseFile.h"
#include "database/datMain.h"
#include "database/fb/FbApi.h"
#include "database/fb/FbStatement.h"
#include "shell/GridColumns.h"
#include "shell/UiPrompt.h"
#include "shell/unDatabaseConnection.h"
#include "shell/unMain.h"
#include "transport/HttpRecords.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTest>
#include <QThread>
#include <QToolButton>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <thread>

namespace server_test {
namespace {

// The window needs an application; the test program's other tests do not mind it.
class WidgetEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        app_ = std::make_unique<QApplication>(argc_, argv_);
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    }
    void TearDown() override { app_.reset(); }

private:
    int argc_ = 1;
    char name_[12] = "test_server";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QApplication> app_;
};

[[maybe_unused]] const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new WidgetEnvironment);

bool stillRunning(QProcess& process)
{
    return process.state() == QProcess::Running && !process.waitForFinished(0);
}

// SIGSTOP takes effect asynchronously: wait until the process is really stopped.
void stopProcess(qint64 pid)
{
    ::kill(static_cast<pid_t>(pid), SIGSTOP);
    for (int i = 0; i < 500; ++i) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly)) return;
        const QByteArray text = stat.readAll();
        const qsizetype close = text.lastIndexOf(')');
        if (close < 0 || close + 2 >= text.size() || text.at(close + 2) == 'T') return;
        QThread::msleep(1);
    }
}

// The main window of a workstation on the server database, with its own program folder.
struct ServerWindow {
    ServerWindow(const QString& connection, const QString& user, const QString& password)
    {
        WriteDatabaseSettings({connection, user, password});
        dm = std::make_unique<TdmlMain>();
        window = std::make_unique<TfrmMain>(*dm);
    }
    ~ServerWindow()
    {
        window.reset();
        dm.reset();
        AuthInfo.reset();
        ProxyInfo.reset();
        ConnectInfo.reset();
    }

    // As the program starts: the first activation opens the oldest unsent order (or a new one).
    bool start()
    {
        window->FormCreate();
        window->show();
        return QTest::qWaitFor([this] { return !window->FirstActivationPending; }, 10000) &&
               QTest::qWaitForWindowActive(window.get());
    }

    QTableView* grid() const { return window->findChild<QTableView*>(QStringLiteral("dbgOImList")); }
    template <typename T>
    T* child(const char* name) const
    {
        return window->findChild<T*>(QString::fromLatin1(name));
    }

    // The clerk puts the grid's cursor on the position and types a quantity: every digit is
    // written to the database as it is typed.
    bool type(int invItem, const QString& digits)
    {
        Query& lst = dm->qryOImLst;
        if (!lst.Active()) window->OpenOrder(dm->CurrentOrderID);
        const int field = lst.FieldIndex(QStringLiteral("INVITEMID"));
        int row = -1;
        for (int r = 0; r < lst.RecordCount() && row < 0; ++r)
            if (lst.ValueAt(r, field).toInt() == invItem) row = r;
        if (row < 0) return false;
        QTableView* view = grid();
        // Another window (the update check's) may have been active meanwhile.
        window->activateWindow();
        if (!QTest::qWaitForWindowActive(window.get())) return false;
        view->setFocus();
        if (QApplication::focusWidget() != view) return false;
        // Digits typed on the row the cursor stands on add to its number: away and back first.
        if (view->currentIndex().row() == row)
            view->setCurrentIndex(window->priceModel->index(row == 0 ? 1 : row - 1, 0));
        view->setCurrentIndex(window->priceModel->index(row, 0));
        for (const QChar c : digits) {
            QTest::sendKeyEvent(QTest::Press, view, Qt::Key_unknown, QString(c), Qt::NoModifier);
            QTest::sendKeyEvent(QTest::Release, view, Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
        return true;
    }

    testsupport::TempProgramFolder home;
    std::unique_ptr<TdmlMain> dm;
    std::unique_ptr<TfrmMain> window;
};

class WindowAndWorkstation : public ServerFixture {
protected:
    std::unique_ptr<ServerWindow> makeWindow()
    {
        return std::make_unique<ServerWindow>(server->connectionString(databaseName), server->user(),
                                              server->password());
    }

    void importOn(Workstation& w, const QString& archive)
    {
        const CliRun run = w.run({QStringLiteral("import-archive"), archive});
        ASSERT_EQ(run.exitCode, 0) << qPrintable(run.err);
    }

    int scalar(const QString& sql) const { return query(sql).value(0).value(0).toInt(); }

    QVariant stored(int order, int invItem) const
    {
        return query(
                   QStringLiteral("SELECT DRUGCOUNT FROM TBLORDERITEMS WHERE ORDERID = %1 AND INVITEMID = %2")
                       .arg(order)
                       .arg(invItem))
            .value(0)
            .value(0);
    }

    double orderTotalError(int order) const
    {
        return query(QStringLiteral("SELECT O.SUMMAR - COALESCE((SELECT SUM(I.DRUGCOUNT * I.DRUGOCOSTR) FROM "
                                    "TBLORDERITEMS I WHERE I.ORDERID = O.ORDERID), 0) FROM TBLORDERS O WHERE "
                                    "O.ORDERID = %1")
                         .arg(order))
            .value(0)
            .value(0)
            .toDouble();
    }

    // Whether another connection holds the row `lockSql` locks: a probe that does not wait.
    // Whether another connection holds the row `rowSql` reads, asked without locking it: a
    // probe that took the lock itself would, for the moment it holds it, turn the other
    // connection's own attempt into a refusal.
    bool heldElsewhere(fb::Database& probe, const QString& rowSql) const
    {
        fb::TransactionOptions latest = fb::TransactionOptions::NoWait();
        latest.isolation = fb::TransactionOptions::Isolation::ReadCommittedLatest;
        fb::Transaction t(probe, latest);
        try {
            fb::Statement(t, rowSql).FetchAll();
        } catch (const fb::FbError& e) {
            if (!e.IsConflict()) throw;
            return true;
        }
        t.Rollback();
        return false;
    }
};

// Two clerks, one at the window and one with `orvik`, type into two orders at the same
// moments: every line of both orders is stored with its order's total, and once the window's
// clerk goes back to the order list it lists the other's order, as `orvik orders` lists the
// window's.
TEST_F(WindowAndWorkstation, DifferentOrdersAtOnceLoseNothingAndEachListsTheOther)
{
    importOn(*a, writeArchive(QStringLiteral("price.zip"), 1000));
    const QList<int> items = stockedItems(6);
    ASSERT_EQ(items.size(), 6);
    UiPrompt::Script script;
    const auto w = makeWindow();
    ASSERT_TRUE(w->start());
    const int windowOrder = w->dm->CurrentOrderID;
    ASSERT_GT(windowOrder, 0);
    // A new order reuses an empty one: the window's order gets its first line before `orvik`
    // asks for a new order.
    ASSERT_TRUE(w->type(items[0], QStringLiteral("1")));
    const CliRun opened = b->run({QStringLiteral("order"), QStringLiteral("open"), QStringLiteral("-1")});
    ASSERT_EQ(opened.exitCode, 0) << qPrintable(opened.err);
    const int otherOrder = opened.out.trimmed().toInt();
    ASSERT_NE(otherOrder, windowOrder);

    QMap<int, int> windowTyped{{items[0], 1}};
    for (int i = 0; i < items.size(); ++i) {
        const auto typing =
            b->start({QStringLiteral("order"), QStringLiteral("set"), QString::number(otherOrder),
                      QString::number(items[i]), QString::number(i + 2)});
        // Several writes of the window while the process runs, each on another row.
        for (int j = 0; j < 4; ++j) {
            const int item = items[(i + j) % items.size()];
            const int quantity = 1 + (i + 2 * j) % 9;
            ASSERT_TRUE(w->type(item, QString::number(quantity)));
            windowTyped[item] = quantity;
        }
        const CliRun typed = Workstation::finish(*typing);
        ASSERT_EQ(typed.exitCode, 0) << qPrintable(typed.err);
    }
    EXPECT_EQ(script.texts(), QStringList{});

    for (int i = 0; i < items.size(); ++i) {
        EXPECT_EQ(stored(windowOrder, items[i]).toInt(), windowTyped.value(items[i]));
        EXPECT_EQ(stored(otherOrder, items[i]).toInt(), i + 2);
    }
    EXPECT_NEAR(orderTotalError(windowOrder), 0.0, 0.005);
    EXPECT_NEAR(orderTotalError(otherOrder), 0.0, 0.005);
    // The window's grid shows what was stored.
    Query& lst = w->dm->qryOImLst;
    ASSERT_TRUE(lst.Locate(QStringLiteral("INVITEMID"), items[3]));
    EXPECT_EQ(lst.FieldByName(QStringLiteral("DRUGCOUNT")).AsInteger(), windowTyped.value(items[3]));

    // Each lists the other's order: the window once its clerk goes to the list.
    w->window->ToolButton9Click();
    EXPECT_EQ(w->window->CurrentPage()->objectName(), QStringLiteral("tabOrdList"));
    EXPECT_EQ(w->window->ordersModel->rowCount(), 2);
    EXPECT_TRUE(w->dm->qryOrders.Locate(QStringLiteral("ORDERID"), otherOrder));
    const CliRun listed = b->run({QStringLiteral("orders")});
    ASSERT_EQ(listed.exitCode, 0) << qPrintable(listed.err);
    EXPECT_TRUE(listed.out.contains(QStringLiteral("%1\t").arg(windowOrder))) << qPrintable(listed.out);
}

// A receive of a large price list by `orvik` while the window's clerk types into an unsent
// order whose lines the receive re-prices:
// - the window's own receive meanwhile is refused with the message, shown as a message box;
// - the window's writes go on; one that meets the order held by the receive waits for the
//   receive's commit and is then made; one held longer than the wait ends in the conflict
//   message, not the engine's text, and stores nothing;
// - other connections see the old price list whole until the receive's one commit, then the
//   new one whole;
// - the next open of the order page shows the new price list and the re-priced lines.
TEST_F(WindowAndWorkstation, ReceiveElsewhereWhileTheWindowTypes)
{
    QTemporaryDir root;
    distributor::GeneratorOptions tree;
    tree.outDir = root.path();
    tree.layout = 23;
    tree.catalogue.positions = 30000;
    distributor::CustomerSpec customer;
    customer.httpId = QStringLiteral("0042");
    customer.password = QStringLiteral("secret12");
    tree.customers = {customer};
    distributor::generateTree(tree);
    testsupport::SimulatorProcess simulator(root.path());
    ASSERT_TRUE(simulator.running()) << simulator.startError().constData();
    qputenv("ORVIK_SERVER", simulator.address().toUtf8());
    const auto unsetServer = qScopeGuard([] { qunsetenv("ORVIK_SERVER"); });

    // The old price list: the same positions, cheaper.
    distributor::Catalogue old = distributor::buildCatalogue(tree.catalogue);
    for (auto& r : old.records) r.DrugOCostR = std::round(r.DrugOCostR * 80.0) / 100.0;
    const QString oldArchive = work.filePath(QStringLiteral("old.zip"));
    distributor::writeZip(oldArchive, distributor::data2Members(old, 23));
    // Read with the customer's configuration, as a receive reads it (the real remainders).
    const CliRun imported = a->run({QStringLiteral("import-archive"), oldArchive, QStringLiteral("--config"),
                                    root.filePath(QStringLiteral("ORVIK/DATA/0042/0042.cfg"))});
    ASSERT_EQ(imported.exitCode, 0) << qPrintable(imported.err);
    const CliRun coded = a->run({QStringLiteral("settings"), QStringLiteral("set-code"),
                                 *distributor::encodeAccessCode(customer.httpId, customer.password)});
    ASSERT_EQ(coded.exitCode, 0) << qPrintable(coded.err);
    const QString inStock =
        QStringLiteral("SELECT COUNT(*) FROM TBLINVITEMS WHERE REMSTOCK > 0 OR REMEXTRA > 0");
    const int oldInStock = scalar(inStock);
    const QString priceSum =
        QStringLiteral("SELECT CAST(SUM(DRUGOCOSTR) AS DOUBLE PRECISION) FROM TBLINVITEMS");
    const double oldSum = query(priceSum).value(0).value(0).toDouble();

    const QList<int> items = stockedItems(8);
    ASSERT_EQ(items.size(), 8);
    const auto w = makeWindow();
    {
        UiPrompt::Script quiet;
        ASSERT_TRUE(w->start());
        ASSERT_EQ(quiet.texts(), QStringList{});
    }
    const int order = w->dm->CurrentOrderID;
    QMap<int, int> typed;
    auto typeLine = [&](int item, int quantity) {
        if (!w->type(item, QString::number(quantity))) return false;
        typed[item] = quantity;
        return true;
    };
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(typeLine(items[i], i + 1));

    const auto probeConnection = connect();
    fb::Database& probe = *probeConnection;
    const QString priceListRow = QStringLiteral("SELECT VERID FROM TBLVERSIONS");
    const QString orderRow = QStringLiteral("SELECT ORDERID FROM TBLORDERS WHERE ORDERID = %1").arg(order);

    QElapsedTimer receiveTime;
    receiveTime.start();
    const auto receiving = a->start({QStringLiteral("receive")});
    const qint64 pid = receiving->processId();
    bool holdsPriceList = false;
    while (!holdsPriceList && stillRunning(*receiving) && receiveTime.elapsed() < 120000) {
        holdsPriceList = heldElsewhere(probe, priceListRow);
        if (!holdsPriceList) QThread::msleep(20);
    }
    if (!holdsPriceList) {
        const CliRun ended = Workstation::finish(*receiving);
        FAIL() << "the receive never held the price list; it ended with " << ended.exitCode << ":\n"
               << qPrintable(ended.out) << qPrintable(ended.err);
    }

    // The window's receive meanwhile: refused with the message, in a box and in the log.
    {
        UiPrompt::Script script;
        w->child<QToolButton>("btnOrdEditReceive")->click();
        ASSERT_FALSE(script.boxes.isEmpty());
        EXPECT_EQ(script.boxes.last().text, TdmlMain::ReceivingElsewhereText())
            << qPrintable(script.texts().join('|'));
        EXPECT_EQ(script.boxes.last().icon, MsgIcon::Error);
        EXPECT_EQ(script.boxes.size(), 1) << qPrintable(script.texts().join('|'));
        EXPECT_TRUE(
            w->child<QPlainTextEdit>("memInfo")->toPlainText().contains(TdmlMain::ReceivingElsewhereText()));
    }
    w->window->OpenOrder(order);

    // Typing on while the receive loads the lists: the window's writes go through, and
    // nobody sees any of the new price list before the receive's commit.
    UiPrompt::Script script;
    QByteArray receiveLog;
    const QByteArray merging = QStringLiteral("Загрузка прайс листа во временную таблицу").toUtf8();
    int writes = 0;
    while (!receiveLog.contains(merging) && stillRunning(*receiving)) {
        ASSERT_TRUE(typeLine(items[writes % 4], 1 + writes % 9));
        ++writes;
        EXPECT_NEAR(query(priceSum).value(0).value(0).toDouble(), oldSum, 0.5);
        receiving->waitForReadyRead(100);
        receiveLog += receiving->readAllStandardOutput();
    }
    EXPECT_EQ(script.texts(), QStringList{});
    std::printf("%d writes of the window while the receive loaded the lists\n", writes);
    // The merge re-prices the window's order and holds its rows until the receive's commit:
    // catch the receive, stopped, at such a moment.
    bool holdsOrder = false;
    while (!holdsOrder && stillRunning(*receiving)) {
        stopProcess(pid);
        holdsOrder = heldElsewhere(probe, orderRow);
        if (!holdsOrder) {
            ::kill(static_cast<pid_t>(pid), SIGCONT);
            QThread::msleep(5);
        }
    }
    ASSERT_TRUE(holdsOrder) << "the receive ended before it was seen holding the order";
    EXPECT_EQ(script.texts(), QStringList{});

    // The receive stopped while it holds the order: the window's change of a line the receive
    // re-priced waits the whole wait, then says so plainly and keeps nothing.
    {
        const int before = typed.value(items[0]);
        const int changed = before == 9 ? 8 : before + 1;
        QElapsedTimer waited;
        waited.start();
        ASSERT_TRUE(w->type(items[0], QString::number(changed)));
        EXPECT_EQ(script.texts(), QStringList{fb::ConflictText()});
        EXPECT_EQ(script.boxes.value(0).icon, MsgIcon::Error);
        EXPECT_GE(waited.elapsed(), (fb::TransactionOptions::kDefaultLockTimeout - 1) * 1000);
        EXPECT_EQ(stored(order, items[0]).toInt(), before);
        script.boxes.clear();
    }
    // The receive goes on a moment after the window's next write started: the write waits for
    // the receive's commit and is then made.
    {
        std::thread resume([pid] {
            QThread::msleep(300);
            ::kill(static_cast<pid_t>(pid), SIGCONT);
        });
        QElapsedTimer waited;
        waited.start();
        const bool done = typeLine(items[5], 6);
        const qint64 waitedMs = waited.elapsed();
        resume.join();
        ASSERT_TRUE(done);
        EXPECT_EQ(script.texts(), QStringList{});
        EXPECT_GE(waitedMs, 250) << "the write did not wait for the receive";
        std::printf("the window's write waited %.1f s for the receive\n", waitedMs / 1000.0);
    }
    const CliRun received = Workstation::finish(*receiving);
    ASSERT_EQ(received.exitCode, 0) << qPrintable(received.out + received.err);
    std::printf("receive of 30000 positions beside the window: %.1f s\n", receiveTime.elapsed() / 1000.0);
    // The new price list whole: every position, at the new prices (a quarter up, less the capped ones).
    EXPECT_EQ(scalar(inStock), oldInStock);
    EXPECT_NEAR(query(priceSum).value(0).value(0).toDouble(), oldSum / 0.8, oldSum * 0.01);

    for (auto it = typed.cbegin(); it != typed.cend(); ++it)
        EXPECT_EQ(stored(order, it.key()).toInt(), it.value());
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM TBLORDERITEMS OI WHERE OI.ORDERID = %1 AND "
                                    "ABS(OI.DRUGOCOSTR - (SELECT G.DRUGOCOSTR FROM SP_GETCOST(0, 0, 0, 0, "
                                    "OI.DRUGCOUNT, OI.INVITEMID) G)) > 0.001")
                         .arg(order)),
              0);
    EXPECT_NEAR(orderTotalError(order), 0.0, 0.005);

    // The next open of the order page shows the new price list: the new price of a line typed
    // before, in the price grid and in the order.
    w->window->ToolButton9Click();
    w->window->OpenOrder(order);
    Query& lst = w->dm->qryOImLst;
    ASSERT_TRUE(lst.Active()) << qPrintable(script.texts().join('|'));
    ASSERT_TRUE(lst.Locate(QStringLiteral("INVITEMID"), items[0]));
    EXPECT_NEAR(lst.FieldByName(QStringLiteral("IDRUGOCOSTR")).AsFloat(),
                query(QStringLiteral("SELECT DRUGOCOSTR FROM TBLINVITEMS WHERE INVITEMID = %1").arg(items[0]))
                    .value(0)
                    .value(0)
                    .toDouble(),
                0.005);
    EXPECT_EQ(script.texts(), QStringList{});
}

// A workstation pointed at the server from the settings page's dialog: "Проверить" tries the
// entered user and password on the server and says plainly when they are refused; once saved,
// the program's data module opens the server's database.
TEST_F(WindowAndWorkstation, ConnectionDialogPointsAWorkstationAtTheServer)
{
    testsupport::TempProgramFolder home;
    TdlgDatabaseConnection dialog;
    dialog.show();
    auto edit = [&](const char* name, const QString& text) {
        auto* field = dialog.findChild<QLineEdit*>(QString::fromLatin1(name));
        field->clear();
        QTest::keyClicks(field, text);
    };
    dialog.findChild<QRadioButton*>(QStringLiteral("rbDatabaseServer"))->click();
    edit("edtDatabaseLocation", server->connectionString(databaseName));
    edit("edtDatabaseUser", server->user());
    auto* check = dialog.findChild<QPushButton*>(QStringLiteral("btnDatabaseCheck"));
    const struct {
        const char* name;
        QString password;
        bool accepted;
    } cases[] = {{"wrong password", QStringLiteral("not-the-one"), false},
                 {"right password", server->password(), true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        edit("edtDatabasePassword", c.password);
        UiPrompt::Script script;
        check->click();
        ASSERT_EQ(script.boxes.size(), 1);
        const QString text = script.boxes[0].text;
        if (c.accepted)
            EXPECT_EQ(text, QStringLiteral("Подключение к базе данных выполнено."));
        else
            EXPECT_EQ(text,
                      QStringLiteral("Не удалось открыть базу данных (сервер 127.0.0.1:%1, %2):\r\nсервер "
                                     "базы данных не принял имя пользователя или пароль")
                          .arg(server->port())
                          .arg(server->databaseFolder() + databaseName));
        EXPECT_FALSE(text.contains(c.password)) << qPrintable(text);
        if (c.accepted) continue;
        // "OK" tries them too and stores nothing refused unless told to.
        UiPrompt::Script refused;
        refused.answers = {mbNo};
        dialog.findChild<QPushButton*>(QStringLiteral("btnDatabaseOk"))->click();
        ASSERT_EQ(refused.boxes.size(), 1);
        EXPECT_TRUE(refused.boxes[0].text.startsWith(text)) << qPrintable(refused.boxes[0].text);
        EXPECT_FALSE(QFile::exists(DatabaseSettingsFileName()));
    }
    {
        UiPrompt::Script script;
        dialog.findChild<QPushButton*>(QStringLiteral("btnDatabaseOk"))->click();
        EXPECT_EQ(dialog.result(), int(QDialog::Accepted));
    }
    TdmlMain dm;
    EXPECT_FALSE(dm.UpgradeFailed()) << qPrintable(dm.UpgradeMessage());
    EXPECT_EQ(dm.dbsOrvikClient.params().databaseName, server->connectionString(databaseName));
    EXPECT_EQ(ProgramDatabaseLocation().describe(), QStringLiteral("сервер 127.0.0.1:%1, %2")
                                                        .arg(server->port())
                                                        .arg(server->databaseFolder() + databaseName));
}

}  // namespace
}  // namespace server_test
