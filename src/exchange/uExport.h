#pragma once

#include "exchange/ExportWriter.h"

#include <QString>
#include <optional>

class TdmlMain;
class TThreadExport;

// The price-list export: the menu of the "Экспорт" button, the automatic export after a
// receive and `orvik export` all end in ExportPrice.

// Result codes of an export.
enum ExportResult : int { ExportOK = 0, ExportUnknownError = 1, ExportCancelled = 2 };
QString ExportResultText(int code);

// How the window (or the command line) closes an export's progress.
enum class ExportOutcome { Done, Failed, Cancelled };

struct ExportUi {
    virtual ~ExportUi() = default;
    // The save dialog sdExportPrice for an export type; nullopt when the user cancels it.
    virtual std::optional<QString> AskExportFileName(int exportType) = 0;
    // Starts the (suspended) worker and waits for its end or the user's cancel: the modal
    // progress window in the program.
    virtual ExportOutcome RunExport(TThreadExport& worker) = 0;
};

// No dialog, no window: the export runs to its end (command line, tests).
class WaitingExportUi : public ExportUi {
public:
    std::optional<QString> AskExportFileName(int) override { return std::nullopt; }
    ExportOutcome RunExport(TThreadExport& worker) override;
};

// ".xls", ".dbf", ".csv", ".xlsx" by type; empty for any other.
QString ExportExtension(int exportType);
// The save dialog's filter, e.g. "Файлы Excel (*.xls);;Все файлы (*)".
QString ExportSaveFilter(int exportType);
// A name chosen in the save dialog gets the type's extension unless it already ends with it
// exactly (letter case included): "price" and "PRICE.CSV" both get ".csv".
QString WithExportExtension(const QString& fileName, int exportType);

// Writes the price list of the open order's price-list type (TdmlMain::CurrentFullPrice)
// into `fileName` (asked for when empty). Returns ExportOK or ExportCancelled; failures
// raise OrvikError with the text the user sees. The file appears at its name only when
// complete: it is written under a temporary name beside it and renamed at the end.
// `rowsWritten`, when given, receives the number of positions in the finished file.
int ExportPrice(TdmlMain& dm, ExportUi& ui, int exportType, QString fileName, qint64* rowsWritten = nullptr);

// The target of the automatic export from the settings: folder + "/" + file name + the
// extension of the format; empty when the automatic export is switched off. An empty folder is
// the home folder (what the settings page shows for it).
QString AutoExportFileName(TdmlMain& dm);
