/*
 * Runs a modal window that follows a TThreadExport worker. Run starts the worker and blocks in
 * exec until closeWith sets the outcome. A 300 ms timer polls the worker's row counters to move
 * the bar and the status text. The worker's WorkEnded signal, the cancel button, Escape and the
 * close box all end in closeWith, and only the first of them counts. WindowExportUi lets the
 * export code ask for a file name and run this window without touching the widgets.
 */
#include "shell/uExportProgress.h"

#include "exchange/TThreadExport.h"
#include "shell/UiPrompt.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

// CustomizeWindowHint with only WindowTitleHint asks for a title bar without system buttons,
// leaving "Отмена" and Escape as the ways to cancel.
TfrmExportProgress::TfrmExportProgress(TThreadExport& worker, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint), worker_(worker)
{
    setObjectName(QStringLiteral("frmExportProgress"));
    setWindowTitle(QStringLiteral("Экспорт"));
    setModal(true);
    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setRange(0, 100);
    ProgressBar->setValue(0);
    txtStatus = new QLabel(QStringLiteral("Экспортировано :"), this);
    txtStatus->setObjectName(QStringLiteral("txtStatus"));
    btnCancel = new QPushButton(QStringLiteral("Отмена"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(ProgressBar);
    layout->addWidget(txtStatus);
    layout->addWidget(btnCancel, 0, Qt::AlignHCenter);
    setMinimumWidth(320);

    TimerRefresh = new QTimer(this);
    TimerRefresh->setObjectName(QStringLiteral("TimerRefresh"));
    TimerRefresh->setInterval(300);
    connect(TimerRefresh, &QTimer::timeout, this, &TfrmExportProgress::TimerRefreshTimer);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmExportProgress::btnCancelClick);
    // Sent from the worker's thread; delivered here on the window's thread, and dropped with the
    // window when it no longer exists.
    connect(&worker_, &TThreadExport::WorkEnded, this,
            [this](bool failed) { closeWith(failed ? ExportOutcome::Failed : ExportOutcome::Done); });
}

ExportOutcome TfrmExportProgress::Run()
{
    // WorkEnded crosses threads, so even a worker that ends at once has its signal handled only
    // inside exec's event loop, where done can close the window.
    worker_.start();
    exec();
    // outcome_ was set by closeWith before done ended exec.
    return outcome_;
}

void TfrmExportProgress::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Centred on the parent by hand once shown, when the dialog's own size is known.
    if (parentWidget()) move(parentWidget()->geometry().center() - rect().center());
    showPosition();
    TimerRefresh->start();
}

void TfrmExportProgress::showPosition()
{
    const qint64 count = worker_.RowCount();
    const qint64 row = worker_.RowNo();
    // Rounded percentage: 37 of 120 rows gives lround(30.83) = 31; a count of zero keeps the bar
    // at 0 instead of dividing by zero.
    ProgressBar->setValue(count > 0 ? int(std::lround(double(row) * 100.0 / double(count))) : 0);
}

void TfrmExportProgress::TimerRefreshTimer()
{
    showPosition();
    txtStatus->setText(QStringLiteral("Экспортировано : %1стр.").arg(worker_.RowNo()));
}

void TfrmExportProgress::btnCancelClick()
{
    closeWith(ExportOutcome::Cancelled);
}

void TfrmExportProgress::reject()
{
    closeWith(ExportOutcome::Cancelled);
}

void TfrmExportProgress::closeWith(ExportOutcome outcome)
{
    // The first outcome wins: a WorkEnded arriving after a cancel, or a second click, returns
    // here, so a cancel can never become done.
    if (outcomeSet_) return;
    outcomeSet_ = true;
    outcome_ = outcome;
    TimerRefresh->stop();
    // A cancel stops the worker at once; ExportPrice then waits for it.
    if (outcome == ExportOutcome::Cancelled) worker_.RequestStop();
    // Only Done closes as accepted; Failed and Cancelled both reject, and Run reports the
    // difference through outcome_.
    done(outcome == ExportOutcome::Done ? QDialog::Accepted : QDialog::Rejected);
}

std::optional<QString> WindowExportUi::AskExportFileName(int exportType)
{
    const QString name =
        UiPrompt::ChooseSaveFile(window_, QStringLiteral("Экспорт"), ExportSaveFilter(exportType));
    // An empty name from the save dialog means cancel.
    if (name.isEmpty()) return std::nullopt;
    return name;
}

ExportOutcome WindowExportUi::RunExport(TThreadExport& worker)
{
    TfrmExportProgress progress(worker, window_);
    return progress.Run();
}
