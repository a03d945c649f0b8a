#pragma once

#include <QString>
#include <QVariant>
#include <array>

// The columns of an exported price list, in the order they are written, with what each
// format needs to know about them.

enum class ExportKind {
    Integer,   // written "0"
    Text,      // cp1251 in DBF and CSV, Unicode in the workbooks
    Currency,  // the customer's price: two decimals
    Float,     // margin and reference prices
    Date,      // the earliest expiry date
};

struct ExportColumn {
    const char* name;        // field name in DBF, caption of CSV columns without a caption
    const char* xlsCaption;  // caption row of XLS and XLSX
    const char* csvCaption;  // caption row of CSV; nullptr: the field name
    int xlsWidth;            // characters; 0: the sheet's default width
    ExportKind kind;
    int dbfLength;  // field length in DBF
    int dbfDecimals;
};

inline constexpr int kExportColumnCount = 13;
const std::array<ExportColumn, kExportColumnCount>& ExportColumns();

// One row as the writers get it: the values in column order, a null QVariant for a missing
// value. Integers are qlonglong, currency and floats double, dates QDate, text QString.
using ExportRow = std::array<QVariant, kExportColumnCount>;

// The caption of a CSV column.
QString CsvCaption(const ExportColumn& column);
