// How the built window reads and behaves on this platform: titles, Qt's texts in Russian, the
// information dialog's place, the selected price row, a size that stays, the keyboard walk
// of the order page, the margin price of the current row and what the next start remembers.
#include "ShellTests.h"

#include "NewDatabaseWindow.h"

#include "SimulatorProcess.h"
#include "TestSupport.h"
#include "common/AccessCode.h"
#include "database/DatabaseFile.h"
#include "database/datMain.h"
#include "database/fb/FbStatement.h"
#include "dialogs/unInfo.h"
#include "orders/OrderValues.h"
#include "shell/GridColumns.h"
#include "shell/Startup.h"
#include "shell/UiPrompt.h"
#include "shell/unMain.h"
#include "transport/HttpRecords.h"
#include "transport/PppDialler.h"
#include "transport/RASUnit.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSplitter>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>

namespace {

// Adds a named-child lookup on the window and a price list of numbered positions, with the clock
// fixed at 01.12.2026 09:00.
struct Fixture : NewDatabaseWindow {
    template <typename T>
    T* child(const char* name)
    {
        return ::child<T>(*window, name);
    }
    // Positions ПРЕПАРАТ 1 … N, each of its own price (N × 10), and a fresh price-list date.
    void priceList(int positions)
    {
        // Every position shares form 1 and maker 1, so rows differ only by name and price.
        exec(QStringLiteral("INSERT INTO TBLOUTFORMS (OUTFORMID, OUTFORMTITLE) VALUES (1, 'табл.')"));
        exec(QStringLiteral("INSERT INTO TBLMAKERS (MAKERID, MAKERTITLE) VALUES (1, 'Фармстандарт')"));
        for (int i = 1; i <= positions; ++i) {
            exec(QStringLiteral(
                     "INSERT INTO TBLDRUGS (DRUGID, DRUGTITLE, ISLIFEDRUG) VALUES (%1, 'ПРЕПАРАТ %1', 0)")
                     .arg(i));
            // INVITEMID is left to the database. The price is i × 10, so ПРЕПАРАТ 3 costs 30; each
            // position has stock 100 and pack '10'.
            exec(QStringLiteral(
                     "INSERT INTO TBLINVITEMS (DRUGID, OUTFORMID, MAKERID, DRUGOCOSTR, NDS, REMSTOCK, "
                     "REMEXTRA, ISLIMITLIFE, PACK) VALUES (%1, 1, 1, %2, 10, 100, 0, 0, '10')")
                     .arg(i)
                     .arg(i * 10));
        }
        markPriceListReceived(now);
    }
    // With the clock fixed at now, the open order is expected to be dated 01.12.2026, and the
    // price list is marked received at that same moment.
    const QDateTime now{QDate(2026, 12, 1), QTime(9, 0)};
    testsupport::ClockOverride clock{now};
};

// Runs `inside` on the modal widget that `open` shows, then closes it.
template <typename T>
void whileModal(const std::function<void()>& open, const std::function<void(T&)>& inside)
{
    // The timer must be running before open() is called, since open() blocks in the modal's own
    // event loop; the timer's ticks are served there every 10 ms.
    QTimer poll;
    int ticks = 0;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* modal = qobject_cast<T*>(QApplication::activeModalWidget());
        if (!modal) {
            // After 500 ticks without a modal of type T, about five seconds, polling stops and
            // inside never runs.
            if (++ticks > 500) poll.stop();
            return;
        }
        poll.stop();
        inside(*modal);
        // Rejecting the modal ends its loop, which is what lets open() return.
        modal->reject();
    });
    poll.start(10);
    open();
}

// The named control the focus is in (a combo box's or spin box's own editor counts as it).
QString focusName()
{
    QWidget* w = QApplication::focusWidget();
    while (w && w->objectName().isEmpty()) w = w->parentWidget();
    return w ? w->objectName() : QString();
}

int selectedRow(QTableView* grid)
{
    const QModelIndexList rows = grid->selectionModel()->selectedRows();
    // Returns -1 unless exactly one whole row is selected, so a grid with none or several selected
    // never matches a query row.
    return rows.size() == 1 ? rows.first().row() : -1;
}

}  // namespace

