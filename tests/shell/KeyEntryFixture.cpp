/*
 * Builds a small copy of the order page for key-entry tests, on a fresh copy of a seeded test
 * database. TemplateDatabase seeds the catalogue once per run, and each fixture copies it, fixes
 * the clock, opens a new order and builds the tab widget, search box, filter and maker boxes,
 * price grid and comment. It then wires the item rules, the lifecycle and OrderPageKeys. The
 * grid's current row and the price query's cursor are kept in step in both directions, with a
 * shared flag stopping each side from echoing the other. Helpers read the cursor, find rows, read
 * committed quantities through a second connection and send keys to the focused widget.
 */
#include "KeyEntryFixture.h"

#include "common/DelphiDate.h"
#include "database/DatabaseFile.h"
#include "database/DatasetModel.h"
#include "database/fb/FbDatabase.h"
#include "database/fb/FbStatement.h"
#include "shell/UiPrompt.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <stdexcept>

namespace keyentrytest {

namespace {

// Column prefix shared by every price-row insert; each VALUES tuple appended to it must give these
// 13 columns in this order.
const char* const kItemColumns =
    "INSERT INTO TBLINVITEMS (INVITEMID, DRUGID, OUTFORMID, MAKERID, DRUGOCOSTR, NDS, REMSTOCK, REMEXTRA, "
    "OUTDATEMIN, ISLIMITLIFE, PACK, ISLIFEDRUG, MARGINPERCENT) VALUES ";

// Statements run in one transaction by TemplateDatabase; drugs, forms and makers are inserted
// before the price rows that name them by id.
QStringList seed()
{
    QStringList sql = {
        "INSERT INTO TBLDRUGS (DRUGID, DRUGTITLE, ISLIFEDRUG) VALUES (1, 'АНАЛЬГИН', 0)",
        "INSERT INTO TBLDRUGS (DRUGID, DRUGTITLE, ISLIFEDRUG) VALUES (2, 'АСПИРИН', 1)",
        "INSERT INTO TBLDRUGS (DRUGID, DRUGTITLE, ISLIFEDRUG) VALUES (3, 'ВАЛИДОЛ', 0)",
        "INSERT INTO TBLDRUGS (DRUGID, DRUGTITLE, ISLIFEDRUG) VALUES (4, 'ЁЛКИН БАЛЬЗАМ', 0)",
        "INSERT INTO TBLOUTFORMS (OUTFORMID, OUTFORMTITLE) VALUES (1, 'табл. №10')",
        "INSERT INTO TBLOUTFORMS (OUTFORMID, OUTFORMTITLE) VALUES (2, 'фл. 50мл')",
        "INSERT INTO TBLMAKERS (MAKERID, MAKERTITLE) VALUES (1, 'Фармстандарт')",
        "INSERT INTO TBLMAKERS (MAKERID, MAKERTITLE) VALUES (2, 'Байер')",
        "INSERT INTO TBLMAKERS (MAKERID, MAKERTITLE) VALUES (3, 'Здоровье')",
        QString::fromUtf8(kItemColumns) + "(201, 4, 2, 3, 20.00, 10, 10, 0, NULL, 0, '1', 0, 0)",
        QString::fromUtf8(kItemColumns) + "(202, 1, 1, 1, 10.00, 10, 500, 0, '2011-03-15', 0, '10', 0, 0)",
        QString::fromUtf8(kItemColumns) + "(203, 1, 1, 3, 9.00, 10, 50, 0, '2010-12-31', 1, '10', 0, 0)",
        QString::fromUtf8(kItemColumns) + "(204, 2, 1, 2, 12.346, 18, 5, 0, NULL, 0, '20', 1, 0)",
        QString::fromUtf8(kItemColumns) + "(205, 3, 1, 2, 12.344, 0, 30, 0, NULL, 0, '1', 0, 0)",
        // Price list of 05.12.2010 10:00; an access code of the right length.
        "UPDATE TBLSETTINGS SET LASTUPDATEDATE = 734111, LASTUPDATETIME = 36000000, "
        "CLIENT_CODE = '123-456-789-012-345-678-901-234-567-890'",
    };
    // Enough rows behind them that the grid must scroll.
    for (int i = 1; i <= 80; ++i) {
        // Filler titles are zero-padded to three digits, so i = 7 gives DRUGID 107 and 'ПРЕПАРАТ
        // 007', and the titles sort in numeric order.
        sql << QStringLiteral(
                   "INSERT INTO TBLDRUGS (DRUGID, DRUGTITLE, ISLIFEDRUG) VALUES (%1, 'ПРЕПАРАТ %2', 0)")
                   .arg(100 + i)
                   .arg(i, 3, 10, QChar('0'));
        // Price row 300 + i points at drug 100 + i with price i; i = 1 gives INVITEMID 301, the
        // first filler.
        sql << QString::fromUtf8(kItemColumns) +
                   QStringLiteral("(%1, %2, 1, 1, %3, 18, 100, 0, NULL, 0, '1', 0, 0)")
                       .arg(300 + i)
                       .arg(100 + i)
                       .arg(i);
    }
    return sql;
}

// What the item rules and the lifecycle ask of the window: message boxes through UiPrompt (so a
// test can answer and read them), the page controls the harness has.
class PageUi : public OrderUi {
public:
    explicit PageUi(KeyEntryFixture& f) : f_(f) {}
    void AddLogLine(const QString&) override {}
    void AppendToLastLogLine(const QString&) override {}
    // An empty caption becomes UiPrompt::AppTitle with no icon, which is the caption
    // stockCutsTheQuantity expects on its boxes.
    int Ask(const QString& text, const QString& caption, int buttons, MsgIcon icon) override
    {
        if (caption.isEmpty())
            return UiPrompt::Show(f_.window.get(), text, UiPrompt::AppTitle, buttons, MsgIcon::None);
        return UiPrompt::Show(f_.window.get(), text, caption, buttons, icon);
    }
    void ShowPage(OrderPage) override {}
    void SetPriceTypeRadio(int) override {}
    void EnablePriceTypeRadio(bool) override {}
    // The blocker keeps setCurrentIndex from emitting currentTextChanged, which the constructor
    // forwards to cbMainFilterChange, so a reset does not filter again.
    void ResetPriceFilters() override
    {
        if (!f_.filter) return;
        const QSignalBlocker block(f_.filter);
        f_.filter->setCurrentIndex(0);
        f_.search->clear();
    }
    // Blocked so lcbMakersListKeyValueChanged is not called back; an id the box does not hold
    // gives findData -1 and leaves no entry selected.
    void ShowMaker(int makerId) override
    {
        if (!f_.makers) return;
        const QSignalBlocker block(f_.makers);
        f_.makers->setCurrentIndex(f_.makers->findData(makerId));
    }
    void EnableDescription(bool enabled) override
    {
        if (f_.comment) f_.comment->setEnabled(enabled);
    }
    void ShowViewToggle(const QString&, int, bool) override {}
    void ShowChangesPanels(ChangesReason) override {}
    void PressReceive() override {}
    void PressSettings() override {}
    void StartSendSession() override {}

private:
    KeyEntryFixture& f_;
};

}  // namespace

// The static directory and path keep the seeded file for the whole run: only the first call
// creates and seeds it, and later calls return the cached path.
QString TemplateDatabase()
{
    static QTemporaryDir dir;
    static QString path;
    if (!path.isEmpty()) return path;
    fb::ConnectParams params = DatabaseConnectParams();
    params.databaseName = dir.path() + QStringLiteral("/keyentry.gdb");
    CreateDatabase(params);
    fb::Database database(params);
    database.Open();
    {
        fb::Transaction transaction(database);
        for (const QString& sql : seed()) {
            fb::Statement statement(transaction, sql);
            statement.Execute();
        }
        transaction.Commit();
    }
    database.Close();
    path = params.databaseName;
    return path;
}

KeyEntryFixture::KeyEntryFixture()
{
    // Each fixture works on its own copy, so quantities typed in one test never reach another.
    const QString target = home.file(QStringLiteral("Data/DB.gdb"));
    if (!QFile::copy(TemplateDatabase(), target)) throw std::runtime_error("cannot copy the test database");
    // Owner read and write, so the copied file can be opened for writing.
    QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    clock = std::make_unique<testsupport::ClockOverride>(QDateTime(QDate(2010, 12, 5), QTime(12, 0)));
    dm = std::make_unique<TdmlMain>();
    // The same raw date and time values the seed writes to TBLSETTINGS, so the data module's price
    // list date agrees with the settings row.
    dm->PriceListDate = TimeStampToDateTime(734111, 36000000);

    window = std::make_unique<QWidget>();
    window->setWindowTitle(QStringLiteral("order page"));
    auto* layout = new QVBoxLayout(window.get());
    pages = new QTabWidget(window.get());
    layout->addWidget(pages);
    otherPage = new QWidget;
    otherEdit = new QLineEdit(otherPage);
    (new QVBoxLayout(otherPage))->addWidget(otherEdit);
    orderPage = new QWidget;
    auto* page = new QVBoxLayout(orderPage);
    auto* top = new QHBoxLayout;
    search = new QLineEdit;
    search->setObjectName(QStringLiteral("edtOImSearch"));
    search->setEnabled(false);
    filter = new QComboBox;
    filter->addItems(PriceFilterItems());
    makers = new QComboBox;
    top->addWidget(search);
    top->addWidget(filter);
    top->addWidget(makers);
    page->addLayout(top);
    grid = new QTableView;
    grid->setObjectName(QStringLiteral("dbgOImList"));
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->verticalHeader()->setVisible(false);
    grid->verticalHeader()->setDefaultSectionSize(20);
    grid->setFixedHeight(220);  // about ten rows: far fewer than the 30 brought into view
    page->addWidget(grid);
    comment = new QLineEdit;
    comment->setObjectName(QStringLiteral("edtOrdDescription"));
    page->addWidget(comment);
    pages->addTab(otherPage, QStringLiteral("other"));
    pages->addTab(orderPage, QStringLiteral("order"));
    pages->setCurrentWidget(orderPage);

    ui = std::make_unique<PageUi>(*this);
    rules = std::make_unique<OrderItemRules>(*dm, *ui);
    lifecycle = std::make_unique<OrderLifecycle>(*dm, *rules, *ui);
    lifecycle->Quiet = true;

    // Column 3 is DRUGCOUNT, which the tests read through model->index(row, 3); the grid is the
    // model's parent.
    model = new DatasetModel(dm->qryOImLst,
                             {{QStringLiteral("TITLE"), QStringLiteral("Наименование")},
                              {QStringLiteral("MAKERTITLE"), QStringLiteral("Производитель")},
                              {QStringLiteral("REMAINDER"), QStringLiteral("Ост-к")},
                              {QStringLiteral("DRUGCOUNT"), QStringLiteral("Кол-во")}},
                             grid);
    grid->setModel(model);
    // The grid's current row and the price cursor move together, as on the real page.
    auto moving = std::make_shared<bool>(false);
    // Query to grid: only scrolls and resets move the grid, and an inactive query or a row below 0
    // leaves it alone. The flag is set while the grid moves so the currentRowChanged handler below
    // does not call MoveTo back.
    cursorListener_ = dm->qryOImLst.AddListener([this, moving](const DatasetChange& change) {
        if (*moving || (change.kind != DatasetChange::Scrolled && change.kind != DatasetChange::Reset))
            return;
        const int row = dm->qryOImLst.Active() ? dm->qryOImLst.Row() : -1;
        if (row < 0) return;
        *moving = true;
        grid->setCurrentIndex(model->index(row, 0));
        grid->scrollTo(model->index(row, 0));
        *moving = false;
    });
    // Grid to query: skipped while the listener is moving the grid, and when the index is invalid,
    // the query is closed or it is already on that row, so no extra scroll notice is raised.
    QObject::connect(grid->selectionModel(), &QItemSelectionModel::currentRowChanged, grid,
                     [this, moving](const QModelIndex& index) {
                         Query& q = dm->qryOImLst;
                         if (*moving || !index.isValid() || !q.Active() || q.Row() == index.row()) return;
                         *moving = true;
                         q.MoveTo(index.row());
                         *moving = false;
                     });

    // -1 opens a new order; its id is kept for stored().
    lifecycle->OpenOrder(-1);
    orderId = dm->CurrentOrderID;
    // Closing before opening reloads the maker list. The box then selects the entry whose data is
    // 0, which makerBox selects again to list every maker.
    dm->qryMakerList.Close();
    dm->qryMakerList.Open();
    {
        const QSignalBlocker block(makers);
        for (int row = 0; row < dm->qryMakerList.RecordCount(); ++row)
            makers->addItem(
                dm->qryMakerList.ValueAt(row, dm->qryMakerList.FieldIndex(QStringLiteral("MAKERTITLE")))
                    .toString(),
                dm->qryMakerList.ValueAt(row, dm->qryMakerList.FieldIndex(QStringLiteral("MAKERID"))));
        makers->setCurrentIndex(makers->findData(0));
    }

    // BeepSound and ShowError are replaced so tests count beeps and collect error texts instead of
    // hearing or seeing them.
    keys = std::make_unique<OrderPageKeys>(OrderPageKeys::Controls{window.get(), orderPage, grid, search},
                                           *dm, *rules);
    keys->BeepSound = [this] { ++beeps; };
    keys->ShowError = [this](const QString& text) { errors << text; };
    keys->Install();
    keys->WatchCloseUp(filter, makers);
    QObject::connect(filter, &QComboBox::currentTextChanged, keys.get(),
                     [this](const QString& item) { keys->cbMainFilterChange(item); });
    QObject::connect(makers, &QComboBox::currentIndexChanged, keys.get(), [this](int index) {
        // An index of -1 (no entry) is not passed on.
        if (index >= 0) keys->lcbMakersListKeyValueChanged(makers->itemData(index).toInt());
    });
}

// Keys go first while the widgets they watch still exist. The listener, whose lambda uses this, is
// removed while dm is alive, and the window, deleting the widgets and the model, goes before the
// rules, the lifecycle and dm they hold references to.
KeyEntryFixture::~KeyEntryFixture()
{
    keys.reset();
    if (dm) dm->qryOImLst.RemoveListener(cursorListener_);
    window.reset();
    lifecycle.reset();
    rules.reset();
    dm.reset();
}

// False when the window never becomes active or the grid does not keep the focus once pending
// events have run.
bool KeyEntryFixture::show()
{
    window->resize(700, 360);
    window->show();
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window.get())) return false;
    grid->setFocus();
    QCoreApplication::processEvents();
    return QApplication::focusWidget() == grid;
}

