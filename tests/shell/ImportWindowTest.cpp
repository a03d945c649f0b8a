// The "Импорт" menu in the window: each item's open dialog, the order list showing the new order
// on a price list of 30,000 positions, the skipped lines in the result box, the error box.
#include "ShellTests.h"

#include "NewDatabaseWindow.h"
#include "TestSupport.h"
#include "database/DatabaseFile.h"
#include "database/datMain.h"
#include "database/fb/FbStatement.h"
#include "exchange/uImport.h"
#include "shell/UiPrompt.h"
#include "shell/unMain.h"

#include <QAction>
#include <QFile>
#include <QMenu>
#include <QTest>
#include <memory>

namespace {

// Created once in initTestCase and removed in cleanupTestCase; every ImportWindow is built from
// the database file at this path.
std::unique_ptr<QTemporaryDir> importTemplateDir;
const int kPositions = 30000;

QString importTemplate()
{
    return importTemplateDir->path() + QStringLiteral("/DB.gdb");
}

struct ImportWindow : NewDatabaseWindow {
    // Opens on the order list page, whose qryOrders the import test counts before and after the
    // import.
    ImportWindow() : NewDatabaseWindow(importTemplate()) { window->ShowPage(OrderPage::OrdList); }
    void trigger(const QString& item)
    {
        // Looks the action up by object name among the menu's children and stops the run with
        // qFatal when it is missing.
        QAction* action = window->pmImportOrvikOrder->findChild<QAction*>(item);
        if (!action) qFatal("no menu item %s", qPrintable(item));
        action->trigger();
    }
    // Counts orders straight from TBLORDERS on the client transaction, apart from any list query.
    int orders()
    {
        return fb::Statement(dm->tranOrvikClient, QStringLiteral("SELECT COUNT(*) FROM TBLORDERS"))
            .FetchAll()[0][0]
            .toInt();
    }
};

}  // namespace

void ImportWindowTest::initTestCase()
{
    importTemplateDir = std::make_unique<QTemporaryDir>();
    fb::ConnectParams params = DatabaseConnectParams();
    params.databaseName = importTemplate();
    // Forced writes off speeds up the bulk insert into a temporary file.
    params.forcedWrites = false;
    CreateDatabase(params);
    fb::Database db(params);
    fb::Transaction tr(db);
    // Goods codes 1 .. 30,000, all in stock; every tenth a short-life lot.
    fb::Statement(
        tr,
        QStringLiteral(
            "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < %1) DO BEGIN "
            "IF (I < 2000) THEN INSERT INTO TBLMAKERS (MAKERID, MAKERTITLE) VALUES (1 + :I, 'Завод ' || :I); "
            "INSERT INTO TBLDRUGS (DRUGID, DRUGTITLE, ISLIFEDRUG) VALUES (:I, 'Препарат ' || :I, 0); "
            "INSERT INTO TBLOUTFORMS (OUTFORMID, OUTFORMTITLE) VALUES (:I, 'табл. №' || MOD(:I, 60)); "
            "INSERT INTO TBLINVITEMS (DRUGID, OUTFORMID, MAKERID, DRUGOCOSTR, NDS, REMSTOCK, REMEXTRA, "
            "ISLIMITLIFE, PACK, GOODSID) VALUES (:I, :I, 1 + MOD(:I, 2000), 10 + MOD(:I, 300), 10, "
            "1 + MOD(:I, 9), 0, IIF(MOD(:I, 10) = 0, 1, 0), '10', 1 + :I); I = I + 1; END END")
            .arg(kPositions),
        fb::Statement::RawText)
        .Execute();
    // Committed and closed before any window opens the file built from this template.
    tr.Commit();
    db.Close();
}

void ImportWindowTest::cleanupTestCase()
{
    importTemplateDir.reset();
}

// Each row holds the menu item's object name and the filter expected in its open dialog.
void ImportWindowTest::cancelledDialogOfEachItem_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("filter");
    QTest::newRow("excel") << "pmImportOrderExcel"
                           << "Файлы Excel (*.xls);;Все файлы (*)";
    QTest::newRow("dbf") << "pmImportOrderDBF"
                         << "Файлы DBase (*.dbf);;Все файлы (*)";
    QTest::newRow("csv") << "pmImportOrderCSV"
                         << "Файлы CSV (*.csv);;Все файлы (*)";
    QTest::newRow("xlsx") << "pmImportOrderXLSX"
                          << "Файлы Excel 2007+ (*.xlsx);;Все файлы (*)";
    QTest::newRow("ods") << "pmImportOrderODS"
                         << "Файлы OpenDocument (*.ods);;Все файлы (*)";
}