void WindowDetailsTest::titlesAndQtTextsInRussian()
{
    // Nothing is appended to the program's captions: no display name is set. Dates and numbers
    // are Russian whatever the machine's locale (a plain shell's C locale here).
    QLocale::setDefault(QLocale::c());
    ConfigureApplication(*static_cast<QApplication*>(QCoreApplication::instance()));
    QCOMPARE(QGuiApplication::applicationDisplayName(), QCoreApplication::applicationName());
    QCOMPARE(QLocale(), QLocale(QLocale::Russian, QLocale::Russia));
    QCOMPARE(QLocale().toString(QDate(2029, 8, 23), QLocale::ShortFormat), QStringLiteral("23.08.2029"));
    QVERIFY(LoadQtTranslations(QLocale(QLocale::Russian, QLocale::Russia)));
    // The guard loads the C locale's translations again at scope exit, so the Russian button texts
    // do not reach later tests.
    const auto unload = qScopeGuard([] { LoadQtTranslations(QLocale::c()); });

    NewDatabaseWindow f;
    f.showWithoutFirstActivation();
    QString title;
    QStringList buttons;
    int answer = 0;
    whileModal<QMessageBox>(
        [&] {
            answer = UiPrompt::Show(f.window.get(), QStringLiteral("Удалить?"), QStringLiteral("Внимание"),
                                    mbYes | mbNo, MsgIcon::Question);
        },
        [&](QMessageBox& box) {
            title = box.windowTitle();
            // '&' is removed because button texts may hold a mnemonic marker.
            for (QAbstractButton* b : box.buttons()) buttons << b->text().remove(QLatin1Char('&'));
        });
    QCOMPARE(title, QStringLiteral("Внимание"));
    buttons.sort();
    QCOMPARE(buttons, (QStringList{"Да", "Нет"}));
    // whileModal rejects the box, and UiPrompt::Show is expected to turn that into mbNo.
    QCOMPARE(answer, mbNo);  // closed without a choice: the cancelling answer
}

void WindowDetailsTest::infoDialogCentredOnTheWindow()
{
    NewDatabaseWindow f;
    f.showWithoutFirstActivation();
    // A fixed size and a position away from the screen's corner, so the centre compared is clearly
    // the window's.
    f.window->resize(920, 721);
    f.window->move(150, 40);
    QWidget* parent = nullptr;
    QPoint centre;
    whileModal<TdlgInfoDialog>([&] { child<QToolButton>(*f.window, "btnInfo")->click(); },
                               [&](TdlgInfoDialog& d) {
                                   parent = d.parentWidget();
                                   centre = d.geometry().center();
                               });
    QCOMPARE(parent, static_cast<QWidget*>(f.window.get()));
    // The two centres may differ by at most 12 pixels, summed over x and y.
    QVERIFY2((centre - f.window->geometry().center()).manhattanLength() <= 12,
             qPrintable(QStringLiteral("%1,%2").arg(centre.x()).arg(centre.y())));
}

void WindowDetailsTest::currentPriceRowIsSelected()
{
    Fixture f;
    f.priceList(5);
    UiPrompt::Script script;
    f.start();
    auto* grid = f.child<QTableView>("dbgOImList");
    Query& lst = f.dm->qryOImLst;
    // Five positions, from priceList(5).
    QCOMPARE(lst.RecordCount(), 5);
    QCOMPARE(selectedRow(grid), lst.Row());
    QCOMPARE(grid->currentIndex().row(), lst.Row());

    // Every way back to the order opens it again with its row selected.
    const std::pair<const char*, const char*> trips[] = {
        {"tbtnSettings", "btnCancelCodeClick"}, {"ToolButton9", "btnOrdEdit"}, {"ToolButton10", nullptr}};
    for (const auto& [away, back] : trips) {
        // The query's cursor is moved first, and the grid's selection must follow it at once.
        lst.MoveTo(3);
        QCOMPARE(selectedRow(grid), 3);
        // The way back may be a QToolButton or another kind of button, hence the fallback lookup
        // as QAbstractButton.
        if (auto* tb = f.window->findChild<QToolButton*>(QString::fromLatin1(away))) tb->click();
        if (back) {
            if (auto* tb = f.window->findChild<QToolButton*>(QString::fromLatin1(back)))
                tb->click();
            else
                f.child<QAbstractButton>(back)->click();
        }
        QCOMPARE(f.window->CurrentPage()->objectName(), QStringLiteral("tabOrdEdit"));
        QVERIFY(lst.Active());
        // After the trip, the selected row must match the query's row, whichever row the query
        // then stands on.
        QCOMPARE(selectedRow(grid), lst.Row());
        QCOMPARE(grid->currentIndex().row(), lst.Row());
    }
    QVERIFY(script.boxes.isEmpty());
}