int KeyEntryFixture::current()
{
    return lst().FieldByName(QStringLiteral("INVITEMID")).AsInteger();
}

// A QVariant, so a row without a quantity reads as null.
QVariant KeyEntryFixture::count()
{
    return lst().FieldByName(QStringLiteral("DRUGCOUNT")).Value();
}

// Linear scan over the loaded rows; -1 when the item is not in the current list.
int KeyEntryFixture::rowOf(int invItem)
{
    const int field = lst().FieldIndex(QStringLiteral("INVITEMID"));
    for (int row = 0; row < lst().RecordCount(); ++row)
        if (lst().ValueAt(row, field).toInt() == invItem) return row;
    return -1;
}

int KeyEntryFixture::firstRowTitled(const QString& prefix)
{
    const int field = lst().FieldIndex(QStringLiteral("TITLE"));
    for (int row = 0; row < lst().RecordCount(); ++row)
        if (lst().ValueAt(row, field).toString().startsWith(prefix)) return row;
    return -1;
}

// Goes through the grid, so the currentRowChanged handler moves the query cursor.
void KeyEntryFixture::select(int invItem)
{
    grid->setCurrentIndex(model->index(rowOf(invItem), 0));
}

// A separate connection with its own transaction sees only committed order lines; no line gives a
// null QVariant.
QVariant KeyEntryFixture::stored(int invItem)
{
    fb::Database other(DatabaseConnectParams());
    other.Open();
    QList<QVariantList> rows;
    {
        fb::Transaction transaction(other);
        fb::Statement statement(
            transaction,
            QStringLiteral("SELECT DRUGCOUNT FROM TBLORDERITEMS WHERE ORDERID = %1 AND INVITEMID = %2")
                .arg(orderId)
                .arg(invItem));
        rows = statement.FetchAll();
        transaction.Commit();
    }
    other.Close();
    return rows.isEmpty() ? QVariant() : rows.first().value(0);
}

