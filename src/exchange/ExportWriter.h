#pragma once

#include "exchange/ExportColumns.h"

#include <QString>
#include <memory>

// A file format of the price export. A writer streams: the caption first, then one row at a
// time, so memory stays flat however long the price list is. Failures raise OrvikError with
// the text the user sees after "TThreadExport: ".
class ExportWriter {
public:
    virtual ~ExportWriter() = default;
    // Creates the file and writes what precedes the rows. `rowCount` is the number of rows
    // expected (formats with a row limit check it here).
    virtual void Begin(qint64 rowCount) = 0;
    virtual void WriteRow(const ExportRow& row) = 0;
    // Completes and closes the file.
    virtual void Finish() = 0;
};

// Export types as the menu and the settings number them.
enum ExportType : int { ExportXls = 0, ExportDbf = 1, ExportCsv = 2, ExportXlsx = 3 };

// The writer of an export type, on the file `path`. Any other type raises "Неверно передан
// параметр ExportType (%d)".
std::unique_ptr<ExportWriter> MakeExportWriter(int exportType, const QString& path);

// "Невозможно записать файл:\r\n<path>": a file that cannot be created or written; DiskFullError
// with DiskFullText when the disk holding it has no room left.
[[noreturn]] void RaiseWriteError(const QString& path);
