/*
 * Tests the drug search dialog on the key-entry fixture's price list. OpenDialog starts a drug
 * search, counts each reopen of qryDrugSearch and shows the dialog without a modal loop; its
 * destructor undoes these steps in reverse. The modal tests queue their work with whenDialogShown
 * and then call ToolButton2Click. tryOnDialog retries until the modal dialog is active, runs the
 * work inside its loop and schedules a reject, so a dialog left open cannot hang the run. Results
 * are then read from the fixture's list, grid and query.
 */
#include "KeyEntryFixture.h"
#include "KeyEntryTests.h"

#include "dialogs/unSearch.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

using namespace keyentrytest;

namespace {

// The dialog on the search query as the order page prepares it, shown without a modal loop.
struct OpenDialog {
    KeyEntryFixture& f;
    std::unique_ptr<TdlgDrugSearch> dialog;
    QLineEdit* edit = nullptr;
    QTableView* grid = nullptr;
    // Counts Reset changes seen while the query is active, that is, each time the search query is
    // opened.
    int opens = 0;
    // Id returned by AddListener, needed to remove the listener in the destructor.
    int listener = 0;

    explicit OpenDialog(KeyEntryFixture& fixture) : f(fixture)
    {
        f.keys->Entry().BeginDrugSearch();
        listener = f.dm->qryDrugSearch.AddListener([this](const DatasetChange& change) {
            if (change.kind == DatasetChange::Reset && f.dm->qryDrugSearch.Active()) ++opens;
        });
        dialog = std::make_unique<TdlgDrugSearch>(f.dm->qryDrugSearch, f.window.get());
        edit = dialog->findChild<QLineEdit*>(QStringLiteral("edtSearch"));
        grid = dialog->findChild<QTableView*>(QStringLiteral("DBGridEhDrugList"));
        dialog->show();
        dialog->activateWindow();
        // Typed keys carry no target widget, so the dialog must be active and the box focused; a
        // failed activation only warns and leaves the later checks to fail.
        if (!QTest::qWaitForWindowActive(dialog.get())) qWarning("search dialog not active");
        edit->setFocus();
    }
    ~OpenDialog()
    {
        // Removed first because the listener captures this and must not run once the object is
        // gone.
        f.dm->qryDrugSearch.RemoveListener(listener);
        // The dialog is destroyed before EndDrugSearch, since it was built on the search query.
        dialog.reset();
        f.keys->Entry().EndDrugSearch(false);
    }
    QStringList titles() const
    {
        QStringList t;
        for (int row = 0; row < grid->model()->rowCount(); ++row)
            t << grid->model()->index(row, 0).data().toString();
        return t;
    }
    // Waits up to 2 s for the search timer to stop, which is when the typed text has been
    // searched.
    void typeAndWait(const QString& text)
    {
        KeyEntryFixture::type(text);
        QTRY_VERIFY_WITH_TIMEOUT(!dialog->timerSearch->isActive(), 2000);
    }
};

// Runs `work` on the modal dialog once it is up and active. Should the dialog never come up
// or `work` leave it open, it is cancelled after a while so that the test fails instead of hanging.
void tryOnDialog(const std::function<void(TdlgDrugSearch*)>& work, int attemptsLeft)
{
    auto* dialog = qobject_cast<TdlgDrugSearch*>(QApplication::activeModalWidget());
    // Before the modal loop starts there is no active modal widget; qobject_cast also skips any
    // other modal window.
    if (!dialog || !dialog->isActiveWindow()) {
        // 250 tries at 20 ms give the dialog about 5 s to appear; after that the work is dropped.
        if (attemptsLeft > 0)
            QTimer::singleShot(20, [work, attemptsLeft] { tryOnDialog(work, attemptsLeft - 1); });
        return;
    }
    // QPointer turns null if the dialog is destroyed before the 10 s timer fires, so reject is not
    // called on a dead object.
    QPointer<TdlgDrugSearch> guarded(dialog);
    QTimer::singleShot(10000, [guarded] {
        if (guarded) guarded->reject();
    });
    work(dialog);
}

void whenDialogShown(std::function<void(TdlgDrugSearch*)> work)
{
    // A zero timer runs the first try from the event loop, after the caller has gone on to open
    // the modal dialog.
    QTimer::singleShot(0, [work] { tryOnDialog(work, 250); });
}

}  // namespace

