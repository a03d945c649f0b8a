#pragma once

#include "exchange/uExport.h"

#include <QDialog>

class QProgressBar;
class QLabel;
class QPushButton;
class QTimer;

// The modal window that watches the export's worker: the bar and the row count refresh every
// 300 ms; "Отмена" closes it with the outcome cancelled. The worker's end closes it with done or
// failed, unless an outcome was set before (a cancel that came first stays a cancel).
class TfrmExportProgress : public QDialog {
    Q_OBJECT
public:
    TfrmExportProgress(TThreadExport& worker, QWidget* parent = nullptr);

    // Starts the worker and runs the window until an outcome is set.
    ExportOutcome Run();
    ExportOutcome Outcome() const { return outcome_; }

    QProgressBar* ProgressBar = nullptr;
    QLabel* txtStatus = nullptr;
    QPushButton* btnCancel = nullptr;
    QTimer* TimerRefresh = nullptr;

    void btnCancelClick();
    void TimerRefreshTimer();

protected:
    void showEvent(QShowEvent* event) override;
    void reject() override;  // Escape and the close box cancel as the button does

private:
    void closeWith(ExportOutcome outcome);
    void showPosition();

    TThreadExport& worker_;
    ExportOutcome outcome_ = ExportOutcome::Cancelled;
    bool outcomeSet_ = false;
};

// The window as ExportPrice sees it: the save dialog sdExportPrice and the progress window.
class WindowExportUi : public ExportUi {
public:
    explicit WindowExportUi(QWidget* window) : window_(window) {}
    std::optional<QString> AskExportFileName(int exportType) override;
    ExportOutcome RunExport(TThreadExport& worker) override;

private:
    QWidget* window_;
};
