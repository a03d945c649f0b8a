#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <stdexcept>

// The file readers of the order import. Each gives the rows of its file as raw cell values:
// GOODSID and DRUGCOUNT as the file holds them (a number as double, text as QString, an empty
// cell as a null QVariant); the import turns them into integers and reports what it skips.
// Rows with both cells empty are left out; a file's title row is not given.

struct ImportRow {
    int line = 0;  // as the user finds it: the text line, the sheet row or the DBF record (from 1)
    QVariant goodsId;
    QVariant drugCount;
};
using ImportRows = QList<ImportRow>;

// A file the reader cannot read: its lines are the library's message and, where one applies,
// the line or row where reading stopped.
class ImportReadError : public std::runtime_error {
public:
    explicit ImportReadError(QStringList lines)
        : std::runtime_error(lines.join(QLatin1Char('\n')).toStdString()), lines_(std::move(lines))
    {
    }
    const QStringList& lines() const noexcept { return lines_; }

private:
    QStringList lines_;
};

// ";" separated text, no quote character, first line skipped; cp1251 or UTF-8 (with or without
// a byte order mark); CR LF or LF.
ImportRows ReadImportCsv(const QString& path);
// Fields GOODSID and DRUGCOUNT by name (any case, any field type); deleted records skipped.
ImportRows ReadImportDbf(const QString& path);
// BIFF5/BIFF8 workbook: first sheet, column A = GOODSID, column B = DRUGCOUNT, first row skipped.
ImportRows ReadImportXls(const QString& path);
// Office Open XML and OpenDocument workbooks: first sheet, the same columns as the XLS reader.
ImportRows ReadImportXlsx(const QString& path);
ImportRows ReadImportOds(const QString& path);