void ImportWindowTest::cancelledDialogOfEachItem()
{
    QFETCH(QString, item);
    QFETCH(QString, filter);
    ImportWindow w;
    const int before = w.orders();
    UiPrompt::Script script;  // no answer: the dialog is cancelled
    w.trigger(item);
    QCOMPARE(script.openFilters, QStringList{filter});
    QCOMPARE(script.boxes.size(), 1);
    // A cancelled open dialog is reported as an error box, and no order is added.
    QCOMPARE(script.boxes[0].text, QStringLiteral("Отменено пользователем"));
    QCOMPARE(script.boxes[0].caption, QStringLiteral("Ошибка"));
    QCOMPARE(script.boxes[0].icon, MsgIcon::Error);
    QCOMPARE(w.orders(), before);
}

void ImportWindowTest::importShowsTheNewOrderAndTheSkippedLines()
{
    ImportWindow w;
    w.window->show();
    // Rows in the list before the import; the list is expected to grow by one.
    const int listed = w.dm->qryOrders.RecordCount();
    // Chosen without its extension: ".csv" is added.
    w.home.write(QStringLiteral("order.csv"), "Код;Кол-во\r\n25000;3\r\n29991;1\r\n77777;2\r\n12;4\r\n");
    UiPrompt::Script script;
    // The answer names order without .csv, while the file written above is order.csv.
    script.openFiles << w.home.file(QStringLiteral("order"));
    w.trigger(QStringLiteral("pmImportOrderCSV"));
    QCOMPARE(script.boxes.size(), 1);
    QCOMPARE(script.boxes[0].caption, QStringLiteral("Информация"));
    QCOMPARE(script.boxes[0].icon, MsgIcon::Information);
    QCOMPARE(script.boxes[0].text,
             QStringLiteral("Операция успешно завершена\n\nВ заказ вошло строк: 2, пропущено: 2\n"
                            "Строка 3 (код 29991, количество 1): код есть только у позиций с коротким сроком "
                            "годности\n"
                            "Строка 4 (код 77777, количество 2): кода нет в прайс-листе"));
    // The list was reopened and holds the new order.
    QCOMPARE(w.dm->qryOrders.RecordCount(), listed + 1);
    // MAX(ORDERID) picks the order just imported, and ORDERITEMID order gives its lines in file
    // order.
    const QList<QVariantList> lines =
        fb::Statement(
            w.dm->tranOrvikClient,
            QStringLiteral("SELECT I.GOODSID, OI.DRUGCOUNT FROM TBLORDERITEMS OI JOIN TBLINVITEMS I ON "
                           "I.INVITEMID = OI.INVITEMID WHERE OI.ORDERID = (SELECT MAX(ORDERID) FROM "
                           "TBLORDERS) ORDER BY OI.ORDERITEMID"))
            .FetchAll();
    // Only the two accepted lines remain, with their quantities from the file.
    QCOMPARE(lines, (QList<QVariantList>{{25000, 3}, {12, 4}}));
}

void ImportWindowTest::unreadableFileIsAnError()
{
    ImportWindow w;
    const int before = w.orders();
    // 2048 bytes of 'x' cannot be read as a workbook.
    w.home.write(QStringLiteral("order.xls"), QByteArray(2048, 'x'));
    UiPrompt::Script script;
    script.openFiles << w.home.file(QStringLiteral("order.xls"));
    w.trigger(QStringLiteral("pmImportOrderExcel"));
    QCOMPARE(script.boxes.size(), 1);
    QCOMPARE(script.boxes[0].caption, QStringLiteral("Ошибка"));
    // Only the ImportText::OpenFailed prefix is compared, not the whole text.
    QVERIFY2(script.boxes[0].text.startsWith(ImportText::OpenFailed), qPrintable(script.boxes[0].text));
    // A failed read adds no order.
    QCOMPARE(w.orders(), before);
}
