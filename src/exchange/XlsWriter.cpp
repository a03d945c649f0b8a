/*
 * Writes a one-sheet XLS workbook into the file's Workbook stream. Begin writes the globals
 * straight to the file, then collects the sheet's records in buffer_. WriteRow adds one record per
 * non-null cell and flushes the buffer once it holds 64 KiB. The dimensions record is first
 * written for one row and its stream position kept, so that Finish, after the closing records and
 * a last flush, can patch in the real row count. The calls must come in the order Begin, WriteRow
 * for each row, Finish.
 */
#include "exchange/XlsWriter.h"

#include "common/Money.h"
#include "common/OrvikError.h"
#include "exchange/ExportFormats.h"

#include <QDate>
#include <QtEndian>

namespace {

// Cell formats (XF indexes after the sixteen style XFs and the default cell XF 15).
enum Xf : quint16 { XfGeneral = 15, XfCaption = 16, XfInteger = 17, XfPrice = 18, XfDate = 19 };
// Built-in number formats.
enum NumFmt : quint16 { FmtGeneral = 0, FmtInteger = 1, FmtPrice = 2, FmtShortDate = 14 };
constexpr quint16 kBoldFont = 5;  // font index 4 does not exist in BIFF
// The size is checked only after each whole row, so the buffer can pass it by up to one row's
// records before it is written.
constexpr qsizetype kFlushSize = 1 << 16;

// One record: the chained writers build up the body, and appendTo puts the 4-byte header of type
// and body length in front, so a body must stay below 65536 bytes.
class Record {
public:
    explicit Record(quint16 type) : type_(type) {}
    Record& u8(quint8 v)
    {
        data_.append(char(v));
        return *this;
    }
    Record& u16(quint16 v)
    {
        char b[2];
        qToLittleEndian(v, b);
        data_.append(b, 2);
        return *this;
    }
    Record& u32(quint32 v)
    {
        char b[4];
        qToLittleEndian(v, b);
        data_.append(b, 4);
        return *this;
    }
    Record& f64(double v)
    {
        char b[8];
        qToLittleEndian(v, b);
        data_.append(b, 8);
        return *this;
    }
    // Characters after the length: one byte each when all fit, else UTF-16.
    Record& chars(const QString& s)
    {
        // For example, "Sum" has no character above 0xFF, so it goes as flag 0 and three bytes;
        // "Сумма" has letters above 0xFF, so it goes as flag 1 and ten bytes.
        bool narrow = true;
        for (QChar c : s)
            if (c.unicode() > 0xFF) narrow = false;
        u8(narrow ? 0 : 1);
        for (QChar c : s) narrow ? u8(quint8(c.unicode())) : u16(c.unicode());
        return *this;
    }
    Record& string8(const QString& s) { return u8(quint8(s.size())).chars(s); }
    Record& string16(const QString& s) { return u16(quint16(s.size())).chars(s); }
    void appendTo(QByteArray& out) const
    {
        char h[4];
        qToLittleEndian(type_, h);
        qToLittleEndian(quint16(data_.size()), h + 2);
        out.append(h, 4).append(data_);
    }
    QByteArray bytes() const
    {
        QByteArray b;
        appendTo(b);
        return b;
    }

private:
    quint16 type_;
    QByteArray data_;
};

Record bof(quint16 kind)
{
    return std::move(Record(0x0809).u16(0x0600).u16(kind).u16(0x0DBB).u16(0x07CC).u32(0).u32(6));
}

Record font(bool bold)
{
    return std::move(Record(0x0031)
                         .u16(200)           // 10 pt
                         .u16(bold ? 1 : 0)  // the old bold flag, beside the weight
                         .u16(0x7FFF)
                         .u16(bold ? 700 : 400)
                         .u16(0)
                         .u8(0)
                         .u8(0)
                         .u8(204)  // Cyrillic character set
                         .u8(0)
                         .string8(QStringLiteral("Arial")));
}

Record xf(quint16 font, quint16 format, bool style, quint32 borders1 = 0, quint32 borders2 = 0)
{
    Record r(0x00E0);
    r.u16(font).u16(format).u16(style ? 0xFFF5 : 0x0001);
    r.u8(0x20);  // bottom-aligned
    r.u8(0).u8(0);
    r.u8(style ? 0xF4 : 0xFC);  // which attributes the format sets
    r.u32(borders1).u32(borders2);
    r.u16(0x20C0);  // automatic pattern colours
    return r;
}

QByteArray globals(quint32 sheetOffset)
{
    QByteArray out;
    // The order of these records fixes the indexes cells refer to: the four plain fonts take 0 to
    // 3 and the bold one takes 5, and the cell formats written here take indexes 0 to 19 in turn,
    // matching enum Xf from 15 on.
    bof(0x0005).appendTo(out);
    Record(0x0042).u16(1200).appendTo(out);  // CODEPAGE: UTF-16
    Record(0x003D)
        .u16(0)
        .u16(0)
        .u16(0x25BC)
        .u16(0x1572)
        .u16(0x0038)
        .u16(0)
        .u16(0)
        .u16(1)
        .u16(0x0258)
        .appendTo(out);                   // WINDOW1
    Record(0x0022).u16(0).appendTo(out);  // DATEMODE: 1900
    for (int i = 0; i < 4; ++i) font(false).appendTo(out);
    font(true).appendTo(out);
    xf(0, FmtGeneral, true).appendTo(out);
    for (int i = 1; i < 15; ++i) xf(0, FmtGeneral, true).appendTo(out);
    xf(0, FmtGeneral, false).appendTo(out);  // 15: default cell format
    // Caption: thin right and bottom borders in black.
    const quint32 thin = 1, black = 8;
    xf(kBoldFont, FmtGeneral, false, (thin << 4) | (thin << 12) | (black << 23), black << 7).appendTo(out);
    xf(0, FmtInteger, false).appendTo(out);
    xf(0, FmtPrice, false).appendTo(out);
    xf(0, FmtShortDate, false).appendTo(out);
    Record(0x0293).u16(0x8000).u8(0).u8(0xFF).appendTo(out);  // STYLE: Normal
    // sheetOffset is the stream position of the sheet's first record, which Begin places right
    // after the globals.
    Record(0x0085).u32(sheetOffset).u16(0).string8(QStringLiteral("Sheet1")).appendTo(out);
    Record(0x000A).appendTo(out);
    return out;
}

// rows is one past the last row used: Begin writes 1 for the caption row alone, and Finish writes
// row_, which is 4 after three data rows.
Record dimensions(int rows)
{
    return std::move(Record(0x0200).u32(0).u32(quint32(rows)).u16(0).u16(kExportColumnCount).u16(0));
}

void label(QByteArray& out, int row, int col, quint16 xf, const QString& text)
{
    // Cutting the text to 8000 characters keeps the body, at most 16000 bytes of UTF-16 plus its
    // fields, within the header's 16-bit length.
    Record(0x0204).u16(quint16(row)).u16(quint16(col)).u16(xf).string16(text.left(8000)).appendTo(out);
}

void number(QByteArray& out, int row, int col, quint16 xf, double value)
{
    Record(0x0203).u16(quint16(row)).u16(quint16(col)).u16(xf).f64(value).appendTo(out);
}

void integer(QByteArray& out, int row, int col, qlonglong value)
{
    // RK holds a 30-bit integer; larger ones go as a double.
    if (value >= -(1 << 29) && value < (1 << 29))
        Record(0x027E)
            .u16(quint16(row))
            .u16(quint16(col))
            .u16(XfInteger)
            .u32(quint32(value << 2) | 2)
            .appendTo(out);
    else
        number(out, row, col, XfInteger, double(value));
}

}  // namespace

