// "Изменения цен": the dialog over the kept receives, the jump from it to the price grid, and the
// marks of the open order's lines whose price the last receive changed.
#include "ShellTests.h"

#include "NewDatabaseWindow.h"

#include "TestSupport.h"
#include "archive/uZipFiles.h"
#include "common/Cp1251.h"
#include "database/Settings.h"
#include "database/datMain.h"
#include "shell/GridColumns.h"
#include "shell/UiPrompt.h"
#include "shell/unMain.h"
#include "shell/unOrderJournal.h"
#include "shell/unPriceChanges.h"

#include <QColor>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {

// Three positions and two kept receives: the first brought АНАЛЬГИН, the last made it dearer
// (8 -> 10, +25 %), АСПИРИН cheaper (25 -> 20, -20 %) and took ВАЛИДОЛ off the list. The
// oldest unsent order holds АНАЛЬГИН and АСПИРИН at today's prices (discount 10 %); a sent
// order holds АНАЛЬГИН at its old price.
struct Fixture : NewDatabaseWindow {
    const QDateTime stamp{QDate(2026, 12, 10), QTime(9, 0)};

    Fixture()
    {
        for (const char* sql :
             {"INSERT INTO TBLDRUGS (DRUGID, DRUGTITLE, ISLIFEDRUG) VALUES (1, 'АНАЛЬГИН', 0)",
              "INSERT INTO TBLDRUGS (DRUGID, DRUGTITLE, ISLIFEDRUG) VALUES (2, 'АСПИРИН', 0)",
              "INSERT INTO TBLDRUGS (DRUGID, DRUGTITLE, ISLIFEDRUG) VALUES (3, 'ВАЛИДОЛ', 0)",
              "INSERT INTO TBLOUTFORMS (OUTFORMID, OUTFORMTITLE) VALUES (1, 'табл.')",
              "INSERT INTO TBLMAKERS (MAKERID, MAKERTITLE) VALUES (1, 'Фармстандарт')",
              "INSERT INTO TBLINVITEMS (INVITEMID, DRUGID, OUTFORMID, MAKERID, DRUGOCOSTR, NDS, REMSTOCK, "
              "REMEXTRA, ISLIMITLIFE) VALUES (11, 1, 1, 1, 10, 10, 5, 0, 0)",
              "INSERT INTO TBLINVITEMS (INVITEMID, DRUGID, OUTFORMID, MAKERID, DRUGOCOSTR, NDS, REMSTOCK, "
              "REMEXTRA, ISLIMITLIFE) VALUES (12, 2, 1, 1, 20, 10, 7, 0, 0)",
              "INSERT INTO TBLINVITEMS (INVITEMID, DRUGID, OUTFORMID, MAKERID, DRUGOCOSTR, NDS, REMSTOCK, "
              "REMEXTRA, ISLIMITLIFE, INPRICELIST) VALUES (13, 3, 1, 1, 30, 10, 0, 0, 0, 0)",
              "INSERT INTO TBLPRICERECEIVES VALUES (1, '2026-12-09', 1, 0, 0, 0, 0, 0)",
              "INSERT INTO TBLPRICERECEIVES VALUES (2, '2026-12-10', 0, 1, 1, 1, 0, 0)",
              "INSERT INTO TBLPRICECHANGES VALUES (1, 1, 11, 1, 1, 1, 0, NULL, NULL, 8, NULL, 5)",
              "INSERT INTO TBLPRICECHANGES VALUES (2, 3, 11, 1, 1, 1, 0, NULL, 8, 10, 5, 5)",
              "INSERT INTO TBLPRICECHANGES VALUES (2, 4, 12, 2, 1, 1, 0, NULL, 25, 20, 7, 7)",
              "INSERT INTO TBLPRICECHANGES VALUES (2, 2, 13, 3, 1, 1, 0, NULL, 30, NULL, 4, NULL)",
              "INSERT INTO TBLORDERS (ORDERID, ORDERDATE, ORDERNO, PAYTYPE, PAYDELAY, SUMMAR, ISSENT, "
              "ISFULLPRICE) VALUES (1, '2026-12-08', '1', 0, 0, 0, 1, 0)",
              "INSERT INTO TBLORDERITEMS (ORDERID, INVITEMID, DRUGCOUNT, DRUGOCOSTR) VALUES (1, 11, 1, 8)",
              "INSERT INTO TBLORDERS (ORDERID, ORDERDATE, ORDERNO, PAYTYPE, PAYDELAY, SUMMAR, ISSENT, "
              "ISFULLPRICE) VALUES (2, '2026-12-09', '2', 0, 0, 0, 0, 0)",
              "INSERT INTO TBLORDERITEMS (ORDERID, INVITEMID, DRUGCOUNT, DRUGOCOSTR) VALUES (2, 11, 2, 9)",
              "INSERT INTO TBLORDERITEMS (ORDERID, INVITEMID, DRUGCOUNT, DRUGOCOSTR) VALUES (2, 12, 3, 18)",
              "UPDATE TBLSETTINGS SET CUSTOMERDISCOUNT = 10"})
            exec(QString::fromUtf8(sql));
        dm->PlaceTitles();
        markPriceListReceived(stamp);
    }

