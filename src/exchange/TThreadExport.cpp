/*
 * Runs an export on a worker thread. run starts the writer, opens the reader and copies rows until
 * the reader ends or a stop is asked, counting each row for the progress display. It then records
 * whether the work failed or was stopped and sends WorkEnded.
 */
#include "exchange/TThreadExport.h"

#include "common/OrvikError.h"
#include "exchange/ExportQuery.h"
#include "exchange/ExportWriter.h"

#include <QScopeGuard>

std::atomic<bool> ExportRunning{false};

TThreadExport::TThreadExport(ExportRowReader& reader, ExportWriter& writer, qint64 rowCount)
    : reader_(reader), writer_(writer), rowCount_(rowCount)
{
}

TThreadExport::~TThreadExport()
{
    RequestStop();
    wait();
}

void TThreadExport::run()
{
    ExportRunning = true;
    const auto notRunning = qScopeGuard([] { ExportRunning = false; });
    try {
        writer_.Begin(rowCount_);
        reader_.Open();
        ExportRow row;
        while (!stop_.load(std::memory_order_relaxed) && reader_.Next(row)) {
            writer_.WriteRow(row);
            rowNo_.fetch_add(1, std::memory_order_relaxed);
        }
        // A stop asked after the last row was read still counts as a stop: the file is left
        // without Finish.
        if (stop_.load())
            stopped_ = true;
        else
            writer_.Finish();
    } catch (const OrvikError& e) {
        failed_ = true;
        errorText_ = e.message();
    } catch (const std::exception& e) {
        failed_ = true;
        errorText_ = QString::fromLocal8Bit(e.what());
    }
    emit WorkEnded(failed_);
}
