#pragma once

#include "exchange/ExportWriter.h"

#include <QFile>
#include <span>

// Text for other programs: ";" between values, a caption row first, cp1251, CR LF at each
// line end, numbers and dates in Russian formats whatever the machine's locale. A value holding the
// separator, a quote or a line break is quoted ("" for a quote inside) so that it stays one value.
//
// The same file of other columns (the price-list changes): `columns` and each row's values in
// their order through WriteValues.
class CsvWriter : public ExportWriter {
public:
    explicit CsvWriter(const QString& path, std::span<const ExportColumn> columns = ExportColumns());
    void Begin(qint64 rowCount) override;
    void WriteRow(const ExportRow& row) override;
    void WriteValues(std::span<const QVariant> values);
    void Finish() override;

private:
    void writeLine(const QStringList& values);
    void flush();

    QFile file_;
    QByteArray buffer_;
    std::span<const ExportColumn> columns_;
};