void DrugSearchTest::formAndColumns()
{
    KeyEntryFixture f;
    OpenDialog d(f);
    QCOMPARE(d.dialog->windowTitle(), QStringLiteral("Поиск препарата"));
    QCOMPARE(d.dialog->size(), QSize(736, 410));
    QVERIFY(!(d.dialog->windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(!(d.dialog->windowFlags() & Qt::WindowMinimizeButtonHint));
    QCOMPARE(d.edit->width(), 309);
    QCOMPARE(d.dialog->timerSearch->interval(), 300);
    auto* ok = d.dialog->findChild<QPushButton*>(QStringLiteral("btnOk"));
    auto* cancel = d.dialog->findChild<QPushButton*>(QStringLiteral("BitBtn2"));
    QCOMPARE(ok->text(), QStringLiteral("ОК"));
    QVERIFY(ok->isDefault());
    QCOMPARE(cancel->text(), QStringLiteral("Отмена"));
    const QStringList titles = {QStringLiteral("Наименование"), QStringLiteral("Производитель"),
                                QStringLiteral("Цена"), QStringLiteral("Остаток"),
                                QStringLiteral("Годен до")};
    const int widths[] = {334, 156, 85, 56, 50};
    for (int c = 0; c < titles.size(); ++c) {
        QCOMPARE(d.grid->model()->headerData(c, Qt::Horizontal).toString(), titles[c]);
        QCOMPARE(d.grid->columnWidth(c), widths[c]);
    }
    // Price with "р.", expiry as mm/yy and right-aligned.
    int row = -1;
    for (int r = 0; r < d.grid->model()->rowCount(); ++r)
        if (d.grid->model()->index(r, 1).data().toString() == QStringLiteral("Фармстандарт") &&
            d.grid->model()->index(r, 0).data().toString() == QStringLiteral("АНАЛЬГИН табл. №10"))
            row = r;
    QVERIFY(row >= 0);
    QCOMPARE(d.grid->model()->index(row, 2).data().toString(), QStringLiteral("10,00р."));
    QCOMPARE(d.grid->model()->index(row, 4).data().toString(), QStringLiteral("03/11"));
    QVERIFY(d.grid->model()->index(row, 4).data(Qt::TextAlignmentRole).value<Qt::Alignment>() &
            Qt::AlignRight);
    QCOMPARE(d.grid->selectionBehavior(), QAbstractItemView::SelectRows);
    QCOMPARE(d.grid->editTriggers(), QAbstractItemView::NoEditTriggers);
}

void DrugSearchTest::opensWithEveryRowOfThePriceView()
{
    KeyEntryFixture f;
    // The filter narrows the price list to three rows, which the dialog must show in full before
    // any text is typed.
    f.filter->setCurrentText(QStringLiteral("НДС 10%"));
    const int rows = f.lst().RecordCount();
    QCOMPARE(rows, 3);
    OpenDialog d(f);
    QVERIFY(d.edit->text().isEmpty());
    QCOMPARE(d.grid->model()->rowCount(), rows);
    QCOMPARE(d.grid->currentIndex().row(), 0);
}

void DrugSearchTest::fragmentAnywhereInAnyCase()
{
    KeyEntryFixture f;
    OpenDialog d(f);
    d.typeAndWait(QStringLiteral("льг"));
    QCOMPARE(d.titles(),
             QStringList({QStringLiteral("АНАЛЬГИН табл. №10"), QStringLiteral("АНАЛЬГИН табл. №10")}));
    d.edit->clear();
    d.typeAndWait(QStringLiteral("ФЛ."));  // the form is part of the title, compared in upper case
    QCOMPARE(d.titles(), QStringList({QStringLiteral("ЁЛКИН БАЛЬЗАМ фл. 50мл")}));
    d.edit->clear();
    d.typeAndWait(QStringLiteral("преп%01_ "));
    QCOMPARE(d.titles().size(), 10);  // ПРЕПАРАТ 010 ... 019
    d.edit->clear();
    // Quotes in the text match no title instead of widening the search to every row.
    d.typeAndWait(QStringLiteral("' or ''='"));
    QVERIFY(d.titles().isEmpty());
}

void DrugSearchTest::typingQuicklySearchesOnce()
{
    KeyEntryFixture f;
    OpenDialog d(f);
    // The dialog may already have opened the query when shown, so only the opens caused by typing
    // are counted.
    d.opens = 0;
    // Each key comes 60 ms after the last, inside the 300 ms timer interval, so every key restarts
    // the timer and none triggers a search.
    for (QChar c : QStringLiteral("вали")) {
        KeyEntryFixture::type(QString(c));
        QTest::qWait(60);
    }
    QCOMPARE(d.opens, 0);  // still typing
    QVERIFY(d.dialog->timerSearch->isActive());
    QTRY_COMPARE_WITH_TIMEOUT(d.opens, 1, 2000);
    // A further 400 ms, longer than the interval, shows that no second search follows.
    QTest::qWait(400);
    QCOMPARE(d.opens, 1);
    QCOMPARE(d.titles(), QStringList({QStringLiteral("ВАЛИДОЛ табл. №10")}));
}

void DrugSearchTest::emptyTextEmptiesTheGrid()
{
    KeyEntryFixture f;
    OpenDialog d(f);
    d.typeAndWait(QStringLiteral("а"));
    QVERIFY(!d.titles().isEmpty());
    // Deleting the only character leaves the box empty, which closes the query instead of listing
    // all rows.
    KeyEntryFixture::key(Qt::Key_Backspace);
    QTRY_VERIFY_WITH_TIMEOUT(!d.dialog->timerSearch->isActive(), 2000);
    QVERIFY(d.titles().isEmpty());
    QVERIFY(!f.dm->qryDrugSearch.Active());
    // Up and Down do nothing to a closed query; the box keeps them.
    KeyEntryFixture::key(Qt::Key_Down);
    QVERIFY(d.titles().isEmpty());
}

void DrugSearchTest::upAndDownMoveTheGridFromTheBox()
{
    KeyEntryFixture f;
    OpenDialog d(f);
    d.typeAndWait(QStringLiteral("препарат"));
    // The caret is placed mid-text to show that Up and Down move the grid, not the caret.
    d.edit->setCursorPosition(3);
    KeyEntryFixture::key(Qt::Key_Down);
    KeyEntryFixture::key(Qt::Key_Down);
    QCOMPARE(d.grid->currentIndex().row(), 2);
    QCOMPARE(f.dm->qryDrugSearch.Row(), 2);
    KeyEntryFixture::key(Qt::Key_Up);
    QCOMPARE(d.grid->currentIndex().row(), 1);
    QCOMPARE(d.edit->cursorPosition(), 3);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(d.edit));
    // A row chosen with the mouse is the query's row too.
    d.grid->setCurrentIndex(d.grid->model()->index(5, 0));
    QCOMPARE(f.dm->qryDrugSearch.Row(), 5);
}

void DrugSearchTest::enterConfirmsAndMovesTheOrderPage()
{
    KeyEntryFixture f;
    QVERIFY(f.show());
    // Starting on Validol makes any move of the list row visible.
    f.select(Validol);
    whenDialogShown([](TdlgDrugSearch* dialog) {
        dialog->findChild<QLineEdit*>(QStringLiteral("edtSearch"))->setFocus();
        KeyEntryFixture::type(QStringLiteral("анальгин"));
        QTRY_VERIFY_WITH_TIMEOUT(!dialog->timerSearch->isActive(), 2000);
        KeyEntryFixture::key(Qt::Key_Down);  // the second АНАЛЬГИН row: the other maker
        KeyEntryFixture::key(Qt::Key_Return);
    });
    // Runs the modal dialog; the queued work confirms it from inside its loop, so this call
    // returns after the dialog has closed.
    f.keys->ToolButton2Click();
    QVERIFY(!QApplication::activeModalWidget());
    QVERIFY(f.errors.isEmpty());
    // The second row of the search is the first price row of that drug, form and maker.
    const int drug = f.lst().FieldByName(QStringLiteral("DRUGID")).AsInteger();
    QCOMPARE(drug, 1);
    QCOMPARE(f.lst().Row(), f.firstRowTitled(QStringLiteral("АНАЛЬГИН")) + 1);
    QCOMPARE(f.grid->currentIndex().row(), f.lst().Row());
    QVERIFY(!f.dm->qryDrugSearch.Active());
    QVERIFY(!f.dm->Locating.IsSet());
}

void DrugSearchTest::doubleClickConfirms()
{
    KeyEntryFixture f;
    QVERIFY(f.show());
    f.select(Validol);
    whenDialogShown([](TdlgDrugSearch* dialog) {
        auto* grid = dialog->findChild<QTableView*>(QStringLiteral("DBGridEhDrugList"));
        const QRect cell = grid->visualRect(grid->model()->index(3, 0));
        // A click first makes row 3 current; the double click on the same cell then confirms it.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    });
    f.keys->ToolButton2Click();
    // With no text typed the dialog lists every price row, so search row 3 lands on list row 3.
    QCOMPARE(f.lst().Row(), 3);
}

void DrugSearchTest::escapeAndCloseBoxCancel()
{
    KeyEntryFixture f;
    QVERIFY(f.show());
    f.select(Validol);
    whenDialogShown([](TdlgDrugSearch* dialog) {
        auto* grid = dialog->findChild<QTableView*>(QStringLiteral("DBGridEhDrugList"));
        grid->setCurrentIndex(grid->model()->index(0, 0));
        dialog->findChild<QLineEdit*>(QStringLiteral("edtSearch"))->setFocus();
        KeyEntryFixture::key(Qt::Key_Escape);
    });
    // Escape cancels: the list stays on Validol and the query is closed.
    f.keys->ToolButton2Click();
    QCOMPARE(f.current(), int(Validol));
    QVERIFY(!f.dm->qryDrugSearch.Active());
    whenDialogShown([](TdlgDrugSearch* dialog) {
        auto* grid = dialog->findChild<QTableView*>(QStringLiteral("DBGridEhDrugList"));
        grid->setCurrentIndex(grid->model()->index(0, 0));
        // Closing the dialog through its close box cancels the same way as Escape.
        dialog->close();
    });
    f.keys->ToolButton2Click();
    QCOMPARE(f.current(), int(Validol));
    QVERIFY(!f.dm->Locating.IsSet());
}