QString XlsTooManyRowsText(qint64 rows)
{
    return QStringLiteral(
               "В лист Excel помещается не более %1 позиций, а в прайс-листе их %2. "
               "Экспортируйте прайс-лист в DBF, CSV или Excel 2007+ (XLSX).")
        .arg(XlsWriter::kMaxRows)
        .arg(rows);
}

XlsWriter::XlsWriter(const QString& path) : file_(path, QStringLiteral("Workbook")) {}

void XlsWriter::Begin(qint64 rowCount)
{
    if (rowCount > kMaxRows) throw OrvikError(XlsTooManyRowsText(rowCount));
    file_.Open();
    // The sheet follows the globals, whose size does not depend on the sheet's offset.
    const QByteArray probe = globals(0);
    // globals(0) is built only to learn the size, which is then the sheet's offset, because the
    // globals are the first bytes written to the stream.
    file_.Write(globals(quint32(probe.size())));

    bof(0x0010).appendTo(buffer_);
    Record(0x0015).string16(QStringLiteral("Page &P of &N")).appendTo(buffer_);  // FOOTER
    Record(0x0055).u16(8).appendTo(buffer_);                                     // DEFCOLWIDTH
    for (int c = 0; c < kExportColumnCount; ++c) {
        const int width = ExportColumns()[c].xlsWidth;
        if (width)
            Record(0x007D)
                .u16(quint16(c))
                .u16(quint16(c))
                .u16(quint16(width * 256))
                .u16(XfGeneral)
                .u16(0)
                .u16(0)
                .appendTo(buffer_);
    }
    // The bytes already in the stream plus those buffered before this record give its stream
    // position, which Finish patches.
    dimensionsAt_ = file_.StreamPosition() + buffer_.size();
    dimensions(1).appendTo(buffer_);
    for (int c = 0; c < kExportColumnCount; ++c)
        label(buffer_, 0, c, XfCaption, QString::fromUtf8(ExportColumns()[c].xlsCaption));
    row_ = 1;
}

