/*
 * Writes CSV rows by joining each row's texts with ";", quoting where needed and ending each line
 * with CR LF. The cp1251 bytes are appended to a buffer that goes to the file once it reaches 64
 * KiB and again in Finish, whose flush, close and error check each raise a write error.
 */
#include "exchange/CsvWriter.h"

#include "common/Cp1251.h"
#include "exchange/ExportFormats.h"

#include <QStringList>

namespace {

constexpr qsizetype kFlushSize = 1 << 16;

// Quotes only when the value holds ";", a quote, CR or LF, and doubles each quote inside: a"b
// becomes "a""b", while abc is appended as it is.
void appendValue(QString& line, const QString& value)
{
    static const QString special = QStringLiteral(";\"\r\n");
    bool quote = false;
    for (QChar c : value)
        if (special.contains(c)) {
            quote = true;
            break;
        }
    if (!quote) {
        line += value;
        return;
    }
    line += QLatin1Char('"');
    for (QChar c : value) {
        if (c == QLatin1Char('"')) line += QLatin1Char('"');
        line += c;
    }
    line += QLatin1Char('"');
}

}  // namespace

CsvWriter::CsvWriter(const QString& path, std::span<const ExportColumn> columns)
    : file_(path), columns_(columns)
{
}

void CsvWriter::Begin(qint64)
{
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Truncate)) RaiseWriteError(file_.fileName());
    QStringList captions;
    for (const ExportColumn& column : columns_) captions << CsvCaption(column);
    writeLine(captions);
}

void CsvWriter::WriteRow(const ExportRow& row)
{
    WriteValues(row);
}

void CsvWriter::WriteValues(std::span<const QVariant> values)
{
    QStringList texts;
    texts.reserve(qsizetype(columns_.size()));
    // A row shorter than the columns gives empty texts for the missing values, since a null
    // QVariant turns into an empty string.
    for (size_t i = 0; i < columns_.size(); ++i)
        texts << CsvValueText(columns_[i].kind, i < values.size() ? values[i] : QVariant());
    writeLine(texts);
}

void CsvWriter::writeLine(const QStringList& values)
{
    QString line;
    line.reserve(256);
    for (qsizetype i = 0; i < values.size(); ++i) {
        if (i) line += QLatin1Char(';');
        appendValue(line, values[i]);
    }
    line += QLatin1String("\r\n");
    buffer_ += ToCp1251(line);
    if (buffer_.size() >= kFlushSize) flush();
}

void CsvWriter::flush()
{
    if (file_.write(buffer_) != buffer_.size()) RaiseWriteError(file_.fileName());
    buffer_.clear();
}

void CsvWriter::Finish()
{
    flush();
    if (!file_.flush()) RaiseWriteError(file_.fileName());
    file_.close();
    if (file_.error() != QFileDevice::NoError) RaiseWriteError(file_.fileName());
}