// Uses the data module's own transaction; CommitRetaining makes the order visible to other
// connections and keeps that transaction open. RETURNING gives the new ORDERID.
int KeyEntryFixture::addSentOrder(const QList<std::pair<int, int>>& items)
{
    fb::Statement insert(
        dm->tranOrvikClient,
        QStringLiteral("INSERT INTO TBLORDERS (ORDERDATE, ORDERNO, PAYTYPE, PAYDELAY, SUMMAR, ISSENT, "
                       "DESCRIPTION, ISFULLPRICE) VALUES ('2010-12-01', 'НЗ', 1, 0, 0, 1, 'отправлен', 1) "
                       "RETURNING ORDERID"));
    const int id = insert.Execute().value(0).toInt();
    for (const auto& [invItem, quantity] : items) {
        fb::Statement line(
            dm->tranOrvikClient,
            QStringLiteral("INSERT INTO TBLORDERITEMS (ORDERID, INVITEMID, DRUGCOUNT, DRUGOCOSTR) "
                           "VALUES (%1, %2, %3, 10)")
                .arg(id)
                .arg(invItem)
                .arg(quantity));
        line.Execute();
    }
    dm->tranOrvikClient.CommitRetaining();
    return id;
}

// The focus widget is looked up for each character because a key can move the focus. Key_unknown
// with text makes the text alone carry the character.
void KeyEntryFixture::type(const QString& text)
{
    for (QChar c : text) {
        QWidget* target = QApplication::focusWidget();
        QTest::sendKeyEvent(QTest::Press, target, Qt::Key_unknown, QString(c), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, target, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

// Sent to whichever widget has the focus at the time, as a press and release.
void KeyEntryFixture::key(Qt::Key k)
{
    QTest::keyClick(QApplication::focusWidget(), k);
}

}  // namespace keyentrytest
