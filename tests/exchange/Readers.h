#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <ostream>

// gtest shows text as text.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

// The exported files read back by readers that share nothing with the writers: freexl and
// shapelib in process, xlrd, openpyxl and dbfread through Debian's Python. Each gives the
// cells of the file (caption row first for the workbooks) as values made comparable by
// Canonical().
namespace exporttest {

using Table = QList<QStringList>;

// Numbers with four decimals, dates as yyyy-MM-dd, text as it is, no value as "<null>".
QString Canonical(const QVariant& value);

Table ReadXlsWithFreexl(const QString& path, QString* sheetName = nullptr);
Table ReadXlsWithXlrd(const QString& path);
Table ReadXlsxWithOpenpyxl(const QString& path);
Table ReadDbfWithShapelib(const QString& path);
Table ReadDbfWithDbfread(const QString& path);

}  // namespace exporttest
