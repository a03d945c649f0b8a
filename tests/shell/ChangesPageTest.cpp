/*
 * Checks the changes page of the main window. A stub GridSource is put into the window's
 * fixOrderModel, and the DBGridEh2 view's model is read back for background, foreground and
 * display text. The changes panels are then switched by reason, and their visibility and the
 * warning box are checked. Message boxes are read from a UiPrompt::Script that lives across the
 * calls that raise them.
 */
#include "ShellTests.h"

#include "NewDatabaseWindow.h"

#include "shell/GridColumns.h"
#include "shell/UiPrompt.h"
#include "shell/unMain.h"

#include <QColor>
#include <QTableView>
#include <QTest>

namespace {

// Two correction rows as the database returns them.
class FixRows : public GridSource {
public:
    // Three rows: prices with null counts, null prices with counts 10 and 0, and the -1 values
    // that the grid leaves uncoloured.
    int rowCount() const override { return 3; }
    QVariant value(int row, const QString& field) const override
    {
        // Built once as a static; row must be 0 to 2, as the array is indexed without a check.
        static const QVariantMap rows[3] = {
            {{"ORESULTSTR", "АНАЛЬГИН табл. 0,5 №10 Фармстандарт"},
             {"OORDDRUGOCOSTR", 12.5},
             {"ODRUGOCOSTR", 13.0},
             {"OORDDRUGCOUNT", QVariant()},
             {"OREMAINDER", QVariant()}},
            {{"ORESULTSTR", "АСПИРИН"},
             {"OORDDRUGOCOSTR", QVariant()},
             {"ODRUGOCOSTR", QVariant()},
             {"OORDDRUGCOUNT", 10},
             {"OREMAINDER", 0}},
            {{"ORESULTSTR", "НО-ШПА"},
             {"OORDDRUGOCOSTR", -1.0},
             {"ODRUGOCOSTR", -1.4},
             {"OORDDRUGCOUNT", -1},
             {"OREMAINDER", 5}},
        };
        // A field missing from the map gives an invalid QVariant, the same as a database null.
        return rows[row].value(field);
    }
};

}  // namespace

void ChangesPageTest::cellColours()
{
    NewDatabaseWindow f;
    TfrmMain& w = *f.window;
    auto* view = w.findChild<QTableView*>(QStringLiteral("DBGridEh2"));
    QVERIFY(view);
    w.fixOrderModel->setSource(std::make_shared<FixRows>());
    const QColor green(192, 220, 192), blue(166, 202, 240);
    // An invalid background means the model sets no colour for the cell.
    auto bg = [&](int row, int col) { return view->model()->index(row, col).data(Qt::BackgroundRole); };
    // Title and spacer columns keep the grid's colours.
    QVERIFY(!bg(0, 0).isValid());
    QVERIFY(!bg(0, 3).isValid());
    // Price columns green, quantity columns blue; a null reads as 0 and is coloured.
    QCOMPARE(bg(0, 1).value<QColor>(), green);
    QCOMPARE(bg(0, 2).value<QColor>(), green);
    QCOMPARE(bg(0, 4).value<QColor>(), blue);
    QCOMPARE(bg(1, 1).value<QColor>(), green);
    // Row 1 has null prices and a 0, and is still coloured in both kinds of column.
    QCOMPARE(bg(1, 5).value<QColor>(), blue);
    // -1 read as an integer is not coloured (-1.4 reads as -1 too).
    QVERIFY(!bg(2, 1).isValid());
    QVERIFY(!bg(2, 2).isValid());
    QVERIFY(!bg(2, 4).isValid());
    QCOMPARE(bg(2, 5).value<QColor>(), blue);
    QCOMPARE(view->model()->index(0, 0).data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::black));
    // 12.5 is shown with two decimals and a comma as the separator.
    QCOMPARE(view->model()->index(0, 1).data().toString(), QStringLiteral("12,50"));
}

void ChangesPageTest::panelsByReason()
{
    NewDatabaseWindow f;
    TfrmMain& w = *f.window;
    // isVisible is false for any widget of a hidden window, so the window must be shown first.
    f.showWithoutFirstActivation();
    // Created before ShowPage so that the box raised on entering the page is recorded.
    UiPrompt::Script script;
    w.ShowChangesPanels(ChangesReason::StockAndPrice);
    w.ShowPage(OrderPage::Changes);
    auto visible = [&](const char* name) {
        return w.findChild<QWidget*>(QString::fromLatin1(name))->isVisible();
    };
    QVERIFY(visible("panChangesPrice") && visible("panChangesCtrlPrice"));
    QVERIFY(!visible("PanChangesFP") && !visible("panChangesCtrlFP"));
    // Entering the page tells the user that the order was changed.
    QCOMPARE(script.boxes.size(), 1);
    QCOMPARE(script.boxes[0].text, QStringLiteral("В заказе были произведены изменения"));
    QCOMPARE(script.boxes[0].caption, QStringLiteral("Внимание"));
    QCOMPARE(script.boxes[0].icon, MsgIcon::Warning);

    // Leaving for OrdEdit first makes the next ShowPage an entry into the changes page again.
    w.ShowPage(OrderPage::OrdEdit);
    w.ShowChangesPanels(ChangesReason::FullPrice);
    w.ShowPage(OrderPage::Changes);
    QVERIFY(!visible("panChangesPrice") && !visible("panChangesCtrlPrice"));
    QVERIFY(visible("PanChangesFP") && visible("panChangesCtrlFP"));
}
