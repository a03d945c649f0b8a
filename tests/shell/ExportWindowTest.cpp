// The "Экспорт" menu in the window: the save dialog, the modal progress window on a real
// database of 30,000 positions, the result box, and a cancel that leaves no file and no worker.
#include "ShellTests.h"

#include "NewDatabaseWindow.h"
#include "TestSupport.h"
#include "database/DatabaseFile.h"
#include "database/datMain.h"
#include "database/fb/FbStatement.h"
#include "exchange/TThreadExport.h"
#include "shell/UiPrompt.h"
#include "shell/uExportProgress.h"
#include "shell/unMain.h"

#include <QAction>
#include <QApplication>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTime>
#include <QTimer>
#include <memory>

namespace {

// Created once in initTestCase and removed in cleanupTestCase; every ExportWindow is built from
// the database file at this path.
std::unique_ptr<QTemporaryDir> exportTemplateDir;
// Number of positions inserted into the template, and also the lower bound on an exported file's
// size in bytes.
const int kPositions = 30000;

QString exportTemplate()
{
    return exportTemplateDir->path() + QStringLiteral("/DB.gdb");
}

struct ExportWindow : NewDatabaseWindow {
    ExportWindow() : NewDatabaseWindow(exportTemplate()) {}
    // Looks the action up by object name among the menu's children; a missing name stops the run
    // with qFatal rather than dereferencing null.
    void trigger(const char* item)
    {
        QAction* action = window->pmExportPrice->findChild<QAction*>(QString::fromLatin1(item));
        if (!action) qFatal("no menu item %s", item);
        action->trigger();
    }
    // Hidden files are listed too, so any file an export leaves in home shows up.
    QStringList files() const { return QDir(home.path()).entryList(QDir::Files | QDir::Hidden); }
};

}  // namespace

void ExportWindowTest::initTestCase()
{
    exportTemplateDir = std::make_unique<QTemporaryDir>();
    fb::ConnectParams params = DatabaseConnectParams();
    params.databaseName = exportTemplate();
    // Forced writes off lets the server write asynchronously, which speeds up the bulk insert into
    // a temporary file.
    params.forcedWrites = false;
    CreateDatabase(params);
    fb::Database db(params);
    fb::Transaction tr(db);
    fb::Statement(
        tr,
        QStringLiteral(
            "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < %1) DO BEGIN "
            "IF (I < 2000) THEN INSERT INTO TBLMAKERS (MAKERID, MAKERTITLE) VALUES (1 + :I, 'Завод ' || :I); "
            "INSERT INTO TBLDRUGS (DRUGID, DRUGTITLE, ISLIFEDRUG) VALUES (:I, 'Препарат ' || :I, 0); "
            "INSERT INTO TBLOUTFORMS (OUTFORMID, OUTFORMTITLE) VALUES (:I, 'табл. №' || MOD(:I, 60)); "
            "INSERT INTO TBLINVITEMS (DRUGID, OUTFORMID, MAKERID, DRUGOCOSTR, NDS, REMSTOCK, REMEXTRA, "
            "ISLIMITLIFE, PACK, GOODSID) VALUES (:I, :I, 1 + MOD(:I, 2000), 10 + MOD(:I, 300), 10, "
            "1 + MOD(:I, 9), 0, 0, '10', 1 + :I); I = I + 1; END END")
            .arg(kPositions),
        fb::Statement::RawText)
        .Execute();
    // A price list was received a moment ago: the window opens on it without asking for one.
    const QDateTime stamp = QDateTime::currentDateTime();
    // The date is stored as days since 1 January of year 1 plus one, so that day itself is 1; the
    // time is stored as milliseconds since midnight.
    fb::Statement(tr, QStringLiteral("UPDATE TBLSETTINGS SET LASTUPDATEDATE = %1, LASTUPDATETIME = %2")
                          .arg(QDate(1, 1, 1).daysTo(stamp.date()) + 1)
                          .arg(stamp.time().msecsSinceStartOfDay()))
        .Execute();
    // Committed and closed before any window opens the file built from this template.
    tr.Commit();
    db.Close();
}

void ExportWindowTest::cleanupTestCase()
{
    exportTemplateDir.reset();
}

