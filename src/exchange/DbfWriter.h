#pragma once

#include "exchange/ExportWriter.h"

// A dBase III table (shapelib) with the cp1251 language byte: numbers as N fields of the
// listed lengths, the expiry date as a D field, text as C fields. A missing text is written
// "null"; a missing number is left blank and a missing date is the zero date, the table's own
// forms of "no value" (a word in a number field would be a broken number for every reader).
class DbfWriter : public ExportWriter {
public:
    explicit DbfWriter(const QString& path);
    ~DbfWriter() override;
    void Begin(qint64 rowCount) override;
    void WriteRow(const ExportRow& row) override;
    void Finish() override;

private:
    void check(bool ok);
    void writeNumber(int field, QByteArray digits);

    QString path_;
    void* dbf_ = nullptr;  // shapelib's DBFHandle
    int record_ = 0;
};