void WindowDetailsTest::sizeStaysOnEveryPage()
{
    NewDatabaseWindow f;
    UiPrompt::Script script;  // the changes page announces itself
    f.showWithoutFirstActivation();
    f.window->resize(920, 721);
    // Lets the resize land before the size is read.
    QApplication::processEvents();
    const QSize size = f.window->size();
    QCOMPARE(size, QSize(920, 721));
    for (OrderPage page :
         {OrderPage::Settings, OrderPage::Changes, OrderPage::OrdList, OrderPage::Main, OrderPage::OrdEdit}) {
        f.window->ShowPage(page);
        // Any relayout a page switch causes is processed before the size is compared.
        QApplication::processEvents();
        QCOMPARE(f.window->size(), size);
    }
}

void WindowDetailsTest::tabWalksTheOrderPage()
{
    Fixture f;
    f.priceList(3);
    UiPrompt::Script script;
    f.start();
    QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
    f.child<QLineEdit>("edtOImSearch")->setFocus();
    QCOMPARE(focusName(), QStringLiteral("edtOImSearch"));
    // The walk closes on itself: six Tab presses go round the five other controls and back to the
    // search box.
    const QStringList forward = {"cbMainFilter",      "lcbMakersList",   "dbgOImList",
                                 "edtOrdDescription", "DBNumberEditEh1", "edtOImSearch"};
    QStringList seen;
    for (int i = 0; i < forward.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        seen << focusName();
    }
    QCOMPARE(seen, forward);
    seen.clear();
    for (int i = 0; i < forward.size(); ++i) {
        // Shift+Tab walks the same ring backwards.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        seen << focusName();
    }
    QCOMPARE(seen, (QStringList{"DBNumberEditEh1", "edtOrdDescription", "dbgOImList", "lcbMakersList",
                                "cbMainFilter", "edtOImSearch"}));
    // The search box looks alive; the total is only read.
    QVERIFY(f.child<QLineEdit>("edtOImSearch")->isEnabled());
    QVERIFY(f.child<QLineEdit>("edtOImSearch")->isReadOnly());
    // The total never takes focus, which is why it is absent from the Tab ring above.
    QCOMPARE(f.child<QLineEdit>("edtTotal")->focusPolicy(), Qt::NoFocus);
    // The maker box takes a typed name and shows about twenty at a time.
    auto* makers = f.child<QComboBox>("lcbMakersList");
    QVERIFY(makers->isEditable() && makers->completer());
    QCOMPARE(makers->maxVisibleItems(), 20);
    // Which order is open is written beside the total.
    QCOMPARE(f.child<QLabel>("lblOrderInfo")->text(),
             QStringLiteral("Заказ № %1 от 01.12.2026").arg(f.dm->CurrentOrderID));
}

void WindowDetailsTest::marginPriceFollowsTheCurrentRow()
{
    Fixture f;
    f.priceList(4);
    UiPrompt::Script script;
    f.start();
    QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
    // The value 10 set here is the one expected() passes to MarginPriceValue, together with the
    // row's IDRUGOCOSTR.
    f.child<QDoubleSpinBox>("DBNumberEditEh1")->setValue(10);
    auto* grid = f.child<QTableView>("dbgOImList");
    auto* shown = f.child<QLabel>("DBText2");
    Query& lst = f.dm->qryOImLst;
    auto expected = [&] {
        return FormatMoney(MarginPriceValue(lst.FieldByName(QStringLiteral("IDRUGOCOSTR")).AsFloat(), 10));
    };
    grid->setFocus();
    QCOMPARE(shown->text(), expected());
    // Each key must move the query's row; the label is checked after every move.
    const Qt::Key keys[] = {Qt::Key_Down, Qt::Key_Down, Qt::Key_Up, Qt::Key_PageDown, Qt::Key_Up};
    for (Qt::Key k : keys) {
        const int before = lst.Row();
        QTest::keyClick(grid, k);
        QVERIFY(lst.Row() != before);
        QCOMPARE(shown->text(), expected());
    }
    // The search moves the cursor with the rules standing aside: the text follows all the same.
    QTest::sendKeyEvent(QTest::Press, grid, Qt::Key_unknown, QStringLiteral("П"), Qt::NoModifier);
    QCOMPARE(lst.Row(), 0);
    QCOMPARE(shown->text(), expected());
}