// Each row holds the menu item's object name, the filter expected in the save dialog and the one
// file name expected in home.
void ExportWindowTest::menuItemExportsAndReportsTheResult_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("written");
    QTest::newRow("excel") << "pmExportPriceExcel"
                           << "Файлы Excel (*.xls);;Все файлы (*)"
                           << "price.xls";
    QTest::newRow("dbf") << "pmExportPriceDBF"
                         << "Файлы DBase (*.dbf);;Все файлы (*)"
                         << "price.dbf";
    QTest::newRow("csv") << "pmExportPriceCSV"
                         << "Файлы CSV (*.csv);;Все файлы (*)"
                         << "price.csv";
    QTest::newRow("xlsx") << "pmExportPriceXLSX"
                          << "Файлы Excel 2007+ (*.xlsx);;Все файлы (*)"
                          << "price.xlsx";
}

void ExportWindowTest::menuItemExportsAndReportsTheResult()
{
    QFETCH(QString, item);
    QFETCH(QString, filter);
    QFETCH(QString, written);
    ExportWindow w;
    w.showWithoutFirstActivation();  // no order opened, no price list asked for
    UiPrompt::Script script;
    // The name is given without an extension; the expected file carries the format's extension.
    script.saveFiles << w.home.file(QStringLiteral("price"));
    w.trigger(item.toLatin1().constData());
    QCOMPARE(script.saveFilters, QStringList{filter});
    QCOMPARE(script.boxes.size(), 1);
    QCOMPARE(script.boxes[0].text, QStringLiteral("Операция успешно завершена"));
    QCOMPARE(script.boxes[0].caption, QStringLiteral("Информация"));
    QCOMPARE(script.boxes[0].icon, MsgIcon::Information);
    QCOMPARE(w.files(), QStringList{written});
    // More than 30,000 bytes for 30,000 positions shows that the whole price list was written.
    QVERIFY(QFileInfo(w.home.file(written)).size() > 30000);
}

void ExportWindowTest::cancelledSaveDialog()
{
    ExportWindow w;
    UiPrompt::Script script;  // no answer: the dialog is cancelled
    w.trigger("pmExportPriceCSV");
    // A cancelled save ends with a box and writes no file.
    QCOMPARE(script.texts(), QStringList{"Операция отменена пользователем"});
    QVERIFY(w.files().isEmpty());
}

void ExportWindowTest::cancelInTheProgressWindowStopsTheWorker()
{
    ExportWindow w;
    w.showWithoutFirstActivation();  // no order opened, no price list asked for
    UiPrompt::Script script;
    script.saveFiles << w.home.file(QStringLiteral("price.xlsx"));
    QString status, caption;
    int bar = -1;
    bool running = false;
    // The export of 30,000 rows takes a few hundred milliseconds here, less than the window's
    // first refresh: "Отмена" is pressed as soon as the worker runs, after a refresh by hand.
    QTimer poll;
    // Fires every 5 ms on the GUI thread; the timer keeps firing while trigger blocks in the
    // export's modal loop.
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        TfrmExportProgress* progress = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* p = qobject_cast<TfrmExportProgress*>(top); p && p->isVisible()) progress = p;
        // The window shows as the worker starts: wait for the worker to be under way.
        if (!progress || !ExportRunning.load()) return;
        poll.stop();
        running = true;
        // Forces the window to fill its title, status and bar before they are read.
        progress->TimerRefreshTimer();
        caption = progress->windowTitle();
        status = progress->txtStatus->text();
        bar = progress->ProgressBar->value();
        progress->btnCancel->click();
    });
    poll.start();
    // Returns only once the export and its progress window are finished, so the values caught
    // above are ready.
    w.trigger("pmExportPriceXLSX");
    QCOMPARE(caption, QStringLiteral("Экспорт"));
    QVERIFY2(QRegularExpression(QStringLiteral("^Экспортировано : \\d+стр\\.$")).match(status).hasMatch(),
             qPrintable(status));
    QVERIFY(bar >= 0 && bar <= 100);
    QVERIFY2(running, "the worker was never seen running while its window showed");
    QCOMPARE(script.texts(), QStringList{"Операция отменена пользователем"});
    // After the cancel the worker flag is clear and no file, partial or temporary, is left.
    QVERIFY(!ExportRunning.load());
    QVERIFY2(w.files().isEmpty(), qPrintable(w.files().join(' ')));
}