    static QStringList column(const TdlgPriceChanges& d, int col)
    {
        QStringList texts;
        const auto* model = d.dbgPriceChanges->model();
        for (int row = 0; row < model->rowCount(); ++row) texts << model->index(row, col).data().toString();
        return texts;
    }

    int priceRowOf(int invItemId) const
    {
        for (int row = 0; row < window->priceModel->rowCount(); ++row)
            if (window->priceModel->fieldValue(row, QStringLiteral("INVITEMID")).toInt() == invItemId)
                return row;
        return -1;
    }
};

void pressEnter(QWidget* w)
{
    QTest::keyClick(w, Qt::Key_Return);
}

}  // namespace

void PriceChangesWindowTest::dialogShowsTheChosenReceiveLargestChangeFirst()
{
    Fixture f;
    TdlgPriceChanges d(*f.dm, f.window.get());
    QCOMPARE(d.cbReceive->count(), 2);
    QVERIFY(d.cbReceive->itemText(0).contains(QStringLiteral("подорожало 1, подешевело 1")));
    QVERIFY(d.lblNoChanges->isHidden());
    QCOMPARE(Fixture::column(d, 0), (QStringList{"Подорожала", "Подешевела", "Выбыла"}));
    QCOMPARE(Fixture::column(d, 1), (QStringList{"АНАЛЬГИН табл.", "АСПИРИН табл.", "ВАЛИДОЛ табл."}));
    QCOMPARE(Fixture::column(d, 2).first(), QStringLiteral("Фармстандарт"));
    QCOMPARE(Fixture::column(d, 3), (QStringList{"8,00", "25,00", "30,00"}));
    QCOMPARE(Fixture::column(d, 4), (QStringList{"10,00", "20,00", ""}));
    QCOMPARE(Fixture::column(d, 5), (QStringList{"+25,00", "-20,00", ""}));

    d.cbKind->setCurrentIndex(d.cbKind->findText(QStringLiteral("Подешевела")));
    QCOMPARE(Fixture::column(d, 1), QStringList{"АСПИРИН табл."});
    d.cbKind->setCurrentIndex(0);
    d.cbReceive->setCurrentIndex(1);
    QCOMPARE(Fixture::column(d, 0), QStringList{"Новая"});

    // A position gone from the list has no row to go to: Enter does not close the dialog.
    d.cbReceive->setCurrentIndex(0);
    d.show();
    d.dbgPriceChanges->setFocus();
    d.dbgPriceChanges->setCurrentIndex(d.dbgPriceChanges->model()->index(2, 1));
    pressEnter(d.dbgPriceChanges);
    QCOMPARE(d.result(), int(QDialog::Rejected));
    QVERIFY(d.isVisible());
    d.dbgPriceChanges->setCurrentIndex(d.dbgPriceChanges->model()->index(1, 1));
    pressEnter(d.dbgPriceChanges);
    QCOMPARE(d.result(), int(QDialog::Accepted));
    QCOMPARE(d.ChosenInvItemId(), 12);
}

void PriceChangesWindowTest::withoutReceivesTheDialogSaysSo()
{
    Fixture f;
    f.exec(QStringLiteral("DELETE FROM TBLPRICECHANGES"));
    f.exec(QStringLiteral("DELETE FROM TBLPRICERECEIVES"));
    TdlgPriceChanges d(*f.dm, f.window.get());
    QCOMPARE(d.cbReceive->count(), 0);
    QVERIFY(!d.lblNoChanges->isHidden());
    QCOMPARE(d.dbgPriceChanges->model()->rowCount(), 0);
}

