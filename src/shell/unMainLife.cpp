// The main window's life: created, shown, first activated, asked to close, closed.
#include "shell/unMain.h"

#include "database/datMain.h"
#include "shell/Startup.h"
#include "transport/HttpRecords.h"
#include "ui_unMain.h"

#include <QApplication>
#include <QDialog>
#include <QScreen>
#include <QTabBar>
#include <QThread>
#include <QTimer>

void TfrmMain::FormCreate()
{
    StartedAfterUpdate = IsUpdateStart(QCoreApplication::arguments());
    dm_.qrySettings.Close();
    dm_.qrySettings.Open();
    BuildSessionRecordsFromSettings();
}

void TfrmMain::FormShow()
{
    if (const QScreen* s = screen()) ApplyScreenRule(s->size());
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
    FirstActivationPending = false;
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
