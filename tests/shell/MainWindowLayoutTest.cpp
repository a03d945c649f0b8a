/*
 * Checks the main window's fixed face on a fresh database: the page set, the toolbars, the grid
 * columns, the export and import menus, the log panel, the caption and the rule that sizes the
 * window to the screen. Each test builds its own NewDatabaseWindow, so nothing carries over
 * between rows. The data-driven tests pair a _data function with a body that rebuilds the same
 * "name|text" or "field|title|width" strings from the live widgets and compares the whole list at
 * once, so both order and wording are checked.
 */
#include "ShellTests.h"

#include "NewDatabaseWindow.h"

#include "shell/GridColumns.h"
#include "shell/unMain.h"

#include <QAction>
#include <QHeaderView>
#include <QLayout>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QToolButton>

namespace {

// Gives "objectName|text" for each tool button in the bar's layout, skipping layout items that are
// not tool buttons; a bar name that does not exist ends the run inside child.
QStringList toolbarButtons(QWidget& w, const char* toolbar)
{
    QStringList names;
    QWidget* bar = child<QWidget>(w, toolbar);
    // In layout order, which is the order the user sees.
    QLayout* layout = bar->layout();
    // Layout items, not findChild, so buttons appear in the order the layout places them.
    for (int i = 0; i < layout->count(); ++i)
        if (auto* b = qobject_cast<QToolButton*>(layout->itemAt(i)->widget()))
            names << b->objectName() + QLatin1Char('|') + b->text();
    return names;
}

}  // namespace

// The tabs keep the order and captions below, the order page is current on opening, and the tab
// bar stays hidden on every page, so pages change only through ShowPage and the toolbar buttons.
void MainWindowLayoutTest::pagesAndHiddenTabs()
{
    NewDatabaseWindow f;
    TfrmMain& w = *f.window;
    f.showWithoutFirstActivation();
    auto* pg = child<QTabWidget>(w, "pgMain");
    const QStringList expected = {
        "tabMain|Прием прайса",  "tabOrdList|Список заказов", "tabOrdEdit|Редактирование заказа",
        "tabSettings|Настройки", "tabChanges|Изменения",      "tabInvisible|Invisible"};
    QStringList pages;
    for (int i = 0; i < pg->count(); ++i)
        pages << pg->widget(i)->objectName() + QLatin1Char('|') + pg->tabText(i);
    QCOMPARE(pages, expected);
    QCOMPARE(pg->currentWidget()->objectName(), QStringLiteral("tabOrdEdit"));
    // The tab bar is checked again after each switch, not once.
    for (OrderPage p : {OrderPage::Main, OrderPage::OrdList, OrderPage::Settings, OrderPage::OrdEdit}) {
        w.ShowPage(p);
        QVERIFY(!pg->tabBar()->isVisible());
    }
    // The only way from the order page to the list is the "Заказы" button.
    w.ShowPage(OrderPage::OrdEdit);
    child<QToolButton>(w, "ToolButton9")->click();
    QCOMPARE(w.CurrentPage()->objectName(), QStringLiteral("tabOrdList"));
    // child already ends the run when the control is missing; the check only makes the expectation
    // visible in the test.
    QVERIFY(child<QWidget>(w, "lbxPhoneNumbers"));
}

