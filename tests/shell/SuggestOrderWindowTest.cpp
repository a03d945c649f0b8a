// "Предложить заказ" on the order page: the dialog's table and total, the recompute with other
// weeks, cover and budget, Cancel that changes nothing, OK that makes the order and opens it.
#include "ShellTests.h"

#include "NewDatabaseWindow.h"

#include "TestSupport.h"
#include "database/DatabaseFile.h"
#include "database/datMain.h"
#include "database/fb/FbStatement.h"
#include "shell/GridColumns.h"
#include "shell/UiPrompt.h"
#include "shell/unMain.h"
#include "shell/unSuggestOrder.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTest>
#include <QToolButton>

namespace {

// Three positions used on two sent orders (АНАЛЬГИН 40 packs and АСПИРИН 24 a week ago, ВАЛИДОЛ 8
// six weeks ago); the clerk's unsent order holds 2 АНАЛЬГИН.
struct Fixture : NewDatabaseWindow {
    // The price list is marked received at this stamp, and the clock reads one hour later,
    // 10.12.2026 10:00. The sent orders lie one week and about six weeks before it, and the order
    // made on OK is expected to be dated 10.12.2026.
    const QDateTime stamp{QDate(2026, 12, 10), QTime(9, 0)};
    testsupport::ClockOverride clock{stamp.addSecs(3600)};

    Fixture()
    {
        // Stocks are 50, 7 and 30 at prices 10, 20 and 30; АСПИРИН's stock of 7 is what caps its
        // proposal at three weeks of cover. GEN_ORDERID is set to 10, so the order that OK makes
        // is expected to get ID 11, above the three inserted here.
        for (const char* sql :
             {"INSERT INTO TBLDRUGS (DRUGID, DRUGTITLE, ISLIFEDRUG) VALUES (1, 'АНАЛЬГИН', 0)",
              "INSERT INTO TBLDRUGS (DRUGID, DRUGTITLE, ISLIFEDRUG) VALUES (2, 'АСПИРИН', 0)",
              "INSERT INTO TBLDRUGS (DRUGID, DRUGTITLE, ISLIFEDRUG) VALUES (3, 'ВАЛИДОЛ', 0)",
              "INSERT INTO TBLOUTFORMS (OUTFORMID, OUTFORMTITLE) VALUES (1, 'табл.')",
              "INSERT INTO TBLMAKERS (MAKERID, MAKERTITLE) VALUES (1, 'Фармстандарт')",
              "INSERT INTO TBLINVITEMS (INVITEMID, DRUGID, OUTFORMID, MAKERID, DRUGOCOSTR, NDS, REMSTOCK, "
              "REMEXTRA, ISLIMITLIFE) VALUES (11, 1, 1, 1, 10, 10, 50, 0, 0)",
              "INSERT INTO TBLINVITEMS (INVITEMID, DRUGID, OUTFORMID, MAKERID, DRUGOCOSTR, NDS, REMSTOCK, "
              "REMEXTRA, ISLIMITLIFE) VALUES (12, 2, 1, 1, 20, 10, 7, 0, 0)",
              "INSERT INTO TBLINVITEMS (INVITEMID, DRUGID, OUTFORMID, MAKERID, DRUGOCOSTR, NDS, REMSTOCK, "
              "REMEXTRA, ISLIMITLIFE) VALUES (13, 3, 1, 1, 30, 10, 30, 0, 0)",
              "INSERT INTO TBLORDERS (ORDERID, ORDERDATE, ORDERNO, PAYTYPE, PAYDELAY, SUMMAR, ISSENT, "
              "ISFULLPRICE) VALUES (1, '2026-12-03', '1', 0, 0, 0, 1, 0)",
              "INSERT INTO TBLORDERITEMS (ORDERID, INVITEMID, DRUGCOUNT, DRUGOCOSTR) VALUES (1, 11, 40, 9)",
              "INSERT INTO TBLORDERITEMS (ORDERID, INVITEMID, DRUGCOUNT, DRUGOCOSTR) VALUES (1, 12, 24, 19)",
              "INSERT INTO TBLORDERS (ORDERID, ORDERDATE, ORDERNO, PAYTYPE, PAYDELAY, SUMMAR, ISSENT, "
              "ISFULLPRICE) VALUES (2, '2026-11-01', '2', 0, 0, 0, 1, 0)",
              "INSERT INTO TBLORDERITEMS (ORDERID, INVITEMID, DRUGCOUNT, DRUGOCOSTR) VALUES (2, 13, 8, 30)",
              "INSERT INTO TBLORDERS (ORDERID, ORDERDATE, ORDERNO, PAYTYPE, PAYDELAY, SUMMAR, ISSENT, "
              "ISFULLPRICE) VALUES (3, '2026-12-09', '3', 0, 0, 0, 0, 0)",
              "INSERT INTO TBLORDERITEMS (ORDERID, INVITEMID, DRUGCOUNT, DRUGOCOSTR) VALUES (3, 11, 2, 10)",
              "SET GENERATOR GEN_ORDERID TO 10"})
            exec(QString::fromUtf8(sql));
        dm->PlaceTitles();
        // Without a received price list, start() asks about one, as the settings tests show by
        // answering No; here the tests expect no message box at all.
        markPriceListReceived(stamp);
    }

