#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// A compound document (the container of .xls files) holding one stream, written as it
// comes: the stream's sectors first, then its directory and allocation tables, then the
// header. Memory stays flat however long the stream grows.
//
// Layout: header | stream sectors 0..S-1 | directory sector | FAT sectors | DIFAT sectors.
// A stream shorter than the mini-stream cutoff (4096 bytes) is padded to it, so the file
// needs no mini stream.
class CompoundFileWriter {
public:
    CompoundFileWriter(const QString& path, const QString& streamName);

    void Open();
    // Appends to the stream.
    void Write(const QByteArray& bytes);
    qint64 StreamPosition() const { return size_; }
    // Overwrites bytes already written at `position` of the stream.
    void Patch(qint64 position, const QByteArray& bytes);
    // Writes directory, tables and header, and closes the file.
    void Finish();

private:
    void writeRaw(const QByteArray& bytes);
    [[noreturn]] void fail();

    QFile file_;
    QString streamName_;
    qint64 size_ = 0;
};