// Each entry is "objectName|caption" in layout order; captions are compared exactly, so the spaces
// around "Отправить" belong to the expected text.
void MainWindowLayoutTest::toolbarCaptionsAndPictures_data()
{
    QTest::addColumn<QString>("toolbar");
    QTest::addColumn<QStringList>("buttons");
    QTest::newRow("connection page") << "ToolBar1" << QStringList{"btnConReceive|Принять прайс",
                                                                  "btnConSend|Отправить заказ",
                                                                  "btnRasConBreak|Прервать дозвон",
                                                                  "btnConClose|Вернуться к заказу",
                                                                  "btnConBreak|Прервать дозвон",
                                                                  "btnConPriceChanges|Изменения цен"};
    QTest::newRow("order list page")
        << "ToolBar2" << QStringList{"btnOrdEdit|Редактировать",  "btnOrdAdd|Добавить",
                                     "btnOrdDel|Удалить",         "btnOrdJournal|Журнал заказа",
                                     "btnSend|    Отправить    ", "ToolButton5|Клонировать",
                                     "ToolButton22|Печать",       "btnSaveOrvikOrderToFile|Сохранить в",
                                     "btnImportOrvikOrder|Импорт"};
    QTest::newRow("order page") << "ToolBar3"
                                << QStringList{"btnOrdEditReceive|Принять прайс",
                                               "btnViewOrder|Прайс > Заказ",
                                               "ToolButton9|Заказы",
                                               "ToolButton2|Поиск",
                                               "btnPrint|Печать",
                                               "tbtnSettings|Настройки",
                                               "btnInfo|Инфо",
                                               "btnSendOrder|Отправить",
                                               "ToolButton10|Новый заказ",
                                               "btnExportPriceMain|Экспорт",
                                               "btnOrdPriceChanges|Изменения цен"};
}

void MainWindowLayoutTest::toolbarCaptionsAndPictures()
{
    QFETCH(QString, toolbar);
    QFETCH(QStringList, buttons);
    NewDatabaseWindow f;
    TfrmMain& w = *f.window;
    // child and toolbarButtons take a Latin-1 C string, hence the conversion of the row's name.
    QCOMPARE(toolbarButtons(w, toolbar.toLatin1().constData()), buttons);
    for (const QString& entry : buttons) {
        // The part before '|' is the object name; the caption part was already checked in the list
        // comparison above.
        auto* b = child<QToolButton>(w, entry.section(QLatin1Char('|'), 0, 0).toLatin1().constData());
        // The price-changes button of the order page's full bar and the journal button of the
        // order list's show their pictures alone.
        const bool iconOnly = b->objectName() == QLatin1String("btnOrdPriceChanges") ||
                              b->objectName() == QLatin1String("btnOrdJournal");
        // Only the two named buttons show the icon alone; every other button shows its text under
        // the icon.
        QCOMPARE(b->toolButtonStyle(), iconOnly ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextUnderIcon);
        QCOMPARE(b->iconSize(), QSize(32, 32));
        // The pictures come from the bundled resources, not from a theme.
        QVERIFY2(!b->icon().pixmap(32, 32).isNull(), qPrintable(entry));
    }
}

// Each entry is "field|title|width"; "||13" stands for a column with an empty field and an empty
// title that is 13 wide.
void MainWindowLayoutTest::gridColumns_data()
{
    QTest::addColumn<QString>("grid");
    QTest::addColumn<QStringList>("columns");
    QTest::newRow("order list") << "DBGridEh1"
                                << QStringList{
                                       "ORDERID|Номер|49",          "ORDERDATE|Дата|62",
                                       "ISFULLPRICE|Тип прайса|80", "SUMMAR|Сумма|86",
                                       "ISSENT|Статус|88",          "DESCRIPTION|Комментарий к заказу|328"};
    QTest::newRow("order items") << "DBGridEh3" << QStringList{"DRUGNAME|Наименование|320",
                                                               "MAKERTITLE|Производитель|170",
                                                               "NDS|НДС|32",
                                                               "DRUGOCOSTR|Цена|70",
                                                               "DRUGCOUNT|Кол-во|64",
                                                               "ORDERITEMSUMM|Сумма|80"};
    QTest::newRow("price grid") << "dbgOImList"
                                << QStringList{"TITLE|Наименование|200", "MAKERTITLE|Производитель|130",
                                               "REMAINDER|Ост-к|46",     "PACK|Упак.|56",
                                               "ISLIFEDRUG|Ж|14",        "OutDateDisp|Срок|37",
                                               "MarginPercent|% нац|45", "IDRUGOCOSTR|Цена|72",
                                               "DRUGCOUNT|Кол-во|47",    "TOTALCOST|Сумма|80"};
    QTest::newRow("changes grid") << "DBGridEh2" << QStringList{"ORESULTSTR|Наименование|358",
                                                                "OORDDRUGOCOSTR|Цена в заказе|89",
                                                                "ODRUGOCOSTR|Цена в прайсе|87",
                                                                "||13",
                                                                "OORDDRUGCOUNT|Кол-во в заказе|91",
                                                                "OREMAINDER|Кол-во на складе|95"};
}