void PriceChangesWindowTest::exportWritesTheRowsShown()
{
    Fixture f;
    TdlgPriceChanges d(*f.dm, f.window.get());
    d.cbKind->setCurrentIndex(0);
    const QString csv = f.home.file(QStringLiteral("changes.csv"));
    const QString xlsx = f.home.file(QStringLiteral("changes.xlsx"));
    UiPrompt::Script script;
    script.saveFiles = {csv, xlsx};
    d.btnExport->click();
    d.btnExport->click();
    QCOMPARE(script.saveFilters.size(), 2);
    QCOMPARE(script.texts().size(), 2);

    QFile file(csv);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray expected = ToCp1251(QStringLiteral(
        "изменение;наименование;производитель;срок годности;старая цена;новая цена;изменение, %;был остаток;"
        "остаток\r\n"
        "Подорожала;АНАЛЬГИН табл.;Фармстандарт;;8,00;10,00;25,00;5;5\r\n"
        "Подешевела;АСПИРИН табл.;Фармстандарт;;25,00;20,00;-20,00;7;7\r\n"
        "Выбыла;ВАЛИДОЛ табл.;Фармстандарт;;30,00;;;4;\r\n"));
    QCOMPARE(file.readAll(), expected);

    // The workbook holds the same rows, written out as inline strings and numbers.
    QByteArray sheet;
    QVERIFY(UnZipFileToBuffer(xlsx, QStringLiteral("xl/worksheets/sheet1.xml"), sheet) > 0);
    const QString xml = QString::fromUtf8(sheet);
    QVERIFY(xml.contains(QStringLiteral("АСПИРИН табл.")));
    QVERIFY(xml.contains(QStringLiteral("<v>-20</v>")) || xml.contains(QStringLiteral("<v>-20.0")));
    QCOMPARE(xml.count(QStringLiteral("<row ")), 4);
}

void PriceChangesWindowTest::chosenPositionIsFoundInTheOrderGrid()
{
    Fixture f;
    testsupport::ClockOverride clock(f.stamp.addSecs(3600));
    UiPrompt::Script script;
    f.start();
    QCOMPARE(f.dm->CurrentOrderID, 2);
    // Both toolbars carry the button; from the connection page the jump goes back to the order.
    QVERIFY(f.window->findChild<QToolButton*>(QStringLiteral("btnOrdPriceChanges")));
    auto* onConnection = f.window->findChild<QToolButton*>(QStringLiteral("btnConPriceChanges"));
    QVERIFY(onConnection);
    f.window->ShowPage(f.window->findChild<QWidget*>(QStringLiteral("tabMain")));
    f.window->RunPriceChangesDialog = [] { return 12; };
    onConnection->click();
    QCOMPARE(f.window->CurrentPage()->objectName(), QStringLiteral("tabOrdEdit"));
    QCOMPARE(f.dm->qryOImLst.FieldByName(QStringLiteral("INVITEMID")).AsInteger(), 12);
    auto* grid = f.window->findChild<QTableView*>(QStringLiteral("dbgOImList"));
    QCOMPARE(grid->currentIndex().row(), f.priceRowOf(12));

    f.window->RunPriceChangesDialog = [] { return 11; };
    f.window->btnPriceChangesClick();
    QCOMPARE(f.dm->qryOImLst.FieldByName(QStringLiteral("INVITEMID")).AsInteger(), 11);
    // ВАЛИДОЛ has nothing in stock: the grid does not show it and the cursor stays.
    QVERIFY(!f.window->JumpToPricePosition(13));
    QCOMPARE(f.dm->qryOImLst.FieldByName(QStringLiteral("INVITEMID")).AsInteger(), 11);
}

