/*
 * Shows an update's progress in a top-level window driven by its caller: ShowWindow resets and
 * centres it, the setters change two labels and two progress bars, and Pause and ProcessMessages
 * let events run while the caller works. Closing never hides it; the close box and Escape only
 * call CancelRequested, and the caller hides it.
 */
#include "dialogs/unUpdateManager.h"

#include "ui_unUpdateManager.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QPixmap>
#include <QThread>

// No parent, so it is a window of its own; mainWindow only places it.
TfrmUpdateManager::TfrmUpdateManager(QWidget* mainWindow)
    : QDialog(nullptr), ui(std::make_unique<Ui::TfrmUpdateManager>()), mainWindow_(mainWindow)
{
    ui->setupUi(this);
    // Only the system menu with its close button: no minimise, no maximise.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    ui->PaintBox1->setPixmap(QPixmap(QStringLiteral(":/toolbar/8.png")));
    connect(ui->BtnCancel, &QPushButton::clicked, this, &TfrmUpdateManager::BtnCancelClick);
}

TfrmUpdateManager::~TfrmUpdateManager() = default;

void TfrmUpdateManager::FormShow()
{
    ui->lblStatusFirst->clear();
    ui->lblStatusSecond->clear();
    ui->pbMain->setValue(0);
    ui->pbForFileDown->setRange(0, 100);
    ui->pbForFileDown->setValue(0);
}

void TfrmUpdateManager::BtnCancelClick()
{
    if (CancelRequested) CancelRequested();
}

void TfrmUpdateManager::closeEvent(QCloseEvent* event)
{
    BtnCancelClick();
    // Ignoring the event keeps the window open until the caller reacts to the cancel.
    event->ignore();
}

void TfrmUpdateManager::reject()
{
    // Escape also only asks to cancel, since QDialog::reject is not called.
    BtnCancelClick();
}

void TfrmUpdateManager::ShowWindow()
{
    FormShow();
    if (mainWindow_) {
        adjustSize();
        move(mainWindow_->geometry().center() - rect().center());
    }
    show();
}

void TfrmUpdateManager::HideWindow()
{
    hide();
}

void TfrmUpdateManager::SetStatusFirst(const QString& text)
{
    ui->lblStatusFirst->setText(text);
}

void TfrmUpdateManager::SetStatusSecond(const QString& text)
{
    ui->lblStatusSecond->setText(text);
}

void TfrmUpdateManager::SetMainProgress(int position, int maximum)
{
    ui->pbMain->setMaximum(maximum);
    ui->pbMain->setValue(position);
    // Repaints at once, because the caller may keep working without returning to the event loop.
    ui->pbMain->repaint();
}

void TfrmUpdateManager::SetFileProgress(int percent)
{
    ui->pbForFileDown->setValue(percent);
    ui->pbForFileDown->repaint();
}

void TfrmUpdateManager::ProcessMessages()
{
    QCoreApplication::processEvents();
}

void TfrmUpdateManager::Pause(int milliseconds)
{
    // The window keeps answering during the pause (Cancel stays pressable).
    QDeadlineTimer deadline(milliseconds);
    while (!deadline.hasExpired()) {
        // Each pass handles events for up to 20 ms, then sleeps 10 ms.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
}