void MainWindowLayoutTest::gridColumns()
{
    QFETCH(QString, grid);
    QFETCH(QStringList, columns);
    NewDatabaseWindow f;
    TfrmMain& w = *f.window;
    auto* view = child<QTableView>(w, grid.toLatin1().constData());
    // The view must carry a GridModel; any other model fails here before the columns are read.
    auto* model = qobject_cast<GridModel*>(view->model());
    QVERIFY(model);
    QStringList got;
    for (const GridColumn& c : model->columns())
        got << QStringLiteral("%1|%2|%3").arg(c.field, c.title).arg(c.width);
    QCOMPARE(got, columns);
    // The header shown for each column must be the title part (section 1) of its entry, not the
    // field name.
    for (int i = 0; i < columns.size(); ++i)
        QCOMPARE(model->headerData(i, Qt::Horizontal).toString(), columns[i].section(QLatin1Char('|'), 1, 1));
    // No edit trigger is set on any of the grids listed.
    QCOMPARE(view->editTriggers(), QAbstractItemView::NoEditTriggers);
}

void MainWindowLayoutTest::menusAndImportFace()
{
    NewDatabaseWindow f;
    TfrmMain& w = *f.window;
    f.showWithoutFirstActivation();
    auto actionTexts = [](QMenu* m) {
        QStringList t;
        // Separators become "-" so their place among the actions is compared too.
        for (QAction* a : m->actions()) t << (a->isSeparator() ? QStringLiteral("-") : a->text());
        return t;
    };
    QCOMPARE(actionTexts(w.pmExportPrice),
             (QStringList{"прайс в Excel", "-", "прайс в DBF", "прайс в CSV", "прайс в Excel 2007+ (XLSX)"}));
    QCOMPARE(actionTexts(w.pmImportOrvikOrder),
             (QStringList{"Заказ из Excel файла", "-", "Заказ из DBF файла", "Заказ из CSV файла",
                          "Заказ из XLSX файла", "Заказ из ODS файла"}));

    // The face of "Импорт" does nothing: the page stays and no menu opens.
    w.ShowPage(OrderPage::OrdList);
    // A plain click goes to the button's own handler; no menu is shown from here.
    child<QToolButton>(w, "btnImportOrvikOrder")->click();
    QCOMPARE(w.CurrentPage()->objectName(), QStringLiteral("tabOrdList"));
    QVERIFY(!w.pmImportOrvikOrder->isVisible());

    // The export menu drops down just below its button, wherever the window stands.
    w.ShowPage(OrderPage::OrdEdit);
    // An arbitrary position, so a menu point fixed in screen terms would not match.
    w.move(37, 21);
    auto* exportButton = child<QToolButton>(w, "btnExportPriceMain");
    const QPoint below = exportButton->mapToGlobal(QPoint(0, exportButton->height()));
    // The expected point is the button's lower-left corner in global coordinates moved 12 pixels
    // to the right.
    QCOMPARE(w.ExportMenuPosition(), below + QPoint(12, 0));
}

