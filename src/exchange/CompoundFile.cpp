/*
 * Writes a single-stream compound file in one pass. Open reserves the first sector for the header,
 * Write appends stream bytes straight to disk and counts them in size_, and Patch rewrites earlier
 * stream bytes and returns to the end. Finish pads the stream, appends the directory, FAT and
 * DIFAT sectors after it, and only then seeks back to fill the header. Sector numbers count from
 * the first sector after the header, so stream sector N lies at file offset 512 * (N + 1). Every
 * failed open, write, seek, flush or close goes through fail, which raises.
 */
#include "exchange/CompoundFile.h"

#include "exchange/ExportWriter.h"

#include <QtEndian>
#include <algorithm>
#include <vector>

namespace {

constexpr int kSector = 512;
constexpr quint32 kFreeSect = 0xFFFFFFFF, kEndOfChain = 0xFFFFFFFE, kFatSect = 0xFFFFFFFD,
                  kDifSect = 0xFFFFFFFC, kNoStream = 0xFFFFFFFF;
constexpr int kHeaderDifat = 109;  // FAT sector numbers the header holds
constexpr int kIdsPerSector = kSector / 4;
constexpr qint64 kMiniCutoff = 4096;

void put16(QByteArray& b, int at, quint16 v)
{
    qToLittleEndian(v, b.data() + at);
}
void put32(QByteArray& b, int at, quint32 v)
{
    qToLittleEndian(v, b.data() + at);
}

// Builds one 128-byte directory entry: the name as UTF-16 cut to 31 units, its byte length with
// the terminator (10 for a four-character name), the type, the colour, no siblings, the child, the
// start sector and the stream size; an empty name leaves length and colour zero.
QByteArray directoryEntry(const QString& name, quint8 type, quint32 child, quint32 start, quint32 size)
{
    QByteArray e(128, '\0');
    for (int i = 0; i < name.size() && i < 31; ++i) put16(e, 2 * i, name.at(i).unicode());
    put16(e, 64, name.isEmpty() ? 0 : quint16(2 * (name.size() + 1)));
    e[66] = char(type);
    e[67] = char(name.isEmpty() ? 0 : 1);  // black
    put32(e, 68, kNoStream);               // left sibling
    put32(e, 72, kNoStream);               // right sibling
    put32(e, 76, child);
    put32(e, 116, start);
    put32(e, 120, size);
    return e;
}

}  // namespace

CompoundFileWriter::CompoundFileWriter(const QString& path, const QString& streamName)
    : file_(path), streamName_(streamName)
{
}

void CompoundFileWriter::fail()
{
    RaiseWriteError(file_.fileName());
}

void CompoundFileWriter::writeRaw(const QByteArray& bytes)
{
    if (file_.write(bytes) != bytes.size()) fail();
}

void CompoundFileWriter::Open()
{
    if (!file_.open(QIODevice::ReadWrite | QIODevice::Truncate)) fail();
    writeRaw(QByteArray(kSector, '\0'));  // the header, written last
}

void CompoundFileWriter::Write(const QByteArray& bytes)
{
    writeRaw(bytes);
    size_ += bytes.size();
}

// Offsets by kSector to skip the header sector, then seeks back to the saved end so that later
// Write calls keep appending; size_ is left as it is, so only bytes already written may be
// patched.
void CompoundFileWriter::Patch(qint64 position, const QByteArray& bytes)
{
    const qint64 end = file_.pos();
    if (!file_.seek(kSector + position)) fail();
    writeRaw(bytes);
    if (!file_.seek(end)) fail();
}