void PriceChangesWindowTest::changedLinesOfTheOpenOrderAreMarked()
{
    Fixture f;
    testsupport::ClockOverride clock(f.stamp.addSecs(3600));
    UiPrompt::Script script;
    f.start();
    QCOMPARE(f.dm->CurrentOrderID, 2);
    GridModel* model = f.window->priceModel;
    const int title = model->columnOf(QStringLiteral("TITLE"));
    const int dearer = f.priceRowOf(11), cheaper = f.priceRowOf(12);
    QVERIFY(dearer >= 0 && cheaper >= 0);
    const QVariant up = model->index(dearer, title).data(Qt::BackgroundRole);
    const QVariant down = model->index(cheaper, title).data(Qt::BackgroundRole);
    QVERIFY(up.isValid() && down.isValid());
    QVERIFY(up.value<QColor>() != down.value<QColor>());
    // The old price as the line carried it: 8 less the discount of 10 %.
    QCOMPARE(model->index(dearer, title).data(Qt::ToolTipRole).toString(),
             QStringLiteral("Подорожала при последнем приеме прайс-листа: было 7,20"));
    QCOMPARE(model->index(cheaper, title).data(Qt::ToolTipRole).toString(),
             QStringLiteral("Подешевела при последнем приеме прайс-листа: было 22,50"));

    // The sent order's lines are not marked: its prices did not move.
    f.window->OpenOrder(1);
    QCOMPARE(f.dm->CurrentOrderID, 1);
    const int sentRow = f.priceRowOf(11);
    QVERIFY(sentRow >= 0);
    QVERIFY(!model->index(sentRow, title)
                 .data(Qt::ToolTipRole)
                 .toString()
                 .contains(QStringLiteral("при последнем приеме")));
    QVERIFY(!model->index(sentRow, title).data(Qt::BackgroundRole).isValid());
}

// "Журнал заказа" on the order list shows the journal of the order at the list's cursor.
void PriceChangesWindowTest::orderJournalFromTheOrderList()
{
    Fixture f;
    // The fixture wrote its lines as another program would; the clerk then types a quantity.
    f.exec(QStringLiteral("EXECUTE PROCEDURE SP_OIMUPDRECORD(2, 11, 9, 4)"));
    UiPrompt::Script script;
    script.defaultAnswer = mbNo;
    f.start();
    f.window->findChild<QToolButton*>(QStringLiteral("ToolButton9"))->click();
    QVERIFY(f.dm->qryOrders.Locate(QStringLiteral("ORDERID"), 2));
    QStringList causes, counts, prices;
    QString title;
    bool emptyShown = true;
    f.window->RunDialog = [&](QDialog& d) {
        auto& journal = dynamic_cast<TdlgOrderJournal&>(d);
        title = journal.windowTitle();
        emptyShown = !journal.lblEmpty->isHidden();
        for (int row = 0; row < journal.dbgJournal->model()->rowCount(); ++row) {
            causes << journal.CellText(row, 2);
            counts << journal.CellText(row, 5) + QStringLiteral("->") + journal.CellText(row, 6);
            prices << journal.CellText(row, 7) + QStringLiteral("->") + journal.CellText(row, 8);
        }
        return int(QDialog::Accepted);
    };
    auto* button = f.window->findChild<QToolButton*>(QStringLiteral("btnOrdJournal"));
    QVERIFY(button);
    QCOMPARE(button->text(), QStringLiteral("Журнал заказа"));
    button->click();
    QCOMPARE(title, QStringLiteral("Журнал заказа № 2"));
    QVERIFY(!emptyShown);
    QCOMPARE(causes, (QStringList{"другая программа", "другая программа", "ввод"}));
    QCOMPARE(counts, (QStringList{"->2", "->3", "2->4"}));
    QCOMPARE(prices, (QStringList{"->9,00", "->18,00", "9,00->9,00"}));
}