// Log lines are built three ways: a new line, text appended to the last line, and CR LF inside a
// line splitting it into several lines of the panel.
void MainWindowLayoutTest::logPanel()
{
    NewDatabaseWindow f;
    TfrmMain& w = *f.window;
    auto* mem = child<QPlainTextEdit>(w, "memInfo");
    w.AddLogLine(QStringLiteral("Соединение с сервером"));
    w.AppendToLastLogLine(QStringLiteral(" ОК"));
    w.AddLogLine(QStringLiteral("строка 1\r\nстрока 2"));
    QCOMPARE(mem->toPlainText(), QStringLiteral("Соединение с сервером ОК\nстрока 1\nстрока 2"));
    // A line ending in CR LF leaves an empty last line, which the progress line then takes.
    w.AddLogLine(QStringLiteral("Загрузка\r\n"));
    w.ShowDownloadProgress(QStringLiteral("Загрузка файла. Завершено 50%"));
    w.ShowDownloadProgress(QStringLiteral("Загрузка файла. Завершено 100%"));
    // The first three lines come from the earlier calls; only two lines follow, so the second
    // progress message took the place of the first instead of adding a line.
    QCOMPARE(mem->toPlainText().split(QLatin1Char('\n')).mid(3),
             (QStringList{"Загрузка", "Загрузка файла. Завершено 100%"}));
    w.ClearLog();
    QVERIFY(mem->toPlainText().isEmpty());
}

// time is milliseconds since midnight and date a day count; both go to PriceListDateFrom as given.
void MainWindowLayoutTest::captionRules_data()
{
    QTest::addColumn<int>("time");
    QTest::addColumn<int>("date");
    QTest::addColumn<QString>("caption");
    const QString base = QStringLiteral("Электронный заказ ООО \"ТАРВЕЛ компани\"");
    // A date of 0 is taken as no price list at all, whatever the time.
    QTest::newRow("no price list") << 0 << 0 << base + " (прайс-лист отсутствует)";
    // 2011-03-15 is day 734211 counted from 1 January of year 1.
    QTest::newRow("time part 0 still counts") << 0 << 734211 << base + " [прайс-лист от 15.03.2011]";
    // 43200000 ms is 12:00; the caption carries only the date, so it matches the midnight row.
    QTest::newRow("with a time") << 43200000 << 734211 << base + " [прайс-лист от 15.03.2011]";
}

void MainWindowLayoutTest::captionRules()
{
    QFETCH(int, time);
    QFETCH(int, date);
    QFETCH(QString, caption);
    QCOMPARE(TfrmMain::CaptionFor(TfrmMain::PriceListDateFrom(time, date)), caption);
}

// The expected geometry is the window's position and size after ApplyScreenRule, starting from 784
// x 570 at (11, 13).
void MainWindowLayoutTest::screenRule_data()
{
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<QRect>("geometry");
    // A screen 800 wide or narrower leaves the starting geometry as it was.
    QTest::newRow("800 wide keeps the initial size") << QSize(800, 600) << QRect(11, 13, 784, 570);
    QTest::newRow("801 wide: 920 x 721, centred, 30 kept at the bottom")
        << QSize(801, 900) << QRect((801 - 920) / 2, (900 - 30 - 721) / 2, 920, 721);
    // x = (1280 - 920) / 2 = 180; y = (1024 - 30 - 721) / 2 = 273 / 2 = 136.
    QTest::newRow("1280 x 1024") << QSize(1280, 1024) << QRect(180, 136, 920, 721);
    // An empty screen size is treated like a narrow screen: nothing moves.
    QTest::newRow("no screen size") << QSize(0, 0) << QRect(11, 13, 784, 570);
}

void MainWindowLayoutTest::screenRule()
{
    QFETCH(QSize, screen);
    QFETCH(QRect, geometry);
    NewDatabaseWindow f;
    TfrmMain& w = *f.window;
    // A known starting geometry, so the rows that expect no change have a value to compare.
    w.resize(784, 570);
    w.move(11, 13);
    w.ApplyScreenRule(screen);
    QCOMPARE(QRect(w.pos(), w.size()), geometry);
}
