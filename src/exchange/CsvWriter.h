#pragma once

#include "exchange/ExportWriter.h"

#include <QFile>

// Text for other programs: ";" between values, a caption row first, cp1251, CR LF at each
// line end. A value holding the separator, a quote or a line break is quoted ("" for a quote
// inside) so that it stays one value.
class CsvWriter : public ExportWriter {
public:
    CsvWriter(const QString& path, const QLocale& locale);
    void Begin(qint64 rowCount) override;
    void WriteRow(const ExportRow& row) override;
    void Finish() override;

private:
    void writeLine(const QStringList& values);
    void flush();

    QFile file_;
    QLocale locale_;
    QByteArray buffer_;
};