// Positions on another order: the quantity cell tinted with the orders in its tool tip, the same
// text in the status line when a quantity is typed there; the last price paid in the price cell's.
void PriceChangesWindowTest::alreadyOrderedPositionsAndLastPrice()
{
    Fixture f;
    f.exec(QStringLiteral(
        "INSERT INTO TBLORDERS (ORDERID, ORDERDATE, ORDERNO, PAYTYPE, PAYDELAY, SUMMAR, ISSENT, "
        "ISFULLPRICE) VALUES (3, '2026-12-09', '3', 0, 0, 0, 0, 0)"));
    f.exec(QStringLiteral(
        "INSERT INTO TBLORDERITEMS (ORDERID, INVITEMID, DRUGCOUNT, DRUGOCOSTR) VALUES (3, 12, 4, 18)"));
    testsupport::ClockOverride clock(f.stamp.addSecs(3600));
    UiPrompt::Script script;
    f.start();
    QCOMPARE(f.dm->CurrentOrderID, 2);
    GridModel* model = f.window->priceModel;
    const int count = model->columnOf(QStringLiteral("DRUGCOUNT"));
    const int price = model->columnOf(QStringLiteral("IDRUGOCOSTR"));
    const int analgin = f.priceRowOf(11), aspirin = f.priceRowOf(12);
    QCOMPARE(model->index(analgin, count).data(Qt::ToolTipRole).toString(),
             QStringLiteral("В заказе № 1 от 08.12.2026: 1 уп."));
    QCOMPARE(model->index(aspirin, count).data(Qt::ToolTipRole).toString(),
             QStringLiteral("В заказе № 3 от 09.12.2026: 4 уп."));
    QCOMPARE(model->index(analgin, count).data(Qt::BackgroundRole).value<QColor>(), QColor(226, 214, 250));
    // The last sent price of АНАЛЬГИН was 8,00; today's is 9,00 (10 less 10 %).
    QCOMPARE(
        model->index(analgin, price).data(Qt::ToolTipRole).toString(),
        QStringLiteral("Цена в последнем отправленном заказе № 1 от 08.12.2026: 8,00 р. (сейчас +12,50 %)"));

    // The search dialog marks them the same way, on the title.
    QStringList searchTips;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        auto* list = dialog->findChild<QTableView*>(QStringLiteral("DBGridEhDrugList"));
        for (int row = 0; list && row < list->model()->rowCount(); ++row)
            searchTips << list->model()->index(row, 0).data(Qt::ToolTipRole).toString();
        dialog->reject();
    });
    f.window->findChild<QToolButton*>(QStringLiteral("ToolButton2"))->click();
    QVERIFY(searchTips.contains(QStringLiteral("В заказе № 1 от 08.12.2026: 1 уп.")));
    QVERIFY(searchTips.contains(QStringLiteral("В заказе № 3 от 09.12.2026: 4 уп.")));

    // Typing on the row goes on as always; the status line tells.
    auto* grid = f.window->findChild<QTableView*>(QStringLiteral("dbgOImList"));
    QVERIFY(f.window->JumpToPricePosition(12));
    QTest::keyClick(grid, Qt::Key_5);
    QCOMPARE(f.dm->qryOImLst.FieldByName(QStringLiteral("DRUGCOUNT")).AsInteger(), 5);
    QCOMPARE(f.window->statusBar()->currentMessage(), QStringLiteral("В заказе № 3 от 09.12.2026: 4 уп."));

    // Opening the other unsent order marks the first one's lines instead, whatever their age.
    f.window->OpenOrder(3);
    QCOMPARE(f.dm->CurrentOrderID, 3);
    QCOMPARE(model->index(f.priceRowOf(12), count).data(Qt::ToolTipRole).toString(),
             QStringLiteral("В заказе № 2 от 09.12.2026: 5 уп."));
}

// "Минимальная сумма заказа" and "Бесплатная доставка от" typed on the settings page (their boxes
// behind the button beside the price-list choice) and stored by its "OK"; the gauge beside the
// order total follows them.
void PriceChangesWindowTest::minimumSumSettingsAndGauge()
{
    Fixture f;
    testsupport::ClockOverride clock(f.stamp.addSecs(3600));
    UiPrompt::Script script;
    script.defaultAnswer = mbNo;
    f.start();
    auto* gauge = f.window->findChild<QLabel*>(QStringLiteral("lblOrderGauge"));
    QVERIFY(gauge);
    QVERIFY(gauge->text().isEmpty());  // neither sum set

    f.window->tbtnSettingsClick();
    f.window->RunDialog = [](QDialog& d) {
        d.findChild<QLineEdit*>(QStringLiteral("edtMinOrderSum"))->setText(QStringLiteral("100"));
        d.findChild<QLineEdit*>(QStringLiteral("edtFreeDeliverySum"))->setText(QStringLiteral("500,00"));
        return int(QDialog::Accepted);
    };
    f.window->findChild<QToolButton*>(QStringLiteral("btnOrderingSettings"))->click();
    f.window->btnAcceptCodeClick();
    const OrderingSettings stored = ReadOrderingSettings(*f.dm);
    QCOMPARE(stored.minOrderKopecks.value_or(-1), 10000);
    QCOMPARE(stored.freeDeliveryKopecks.value_or(-1), 50000);
    QCOMPARE(stored.orderedDays, 7);

    // The open order holds 2 x 9,00 and 3 x 18,00.
    f.window->OpenOrder(2);
    QCOMPARE(gauge->text(),
             QStringLiteral("До минимальной суммы: 28,00 р.; до бесплатной доставки: 428,00 р."));
    QVERIFY(gauge->isVisible());
}