void WindowDetailsTest::layoutRememberedAtTheNextStart()
{
    Fixture f;
    UiPrompt::Script script;
    f.showWithoutFirstActivation();
    f.window->resize(1010, 690);
    // Column 5 of the orders grid is set to an exact width and checked exactly after the restart.
    auto* orders = f.child<QTableView>("DBGridEh1");
    orders->horizontalHeader()->resizeSection(5, 411);
    auto* price = f.child<QTableView>("dbgOImList");
    price->horizontalHeader()->resizeSection(0, price->columnWidth(0) + 60);  // the clerk widens the names
    // Only the ratio of the first two price columns is kept, because the price grid is fitted to
    // the window and its absolute widths can change.
    const double proportion = double(price->columnWidth(0)) / price->columnWidth(1);
    f.child<QSplitter>("Splitter1")->setSizes({150, 300});
    // The size the splitter actually applied, which the restart must reproduce, rather than the
    // 150 asked for.
    const int splitterTop = f.child<QSplitter>("Splitter1")->sizes().first();
    // Lets close() go through without a question box and return true.
    f.window->CloseWithoutAsking = true;
    QVERIFY(f.window->close());

    // The next start on the same folder.
    f.window.reset();
    f.dm = std::make_unique<TdmlMain>();
    f.window = std::make_unique<TfrmMain>(*f.dm);
    f.showWithoutFirstActivation();
    QApplication::processEvents();
    QCOMPARE(f.window->size(), QSize(1010, 690));
    QCOMPARE(f.child<QTableView>("DBGridEh1")->columnWidth(5), 411);
    QCOMPARE(f.child<QSplitter>("Splitter1")->sizes().first(), splitterTop);
    // The fitted price grid keeps the proportions the clerk gave it.
    price = f.child<QTableView>("dbgOImList");
    const double restored = double(price->columnWidth(0)) / price->columnWidth(1);
    // The restored ratio must lie within 0.05 of the ratio before the restart.
    QVERIFY2(qAbs(restored - proportion) < 0.05,
             qPrintable(QStringLiteral("%1 %2").arg(restored).arg(proportion)));
}

namespace {

// What a clerk must read on the page shown: no toolbar caption and no column title (nor a date
// or status) cut, and no control pushed out of the window's right edge. Empty when all is whole.
QStringList cutOnThePage(TfrmMain& w)
{
    QStringList cut;
    QWidget* page = w.CurrentPage();
    for (QToolButton* b : page->findChildren<QToolButton*>()) {
        // Only visible buttons with text under the icon are measured.
        if (b->toolButtonStyle() != Qt::ToolButtonTextUnderIcon || !b->isVisible()) continue;
        // A caption is cut when the button is narrower than its text, or when its right edge,
        // mapped into the window, lies beyond the window's width.
        if (b->width() < b->fontMetrics().horizontalAdvance(b->text()) ||
            b->mapTo(&w, QPoint(b->width(), 0)).x() > w.width())
            cut << b->objectName();
        // The tooltip must repeat the caption without surrounding whitespace.
        if (b->toolTip() != b->text().trimmed()) cut << b->objectName() + QStringLiteral(" tooltip");
    }
    for (QTableView* grid : page->findChildren<QTableView*>()) {
        auto* model = qobject_cast<GridModel*>(grid->model());
        // Only visible grids on a GridModel are checked, since their columns carry title and
        // wholeTexts.
        if (!model || !grid->isVisible()) continue;
        for (int i = 0; i < model->columns().size(); ++i) {
            const GridColumn& c = model->columns()[i];
            QFont title = grid->horizontalHeader()->font();
            // Bold titles are wider, so each title is measured in the font it is drawn in.
            title.setBold(c.boldTitle);
            // The width must exceed the text's advance; an equal width counts as cut.
            if (grid->columnWidth(i) <= QFontMetrics(title).horizontalAdvance(c.title))
                cut << grid->objectName() + QLatin1Char(' ') + c.title;
            // wholeTexts are the cell texts, such as dates and statuses, that the column must show
            // in full, measured in the grid's own font.
            for (const QString& text : c.wholeTexts)
                if (grid->columnWidth(i) <= grid->fontMetrics().horizontalAdvance(text))
                    cut << grid->objectName() + QLatin1Char(' ') + text;
        }
    }
    return cut;
}

}  // namespace

