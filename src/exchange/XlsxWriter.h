#pragma once

#include "exchange/ExportWriter.h"

#include <span>

struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;

// An Excel 2007+ workbook (libxlsxwriter) with the same sheet, columns, captions, widths and
// formats as the .xls export. The library keeps one row in memory and the sheet in a
// temporary file; the package is assembled when the export finishes.
//
// The same workbook of other columns (the price-list changes): `columns` and each row's values
// in their order through WriteValues.
class XlsxWriter : public ExportWriter {
public:
    explicit XlsxWriter(const QString& path, std::span<const ExportColumn> columns = ExportColumns());
    ~XlsxWriter() override;
    void Begin(qint64 rowCount) override;
    void WriteRow(const ExportRow& row) override;
    void WriteValues(std::span<const QVariant> values);
    void Finish() override;

private:
    void check(int error);

    QString path_;
    lxw_workbook* book_ = nullptr;
    lxw_worksheet* sheet_ = nullptr;
    lxw_format *caption_ = nullptr, *integer_ = nullptr, *price_ = nullptr, *date_ = nullptr;
    quint32 row_ = 0;
    std::span<const ExportColumn> columns_;
};