void CompoundFileWriter::Finish()
{
    // Padding through Write raises size_ too, so a 1000-byte stream is recorded as 4096 bytes; the
    // sector padding that follows goes through writeRaw and leaves size_ alone. Example: 10000
    // bytes give 20 stream sectors and 240 bytes of padding.
    if (size_ < kMiniCutoff) Write(QByteArray(int(kMiniCutoff - size_), '\0'));
    const qint64 streamSectors = (size_ + kSector - 1) / kSector;
    if (size_ % kSector) writeRaw(QByteArray(int(kSector - size_ % kSector), '\0'));

    // Sectors after the stream: one directory sector, then the FAT sectors, then the DIFAT
    // sectors that list the FAT sectors the header has no room for.
    const qint64 dirSector = streamSectors;
    // Grows the FAT until it can index every sector in the file, its own and the DIFAT's included;
    // each DIFAT sector lists 127 FAT sectors beyond the header's 109. Example: 20 stream sectors
    // need 22 entries, which one FAT sector of 128 covers; 200 stream sectors need 203 entries
    // with two FAT sectors, so two it is.
    qint64 fatSectors = 1, difatSectors = 0;
    for (;;) {
        difatSectors = fatSectors > kHeaderDifat
                           ? (fatSectors - kHeaderDifat + kIdsPerSector - 2) / (kIdsPerSector - 1)
                           : 0;
        if (fatSectors * kIdsPerSector >= streamSectors + 1 + fatSectors + difatSectors) break;
        ++fatSectors;
    }
    const qint64 firstFat = dirSector + 1, firstDifat = firstFat + fatSectors;

    QByteArray dir;
    // Four entries fill the one directory sector: the root names entry 1 as its child and has no
    // stream of its own, the single stream starts at sector 0, and two unused entries pad the
    // sector.
    dir += directoryEntry(QStringLiteral("Root Entry"), 5, 1, kEndOfChain, 0);
    dir += directoryEntry(streamName_, 2, kNoStream, 0, quint32(size_));
    dir += directoryEntry(QString(), 0, kNoStream, 0, 0);
    dir += directoryEntry(QString(), 0, kNoStream, 0, 0);
    writeRaw(dir);

    // Unset entries stay 0xFFFFFFFF, the free marker; each stream sector chains to the next, and
    // the directory, FAT and DIFAT sectors follow in the order they were written.
    QByteArray fat(int(fatSectors * kSector), '\xFF');
    qint64 n = 0;
    for (; n < streamSectors - 1; ++n) put32(fat, int(4 * n), quint32(n + 1));
    put32(fat, int(4 * n++), kEndOfChain);  // end of the stream
    put32(fat, int(4 * n++), kEndOfChain);  // the directory
    for (qint64 i = 0; i < fatSectors; ++i) put32(fat, int(4 * n++), kFatSect);
    for (qint64 i = 0; i < difatSectors; ++i) put32(fat, int(4 * n++), kDifSect);
    writeRaw(fat);

    for (qint64 d = 0; d < difatSectors; ++d) {
        QByteArray sector(kSector, '\xFF');
        for (int i = 0; i < kIdsPerSector - 1; ++i) {
            // The header already holds FAT sectors 0 to 108, so DIFAT sector d lists them from 109
            // + 127 * d on; its last four bytes name the next DIFAT sector or end the chain.
            const qint64 fatIndex = kHeaderDifat + d * (kIdsPerSector - 1) + i;
            if (fatIndex < fatSectors) put32(sector, 4 * i, quint32(firstFat + fatIndex));
        }
        put32(sector, kSector - 4, d + 1 < difatSectors ? quint32(firstDifat + d + 1) : kEndOfChain);
        writeRaw(sector);
    }

    // Filled last, over the zero sector Open reserved: the FAT count, the directory's sector, the
    // cutoff, the DIFAT start and count, and the first 109 FAT sector numbers with free markers
    // after them.
    QByteArray header(kSector, '\0');
    const char signature[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
    std::copy(signature, signature + 8, header.data());
    put16(header, 24, 0x003E);  // minor version
    put16(header, 26, 0x0003);  // major version: 512-byte sectors
    put16(header, 28, 0xFFFE);  // little-endian
    put16(header, 30, 9);       // sector size 2^9
    put16(header, 32, 6);       // mini sector size 2^6
    put32(header, 44, quint32(fatSectors));
    put32(header, 48, quint32(dirSector));
    put32(header, 56, quint32(kMiniCutoff));
    put32(header, 60, kEndOfChain);  // no mini FAT
    put32(header, 68, difatSectors ? quint32(firstDifat) : kEndOfChain);
    put32(header, 72, quint32(difatSectors));
    for (int i = 0; i < kHeaderDifat; ++i)
        put32(header, 76 + 4 * i, i < fatSectors ? quint32(firstFat + i) : kFreeSect);
    if (!file_.seek(0)) fail();
    writeRaw(header);
    // Flush, close and the error check each raise, so a failure that the buffered writes only show
    // late still reaches the caller.
    if (!file_.flush()) fail();
    file_.close();
    if (file_.error() != QFileDevice::NoError) fail();
}