void WindowDetailsTest::captionsAndColumnsNotCut()
{
    NewDatabaseWindow f;
    UiPrompt::Script script;
    f.showWithoutFirstActivation();
    f.window->resize(920, 721);
    // The settings page is not checked here; everyPageAtRealSize looks at it.
    for (OrderPage page : {OrderPage::OrdEdit, OrderPage::OrdList, OrderPage::Main, OrderPage::Changes}) {
        f.window->ShowPage(page);
        QApplication::processEvents();
        QCOMPARE(cutOnThePage(*f.window), QStringList());
    }
}

void WindowDetailsTest::checkButtonTriesTheStoredCode()
{
    // A distributor that knows customer 0742 with its password.
    QTemporaryDir root;
    QProcess generate;
    // An external tool writes distributor data for ten positions into root, with customer 0742 and
    // password secret12; it must finish with exit code 0 within 60 seconds.
    generate.start(testsupport::binDir() + QStringLiteral("/orvik-distributor"),
                   {QStringLiteral("generate"), QStringLiteral("--out"), root.path(),
                    QStringLiteral("--positions"), QStringLiteral("10"), QStringLiteral("--layout"),
                    QStringLiteral("23"), QStringLiteral("--customer"), QStringLiteral("0742:secret12")});
    QVERIFY(generate.waitForFinished(60000) && generate.exitCode() == 0);
    // A simulated server runs on that data. ORVIK_SERVER carries its address to the program and is
    // unset at scope exit.
    testsupport::SimulatorProcess server(root.path());
    QVERIFY2(server.running(), server.startError().constData());
    qputenv("ORVIK_SERVER", server.address().toUtf8());
    const auto unset = qScopeGuard([] { qunsetenv("ORVIK_SERVER"); });

    Fixture f;
    f.exec(
        QStringLiteral("UPDATE TBLSETTINGS SET CLIENT_CODE = '%1'").arg(EncodeAccessCode(742, "secret12")));
    UiPrompt::Script script;
    script.defaultAnswer = mbNo;  // no price list: "No" leads to the settings page
    f.start();
    QCOMPARE(f.window->CurrentPage()->objectName(), QStringLiteral("tabSettings"));
    auto* check = f.child<QPushButton>("btnCheckCode");
    QVERIFY(check->isEnabled());
    // Boxes from start are dropped, so only the check's own boxes are compared.
    script.boxes.clear();
    check->click();
    QCOMPARE(script.texts(), QStringList{"Сервер принял код доступа [HTTPID=0742]."});
    QCOMPARE(script.boxes.first().icon, MsgIcon::Information);

    AuthInfo->Password = QStringLiteral("wrong123");  // a code that decodes to another password
    script.boxes.clear();
    check->click();
    // Exactly one box, naming the customer and carrying the server's authorization error.
    QCOMPARE(script.boxes.size(), 1);
    QVERIFY2(
        script.boxes.first().text.startsWith(QStringLiteral("Сервер не принял код доступа [HTTPID=0742]:")),
        qPrintable(script.boxes.first().text));
    QVERIFY(script.boxes.first().text.contains(QStringLiteral("Ошибка авторизации")));
    // Nothing of the check stays behind.
    const QStringList left = QDir(f.home.file(QStringLiteral("In"))).entryList(QDir::Files | QDir::Hidden);
    QVERIFY2(left.isEmpty(), qPrintable(left.join(QLatin1Char(' '))));
}

