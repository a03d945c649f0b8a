// The main window's life: created, shown, first activated, asked to close, closed.
#include "shell/unMain.h"

#include "common/uUtils.h"
#include "database/datMain.h"
#include "shell/GridColumns.h"
#include "shell/Startup.h"
#include "transport/HttpRecords.h"
#include "ui_unMain.h"

#include <QApplication>
#include <QDialog>
#include <QScreen>
#include <QSettings>
#include <QSplitter>
#include <QTabBar>
#include <QTableView>
#include <QThread>
#include <QTimer>
#include <QWindow>

void TfrmMain::FormCreate()
{
    StartedAfterUpdate = IsUpdateStart(QCoreApplication::arguments());
    dm_.qrySettings.Close();
    dm_.qrySettings.Open();
    BuildSessionRecordsFromSettings();
}

namespace {

// Kept beside the database: what this installation's users set stays with it.
QString layoutFile()
{
    return DataFolder() + QStringLiteral("window.ini");
}

QVariantList toVariants(const QList<int>& values)
{
    QVariantList out;
    for (int v : values) out << v;
    return out;
}

QList<int> toInts(const QVariant& value)
{
    QList<int> out;
    for (const QVariant& v : value.toList()) out << v.toInt();
    return out;
}

}  // namespace

void TfrmMain::restoreRememberedLayout()
{
    const QSettings settings(layoutFile(), QSettings::IniFormat);
    const QByteArray geometry = settings.value(QStringLiteral("window/geometry")).toByteArray();
    if (!geometry.isEmpty()) restoreGeometry(geometry);
    for (QTableView* grid : {ui->DBGridEh1, ui->DBGridEh3, ui->dbgOImList, ui->DBGridEh2})
        RestoreGridColumnWidths(grid, toInts(settings.value(QStringLiteral("grids/") + grid->objectName())));
    const QByteArray splitter = settings.value(QStringLiteral("splitters/Splitter1")).toByteArray();
    if (!splitter.isEmpty()) ui->Splitter1->restoreState(splitter);
}

void TfrmMain::rememberLayout()
{
    QSettings settings(layoutFile(), QSettings::IniFormat);
    settings.setValue(QStringLiteral("window/geometry"), saveGeometry());
    for (QTableView* grid : {ui->DBGridEh1, ui->DBGridEh3, ui->dbgOImList, ui->DBGridEh2})
        settings.setValue(QStringLiteral("grids/") + grid->objectName(), toVariants(GridColumnWidths(grid)));
    settings.setValue(QStringLiteral("splitters/Splitter1"), ui->Splitter1->saveState());
}

void TfrmMain::FormShow()
{
    // The first start follows the screen rule; later starts find the window as it was left.
    if (const QScreen* s = screen()) ApplyScreenRule(s->size());
    restoreRememberedLayout();
    ui->pgMain->tabBar()->hide();
    dm_.qrySettings.Close();
    dm_.qrySettings.Open();
    ui->DBNumberEditEh1->setValue(dm_.qrySettings.FieldByName(QStringLiteral("MARGIN")).AsFloat());
    const int time = dm_.qrySettings.FieldByName(QStringLiteral("LASTUPDATETIME")).AsInteger();
    const int date = dm_.qrySettings.FieldByName(QStringLiteral("LASTUPDATEDATE")).AsInteger();
    dm_.PriceListDate = PriceListDateFrom(time, date);
    setWindowTitle(CaptionFor(dm_.PriceListDate));
    FirstActivationPending = true;
}

void TfrmMain::FormActivate()
{
    if (!FirstActivationPending) return;
    // The window shows itself, painted, before the order and its price list are loaded: wait
    // (a little) for the display to map it, then paint it at once.
    if (windowHandle() && !windowHandle()->isExposed() && exposeWaits_ < 50) {
        ++exposeWaits_;
        QTimer::singleShot(20, this, &TfrmMain::FormActivate);
        return;
    }
    FirstActivationPending = false;
    repaint();
    OpenOrder(0);
}

bool TfrmMain::FormCloseQuery()
{
    if (CloseWithoutAsking) return true;
    dm_.qryCheckForNotSent.Close();
    dm_.qryCheckForNotSent.Open();
    const int achtung = dm_.qryCheckForNotSent.FieldByName(QStringLiteral("ACHTUNG")).AsInteger();
    dm_.qryCheckForNotSent.Close();
    if (achtung != 0) return true;
    return Ask(QStringLiteral("Есть неотправленные заказы. Вы действительно хотите выйти?"),
               QStringLiteral("Внимание"), mbYes | mbNo, MsgIcon::Question) == mbYes;
}

void TfrmMain::FormClose()
{
    TimerOrderDetail->stop();
    rememberLayout();
    dm_.dbsOrvikClient.Close();
    if (ReleaseInstance) ReleaseInstance();
    AuthInfo.reset();
    ProxyInfo.reset();
    ConnectInfo.reset();
}

void TfrmMain::CloseBySystem()
{
    CloseWithoutAsking = true;
    systemClosePending_ = true;
    finishSystemClose();
}

// Open message boxes and menus are dismissed as Escape would dismiss them. The window itself
// closes only at the top of the event loop, with no handler running: closing the database
// under a running receive or send, or inside a box's own loop, would pull it from under them.
void TfrmMain::finishSystemClose()
{
    if (!systemClosePending_) return;
    for (int i = 0; i < 16; ++i) {  // a widget that refuses to go must not hold us here
        QWidget* open = QApplication::activePopupWidget();
        if (!open) open = QApplication::activeModalWidget();
        if (!open) break;
        if (auto* dialog = qobject_cast<QDialog*>(open))
            dialog->reject();
        else
            open->close();
    }
    if (handlersRunning_ > 0 || QThread::currentThread()->loopLevel() > 1) {
        QTimer::singleShot(50, this, &TfrmMain::finishSystemClose);
        return;
    }
    systemClosePending_ = false;
    close();
}
