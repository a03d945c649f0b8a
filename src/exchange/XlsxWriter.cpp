/*
 * Writes the price list, or another set of columns, to an .xlsx workbook through libxlsxwriter.
 * Begin creates the workbook and its formats, sets the footer and column widths, and writes the
 * caption row. Each WriteRow or WriteValues call then appends one row, choosing a number or string
 * write by the column's kind. Finish closes the workbook, which assembles the package. Every
 * library status goes through check, and calls must come in the order Begin, rows, Finish.
 */
#include "exchange/XlsxWriter.h"

#include "common/Money.h"
#include "common/OrvikError.h"
#include "exchange/ExportFormats.h"

#include <QDate>
#include <QFile>

#include <xlsxwriter.h>

XlsxWriter::XlsxWriter(const QString& path, std::span<const ExportColumn> columns)
    : path_(path), columns_(columns)
{
}

XlsxWriter::~XlsxWriter()
{
    // An export that did not finish leaves nothing behind: the package is never assembled.
    if (book_) lxw_workbook_free(book_);
}

// Any status other than LXW_NO_ERROR becomes the export's write error naming the target path, so
// failures are thrown rather than returned.
void XlsxWriter::check(int error)
{
    if (error != LXW_NO_ERROR) RaiseWriteError(path_);
}

void XlsxWriter::Begin(qint64)
{
    lxw_workbook_options options{};
    // In constant-memory mode the library flushes each finished row to a temporary file, so rows
    // must arrive in ascending order, as row_ ensures.
    options.constant_memory = LXW_TRUE;
    options.use_zip64 = LXW_TRUE;
    const QByteArray path = QFile::encodeName(path_);
    book_ = workbook_new_opt(path.constData(), &options);
    if (!book_) RaiseWriteError(path_);
    sheet_ = workbook_add_worksheet(book_, "Sheet1");
    if (!sheet_) RaiseWriteError(path_);

    caption_ = workbook_add_format(book_);
    format_set_bold(caption_);
    format_set_right(caption_, LXW_BORDER_THIN);
    format_set_bottom(caption_, LXW_BORDER_THIN);
    integer_ = workbook_add_format(book_);
    format_set_num_format_index(integer_, 1);  // "0"
    price_ = workbook_add_format(book_);
    format_set_num_format_index(price_, 2);  // "0.00"
    date_ = workbook_add_format(book_);
    format_set_num_format_index(date_, 14);  // the short date format

    check(worksheet_set_footer(sheet_, "Page &P of &N"));
    // A width of zero leaves the column at the library's default width.
    for (size_t c = 0; c < columns_.size(); ++c) {
        const int width = columns_[c].xlsWidth;
        if (width) check(worksheet_set_column(sheet_, lxw_col_t(c), lxw_col_t(c), width, nullptr));
    }
    for (size_t c = 0; c < columns_.size(); ++c)
        check(worksheet_write_string(sheet_, 0, lxw_col_t(c), columns_[c].xlsCaption, caption_));
    // Data rows start directly below the caption row 0.
    row_ = 1;
}

void XlsxWriter::WriteRow(const ExportRow& row)
{
    WriteValues(row);
}

void XlsxWriter::WriteValues(std::span<const QVariant> values)
{
    // Dates are stored as serial day numbers counted from this epoch: the day after it is written
    // as 1, and date_ displays the number as a date.
    static const QDate excelEpoch(1899, 12, 30);
    // Columns without a value in the row, and null values, leave their cells empty.
    for (size_t c = 0; c < columns_.size() && c < values.size(); ++c) {
        const QVariant& v = values[c];
        if (v.isNull()) continue;
        const lxw_col_t col = lxw_col_t(c);
        switch (columns_[c].kind) {
            case ExportKind::Integer:
                check(worksheet_write_number(sheet_, row_, col, double(v.toLongLong()), integer_));
                break;
            case ExportKind::Currency:
                check(worksheet_write_number(sheet_, row_, col, RoundMoney(v.toDouble()), price_));
                break;
            case ExportKind::Float:
                check(worksheet_write_number(sheet_, row_, col, v.toDouble(), nullptr));
                break;
            case ExportKind::Date:
                check(
                    worksheet_write_number(sheet_, row_, col, double(excelEpoch.daysTo(v.toDate())), date_));
                break;
            case ExportKind::Text:
                check(worksheet_write_string(sheet_, row_, col, v.toString().toUtf8().constData(), nullptr));
                break;
        }
    }
    ++row_;
}

void XlsxWriter::Finish()
{
    // book_ is cleared before closing, so the destructor does not free a workbook again when the
    // close fails and check throws.
    lxw_workbook* book = book_;
    book_ = nullptr;
    check(workbook_close(book));
}