namespace {

// A pharmacy's real size: 30,000 positions with long names, 2,000 makers, 400 sent orders of
// five lines each, and a price list received a moment ago. Made once per run.
QString realSizeDatabase()
{
    // Static, so the database is built once per test run and later calls return the same path.
    static std::unique_ptr<QTemporaryDir> dir;
    if (dir) return dir->path() + QStringLiteral("/DB.gdb");
    dir = std::make_unique<QTemporaryDir>();
    fb::ConnectParams params = DatabaseConnectParams();
    params.databaseName = dir->path() + QStringLiteral("/DB.gdb");
    // Forced writes are off, so Firebird does not flush each page write during the bulk inserts.
    params.forcedWrites = false;
    CreateDatabase(params);
    fb::Database db(params);
    fb::Transaction tr(db);
    const auto run = [&](const QString& sql) { fb::Statement(tr, sql, fb::Statement::RawText).Execute(); };
    run(QStringLiteral(
        "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < 30000) DO BEGIN "
        "IF (I < 2000) THEN INSERT INTO TBLMAKERS (MAKERID, MAKERTITLE) "
        "  VALUES (1 + :I, 'ОАО Фармацевтический завод Лексредства ' || :I); "
        "INSERT INTO TBLDRUGS (DRUGID, DRUGTITLE, ISLIFEDRUG) "
        "  VALUES (:I, 'АМОКСИЦИЛЛИН С КЛАВУЛАНОВОЙ КИСЛОТОЙ ' || :I, IIF(MOD(:I, 7) = 0, 1, 0)); "
        "INSERT INTO TBLOUTFORMS (OUTFORMID, OUTFORMTITLE) "
        "  VALUES (:I, 'табл. п/пл/об. 500 мг + 125 мг №' || MOD(:I, 60)); "
        "INSERT INTO TBLINVITEMS (DRUGID, OUTFORMID, MAKERID, DRUGOCOSTR, NDS, REMSTOCK, REMEXTRA, "
        "  ISLIMITLIFE, OUTDATEMIN, PACK, GOODSID, MARGINPERCENT) VALUES (:I, :I, 1 + MOD(:I, 2000), "
        "  1000 + MOD(:I, 30000), IIF(MOD(:I, 3) = 0, 18, 10), 1 + MOD(:I, 900), 0, IIF(MOD(:I, 40) = 0, 1, "
        "0), "
        "  '2027-03-01', '10', 1 + :I, 25.5); "
        "I = I + 1; END END"));
    // 400 sent orders dated one day apart from 2025-10-02, each with five lines of counts 1 to 5,
    // spread over the items by (37 × J + 101 × K) mod 30000.
    run(QStringLiteral(
        "EXECUTE BLOCK AS DECLARE J INTEGER = 1; DECLARE K INTEGER; BEGIN WHILE (J <= 400) DO BEGIN "
        "INSERT INTO TBLORDERS (ORDERID, ORDERDATE, ORDERNO, PAYTYPE, PAYDELAY, SUMMAR, ISSENT, ISFULLPRICE, "
        "  DESCRIPTION) VALUES (:J, DATEADD(:J DAY TO DATE '2025-10-01'), :J, 1, 0, 0, 1, 1, "
        "  'Заказ для отделения на Садовой'); "
        "K = 0; WHILE (K < 5) DO BEGIN "
        "INSERT INTO TBLORDERITEMS (ORDERID, INVITEMID, DRUGCOUNT, DRUGOCOSTR) "
        "  VALUES (:J, 1 + MOD(:J * 37 + :K * 101, 30000), 1 + :K, 1234.56); K = K + 1; END "
        "J = J + 1; END END"));
    // The generator stands at the last inserted ORDERID, so the next order gets 401.
    run(QStringLiteral("SET GENERATOR GEN_ORDERID TO 400"));
    const QDateTime stamp = QDateTime::currentDateTime();
    // The date is written as days since 0001-01-01 plus one (0001-01-01 itself would be 1), and
    // the time as milliseconds since midnight. Stamped with the current moment, the price list
    // counts as just received.
    run(QStringLiteral("UPDATE TBLSETTINGS SET LASTUPDATEDATE = %1, LASTUPDATETIME = %2, MARGIN = 25")
            .arg(QDate(1, 1, 1).daysTo(stamp.date()) + 1)
            .arg(stamp.time().msecsSinceStartOfDay()));
    tr.Commit();
    db.Close();
    return dir->path() + QStringLiteral("/DB.gdb");
}

}  // namespace

