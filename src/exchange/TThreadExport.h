#pragma once

#include "exchange/ExportColumns.h"

#include <QString>
#include <QThread>
#include <atomic>

class ExportRowReader;
class ExportWriter;

// True from the start of the export worker until its work ends.
extern std::atomic<bool> ExportRunning;

// The export's worker: reads the rows with the reader's own statement and hands them to the
// writer. The progress window reads RowNo and RowCount while it runs; RequestStop makes it
// stop after the current row without finishing the file.
class TThreadExport : public QThread {
    Q_OBJECT
public:
    TThreadExport(ExportRowReader& reader, ExportWriter& writer, qint64 rowCount);
    // Asks a running worker to stop and waits for it.
    ~TThreadExport() override;

    qint64 RowNo() const { return rowNo_.load(std::memory_order_relaxed); }
    qint64 RowCount() const { return rowCount_; }
    void RequestStop() { stop_.store(true); }

    // Valid once the work has ended (WorkEnded was sent, or after wait()).
    bool Failed() const { return failed_; }
    bool Stopped() const { return stopped_; }
    const QString& ErrorText() const { return errorText_; }

signals:
    // The end of the work, sent from the worker: the file is complete, or the export failed
    // (failed) or was stopped.
    void WorkEnded(bool failed);

protected:
    void run() override;

private:
    ExportRowReader& reader_;
    ExportWriter& writer_;
    const qint64 rowCount_;
    std::atomic<qint64> rowNo_{0};
    std::atomic<bool> stop_{false};
    bool failed_ = false, stopped_ = false;
    QString errorText_;
};