    // Joins the first six cells of each suggestion row with '|', so a whole table compares as one
    // QStringList: name with form, maker, weekly rate, quantity, price and sum.
    static QStringList rows(const TdlgSuggestOrder& d)
    {
        QStringList texts;
        for (int row = 0; row < d.dbgSuggestion->model()->rowCount(); ++row) {
            QStringList cells;
            for (int column = 0; column < 6; ++column) cells << d.CellText(row, column);
            texts << cells.join(QLatin1Char('|'));
        }
        return texts;
    }

    // "Предложить заказ" in the menu of "Новый заказ".
    void suggest() const
    {
        // The action is reached the way a clerk reaches it: "Новый заказ" must drop a menu
        // (MenuButtonPopup), that menu must be pmNewOrder, and it must hold pmSuggestOrder.
        auto* newOrder = child<QToolButton>(*window, "ToolButton10");
        QCOMPARE(newOrder->popupMode(), QToolButton::MenuButtonPopup);
        QCOMPARE(newOrder->menu(), window->pmNewOrder);
        QAction* action = window->findChild<QAction*>(QStringLiteral("pmSuggestOrder"));
        QVERIFY(action && window->pmNewOrder->actions().contains(action));
        QCOMPARE(action->text(), QStringLiteral("Предложить заказ"));
        // The tests read what their RunDialog lambda captured as soon as suggest() returns, so the
        // dialog has to run to its end inside this trigger.
        action->trigger();
    }
};

}  // namespace

void SuggestOrderWindowTest::dialogShowsAndRecomputesTheProposal()
{
    Fixture f;
    UiPrompt::Script script;
    f.start();
    // The clerk's unsent order 3 is the one open after start.
    QCOMPARE(f.dm->CurrentOrderID, 3);
    QStringList first, fourWeeks, wrongBudget, back;
    QString firstTotal, fourWeeksTotal, wrongMessage, emptyMessage;
    bool okFirst = false, okWrong = true, okEmpty = true;
    // RunDialog stands in for running the dialog: the lambda works the controls and returns the
    // result code. Every reading is taken inside it, while the dialog still exists.
    f.window->RunDialog = [&](QDialog& dialog) {
        auto& d = dynamic_cast<TdlgSuggestOrder&>(dialog);
        first = Fixture::rows(d);
        firstTotal = d.lblTotal->text();
        okFirst = d.btnOk->isEnabled();
        // Four weeks, with a budget typed with a decimal comma. АНАЛЬГИН: 40 / 4 = 10 a week, less
        // the 2 on order = 8 packs, 80,00. АСПИРИН: 24 / 4 = 6 packs, 120,00, which would bring
        // the sum to 200,00. ВАЛИДОЛ's order is six weeks old.
        d.edtWeeks->setValue(4);
        d.edtBudget->setText(QStringLiteral("100,5"));
        d.btnRecompute->click();
        fourWeeks = Fixture::rows(d);
        fourWeeksTotal = d.lblTotal->text();
        // A budget that is not a number leaves the last table in place, shows a message and
        // disables OK.
        d.edtBudget->setText(QStringLiteral("сто"));
        d.btnRecompute->click();
        wrongBudget = Fixture::rows(d);
        wrongMessage = d.lblMessage->text();
        okWrong = d.btnOk->isEnabled();
        // Even one pack of the cheapest position, АНАЛЬГИН at 10,00, costs more than 5,00, so
        // nothing fits.
        d.edtBudget->setText(QStringLiteral("5"));
        d.btnRecompute->click();
        emptyMessage = d.lblMessage->text();
        okEmpty = d.btnOk->isEnabled();
        // Back to eight weeks, with three to cover and no budget: АНАЛЬГИН 5 × 3 − 2 = 13; АСПИРИН
        // 3 × 3 = 9, cut to 7; ВАЛИДОЛ 1 × 3 = 3.
        d.edtWeeks->setValue(8);
        d.edtCover->setValue(3);
        d.edtBudget->clear();
        d.btnRecompute->click();
        back = Fixture::rows(d);
        // Rejected is the Cancel path checked below.
        return int(QDialog::Rejected);
    };
    f.suggest();

    // Eight weeks, one to cover: АНАЛЬГИН 40 / 8 = 5 a week less the 2 on order.
    QCOMPARE(first, (QStringList{"АНАЛЬГИН табл.|Фармстандарт|5,00|3|10,00|30,00",
                                 "АСПИРИН табл.|Фармстандарт|3,00|3|20,00|60,00",
                                 "ВАЛИДОЛ табл.|Фармстандарт|1,00|1|30,00|30,00"}));
    // 30,00 + 60,00 + 30,00 over three positions.
    QCOMPARE(firstTotal, QStringLiteral("Итого: 120,00 р., позиций: 3"));
    QVERIFY(okFirst);
    // Four weeks leave ВАЛИДОЛ out; within 100,50 АНАЛЬГИН fits, АСПИРИН (6 x 20,00) no longer.
    QCOMPARE(fourWeeks, QStringList{"АНАЛЬГИН табл.|Фармстандарт|10,00|8|10,00|80,00"});
    QCOMPARE(fourWeeksTotal, QStringLiteral("Итого: 80,00 р., позиций: 1"));
    QCOMPARE(wrongBudget, fourWeeks);
    QCOMPARE(wrongMessage, QStringLiteral("Неправильно указан бюджет"));
    QVERIFY(!okWrong);
    QCOMPARE(emptyMessage,
             QStringLiteral("Нечего предложить: ни одна позиция не помещается в бюджет 5,00 р."));
    QVERIFY(!okEmpty);
    // Three weeks to cover: АСПИРИН cut to its stock of 7.
    QCOMPARE(back, (QStringList{"АНАЛЬГИН табл.|Фармстандарт|5,00|13|10,00|130,00",
                                "АСПИРИН табл.|Фармстандарт|3,00|7|20,00|140,00",
                                "ВАЛИДОЛ табл.|Фармстандарт|1,00|3|30,00|90,00"}));

    // Cancel changes nothing: no order made, the open one stays.
    QCOMPARE(f.dm->CurrentOrderID, 3);
    QCOMPARE(f.window->CurrentPage()->objectName(), QStringLiteral("tabOrdEdit"));
    // A second connection sees only committed rows, so a count of three orders there means the
    // dialog committed no new order.
    fb::Database other(DatabaseConnectParams());
    other.Open();
    {
        fb::Transaction t(other);
        QCOMPARE(fb::Statement(t, QStringLiteral("SELECT COUNT(*) FROM TBLORDERS"))
                     .FetchAll()
                     .value(0)
                     .value(0)
                     .toInt(),
                 3);
        t.Commit();
    }
    other.Close();
    // The whole run, wrong budget included, raised no message box; the problems were shown in
    // lblMessage.
    QVERIFY(script.boxes.isEmpty());
}