// Every page at the first size on a real-size database: nothing a clerk reads is cut and the
// window keeps its size. With ORVIK_PICTURES=DIR the pages are also saved there as pictures
// (run under a real display to see what a pharmacy sees).
void WindowDetailsTest::everyPageAtRealSize()
{
    testsupport::TempProgramFolder home;
    const QString file = home.file(QStringLiteral("Data/DB.gdb"));
    // Each run works on its own copy, leaving the shared database as built.
    QVERIFY(QFile::copy(realSizeDatabase(), file));
    // Gives the owner read and write on the copy, so the program can open it for writing.
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
    TdmlMain dm;
    TfrmMain w(dm);
    UiPrompt::Script script;
    w.FormCreate();
    w.show();
    // Waits until the first activation has run before the size rule is applied.
    QTRY_VERIFY(!w.FirstActivationPending);
    w.ApplyScreenRule(QSize(1280, 1024));  // the first size of a wide screen
    QApplication::processEvents();
    const QSize first(920, 721);
    QCOMPARE(w.size(), first);
    QCOMPARE(dm.qryOImLst.RecordCount(), 30000);
    QVERIFY(dm.qryMakerList.RecordCount() > 2000);

    const QString pictures = qEnvironmentVariable("ORVIK_PICTURES");
    // Each page must keep the first size and show nothing cut; with ORVIK_PICTURES set, it is also
    // saved as NAME.png in that folder.
    const auto look = [&](const QString& name) {
        QApplication::processEvents();
        QCOMPARE(w.size(), first);
        const QStringList cut = cutOnThePage(w);
        QVERIFY2(cut.isEmpty(), qPrintable(name + QStringLiteral(": ") + cut.join(QStringLiteral(", "))));
        if (!pictures.isEmpty())
            QVERIFY(w.grab().save(pictures + QLatin1Char('/') + name + QStringLiteral(".png")));
    };
    look(QStringLiteral("1-order"));
    child<QToolButton>(w, "ToolButton9")->click();
    // One more than the 400 orders inserted.
    QCOMPARE(dm.qryOrders.RecordCount(), 401);
    look(QStringLiteral("2-orders"));
    // Back to the order page before going to settings.
    child<QToolButton>(w, "btnOrdEdit")->click();
    child<QToolButton>(w, "tbtnSettings")->click();
    look(QStringLiteral("3-settings"));
    // These choices bring up the parts of the settings page they govern, so the page is measured
    // in its fullest form.
    child<QRadioButton>(w, "rgTypeConnect_2")->click();
    child<QRadioButton>(w, "rgConnection_1")->click();
    // Unchecked first, so the click that follows turns it on and its click handler runs.
    child<QCheckBox>(w, "chbSettExportPriceUseDefault")->setChecked(false);
    child<QCheckBox>(w, "chbSettExportPriceUseDefault")->click();  // the export panel shows
    look(QStringLiteral("4-settings-all-shown"));
    w.ShowPage(OrderPage::Main);
    look(QStringLiteral("5-connection"));
    w.ShowPage(OrderPage::Changes);
    look(QStringLiteral("6-changes"));
    // Returns to the order page, where btnInfo sits, before the optional picture of the info
    // dialog.
    w.OpenOrder(dm.CurrentOrderID);
    if (!pictures.isEmpty())
        whileModal<TdlgInfoDialog>(
            [&] { child<QToolButton>(w, "btnInfo")->click(); },
            [&](TdlgInfoDialog& d) { d.grab().save(pictures + QStringLiteral("/7-info.png")); });
    // Closes without the question box.
    w.CloseWithoutAsking = true;
    w.close();
}

