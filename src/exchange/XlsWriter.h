#pragma once

#include "exchange/CompoundFile.h"
#include "exchange/ExportWriter.h"

// An Excel 97-2003 workbook (BIFF8) with one sheet "Sheet1": the caption row in bold with thin
// right and bottom borders, the listed column widths, integers "0", the price "0.00", dates
// in the short date format, the footer "Page &P of &N". Cells are written as they come (text
// as LABEL records, integers as RK, other numbers as NUMBER), so no table is kept in memory.
//
// A sheet holds 65,536 rows: a price list with more than 65,535 positions is refused before
// anything is written, with a message that names the other formats.
class XlsWriter : public ExportWriter {
public:
    explicit XlsWriter(const QString& path);
    void Begin(qint64 rowCount) override;
    void WriteRow(const ExportRow& row) override;
    void Finish() override;

    static constexpr qint64 kMaxRows = 65535;

private:
    void flush();

    CompoundFileWriter file_;
    QByteArray buffer_;
    qint64 dimensionsAt_ = 0;
    int row_ = 0;
};

// "В лист Excel помещается не более 65535 позиций, ..." for a price list of `rows` positions.
QString XlsTooManyRowsText(qint64 rows);