void XlsWriter::WriteRow(const ExportRow& row)
{
    // The limit is checked again because the count given to Begin may be lower than the number of
    // rows actually sent.
    if (row_ > kMaxRows) throw OrvikError(XlsTooManyRowsText(row_));
    // Day numbers count from this date: 2000-01-01 gives 36526.
    static const QDate excelEpoch(1899, 12, 30);
    for (int c = 0; c < kExportColumnCount; ++c) {
        const QVariant& v = row[c];
        // A null value writes no record, leaving the cell empty.
        if (v.isNull()) continue;
        switch (ExportColumns()[c].kind) {
            case ExportKind::Integer:
                integer(buffer_, row_, c, v.toLongLong());
                break;
            case ExportKind::Currency:
                number(buffer_, row_, c, XfPrice, RoundMoney(v.toDouble()));
                break;
            case ExportKind::Float:
                number(buffer_, row_, c, XfGeneral, v.toDouble());
                break;
            case ExportKind::Date:
                number(buffer_, row_, c, XfDate, double(excelEpoch.daysTo(v.toDate())));
                break;
            case ExportKind::Text:
                label(buffer_, row_, c, XfGeneral, v.toString());
                break;
        }
    }
    ++row_;
    if (buffer_.size() >= kFlushSize) flush();
}

void XlsWriter::flush()
{
    file_.Write(buffer_);
    buffer_.clear();
}

void XlsWriter::Finish()
{
    Record(0x023E).u16(0x06B6).u16(0).u16(0).u16(64).u16(0).u16(0).u16(0).u32(0).appendTo(
        buffer_);  // WINDOW2
    Record(0x000A).appendTo(buffer_);
    // The buffer is written before the patch, so the whole sheet, the dimensions record included,
    // is in the stream when that record is overwritten.
    flush();
    // The new record has the placeholder's size and differs only in the row count, so no later
    // offset moves.
    file_.Patch(dimensionsAt_, dimensions(row_).bytes());
    file_.Finish();
}