// The modem's serial device and numbers are settings of the page, stored beside the database,
// with the built-in values until the customer changes them; the environment still goes over them.
void WindowDetailsTest::modemDeviceAndNumbersAreSettings()
{
    // With both variables unset, the values come from the settings.
    qunsetenv("ORVIK_DIAL_NUMBERS");
    qunsetenv("ORVIK_MODEM_DEVICE");
    Fixture f;
    UiPrompt::Script script;
    script.defaultAnswer = mbNo;  // no price list: "No" leads to the settings page
    f.start();
    auto* device = f.child<QLineEdit>("edtModemDevice");
    auto* numbers = f.child<QLineEdit>("edtPhoneNumbers");
    QCOMPARE(device->text(), QStringLiteral("/dev/ttyS0"));
    QCOMPARE(numbers->text(), BuiltInDialAccount().PhoneNumbers.join(QStringLiteral(", ")));
    // The numbers stay disabled until rgConnection_1 is chosen.
    QVERIFY(!numbers->isEnabled());
    f.child<QRadioButton>("rgConnection_1")->click();
    QVERIFY(numbers->isEnabled() && device->isEnabled());

    // Refused before anything is saved.
    const std::pair<const char*, const char*> refused[] = {
        {"", "Не указано устройство модема"},
        {"7851O20", "Неправильно введены номера телефонов модема"},
    };
    for (const auto& [typed, message] : refused) {
        script.boxes.clear();
        // An empty typed value means an empty device with the valid number "1". Otherwise the
        // device is valid and the numbers are the typed text; "7851O20" holds the letter O.
        device->setText(*typed ? QStringLiteral("/dev/ttyUSB0") : QString());
        numbers->setText(*typed ? QString::fromUtf8(typed) : QStringLiteral("1"));
        f.child<QPushButton>("btnAcceptCode")->click();
        QCOMPARE(script.texts(), QStringList{QString::fromUtf8(message)});
        QCOMPARE(f.window->CurrentPage()->objectName(), QStringLiteral("tabSettings"));
        // Reopening the settings query reads the database again, so RASENABLED still at 0 shows
        // nothing was saved.
        f.dm->qrySettings.Close();
        f.dm->qrySettings.Open();
        QCOMPARE(f.dm->qrySettings.FieldByName(QStringLiteral("RASENABLED")).AsInteger(), 0);
    }

    device->setText(QStringLiteral("/dev/ttyUSB0"));
    numbers->setText(QStringLiteral("111-22-33, 4445566"));
    f.child<QPushButton>("btnAcceptCode")->click();
    const TModemSettings stored = StoredModemSettings();
    QCOMPARE(stored.Device, QStringLiteral("/dev/ttyUSB0"));
    // Dashes and spaces are dropped and the comma splits: "111-22-33, 4445566" becomes 1112233 and
    // 4445566.
    QCOMPARE(stored.PhoneNumbers, (QStringList{"1112233", "4445566"}));
    // With no environment values, the dial account and the dialler device come from the stored
    // settings.
    QCOMPARE(DialAccountFromEnvironment().PhoneNumbers, stored.PhoneNumbers);
    QCOMPARE(PppDiallerConfigFromEnvironment().device, QStringLiteral("/dev/ttyUSB0"));
    auto* list = f.child<QListWidget>("lbxPhoneNumbers");
    // The list shows one entry per stored number.
    QCOMPARE(list->count(), 2);
    QCOMPARE(list->item(0)->text(), QStringLiteral("1112233"));
    // The page shows them again.
    f.child<QToolButton>("tbtnSettings")->click();
    QCOMPARE(numbers->text(), QStringLiteral("1112233, 4445566"));
    // The environment goes over the stored values (the tests' own modem).
    qputenv("ORVIK_DIAL_NUMBERS", "999");
    qputenv("ORVIK_MODEM_DEVICE", "/dev/pts/9");
    QCOMPARE(DialAccountFromEnvironment().PhoneNumbers, QStringList{"999"});
    QCOMPARE(PppDiallerConfigFromEnvironment().device, QStringLiteral("/dev/pts/9"));
    // Unset again, so later tests do not see these values.
    qunsetenv("ORVIK_DIAL_NUMBERS");
    qunsetenv("ORVIK_MODEM_DEVICE");
}