void SuggestOrderWindowTest::okMakesTheOrderAndOpensIt()
{
    Fixture f;
    UiPrompt::Script script;
    f.start();
    f.window->RunDialog = [&](QDialog& dialog) {
        auto& d = dynamic_cast<TdlgSuggestOrder&>(dialog);
        // The default eight weeks with two to cover: АНАЛЬГИН 5 × 2 − 2 = 8 (80,00), АСПИРИН 3 × 2
        // = 6 (120,00), ВАЛИДОЛ 1 × 2 = 2 (60,00), 260,00 in all.
        d.edtCover->setValue(2);
        d.btnRecompute->click();
        return int(QDialog::Accepted);
    };
    f.suggest();
    // On failure, the texts of any boxes shown are printed.
    QVERIFY2(script.boxes.isEmpty(), qPrintable(script.texts().join(QLatin1Char('\n'))));

    // A new order, opened on the order page with the proposed quantities.
    QCOMPARE(f.dm->CurrentOrderID, 11);
    QCOMPARE(f.window->CurrentPage()->objectName(), QStringLiteral("tabOrdEdit"));
    QCOMPARE(child<QLabel>(*f.window, "lblOrderInfo")->text(), QStringLiteral("Заказ № 11 от 10.12.2026"));
    QCOMPARE(child<QLineEdit>(*f.window, "edtTotal")->text(), QStringLiteral("260,00р."));
    GridModel* model = f.window->priceModel;
    QStringList counts;
    for (int row = 0; row < model->rowCount(); ++row)
        counts << model->fieldValue(row, QStringLiteral("INVITEMID")).toString() + QLatin1Char('=') +
                      model->fieldValue(row, QStringLiteral("DRUGCOUNT")).toString();
    // Each position keeps its INVITEMID from the fixture, paired with the proposed count.
    QCOMPARE(counts, (QStringList{"11=8", "12=6", "13=2"}));

    fb::Database other(DatabaseConnectParams());
    other.Open();
    {
        fb::Transaction t(other);
        // Grouping by ISSENT gives a single row holding all journal rows of order 11. MIN and MAX
        // of CAUSE both being "suggested" means each of the three rows has that cause.
        const QList<QVariantList> rows =
            fb::Statement(
                t, QStringLiteral("SELECT O.ISSENT, COUNT(*), MIN(J.CAUSE), MAX(J.CAUSE) FROM TBLORDERS O "
                                  "JOIN TBLORDERJOURNAL J ON J.ORDERID = O.ORDERID WHERE O.ORDERID = 11 "
                                  "GROUP BY O.ISSENT"))
                .FetchAll();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0][0].toInt(), 0);
        QCOMPARE(rows[0][1].toInt(), 3);
        QCOMPARE(rows[0][2].toString(), QStringLiteral("suggested"));
        QCOMPARE(rows[0][3].toString(), QStringLiteral("suggested"));
        t.Commit();
    }
    other.Close();
}
