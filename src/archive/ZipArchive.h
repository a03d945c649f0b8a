#pragma once

// Internal to the archive layer: a read-only libzip archive with the program's result codes.

#include <QByteArray>
#include <QString>
#include <memory>
#include <type_traits>

#include <zip.h>

namespace zipdetail {

struct ZipDiscard {
    void operator()(zip_t* za) const { zip_discard(za); }
};
using ZipHandle = std::unique_ptr<zip_t, ZipDiscard>;

// libzip's error codes onto the result codes of uZipFiles.h.
int ResultFromZipError(int zipError);

class ZipReader {
public:
    // 0 or a result code (9 when there is no such file). `strict` also checks that the
    // central directory agrees with the rest of the file.
    int open(const QString& archive, bool strict);

    zip_int64_t count() const;
    QString name(zip_uint64_t index) const;
    bool isLink(zip_uint64_t index) const;
    // Unix permission bits stored with the member, or -1 when there are none.
    int permissions(zip_uint64_t index) const;
    // Index of the member whose whole stored name equals `member` without regard to case,
    // or -1.
    zip_int64_t find(const QString& member) const;

    // The member's bytes, checked against its CRC: 0 or a result code.
    int read(zip_uint64_t index, QByteArray& out) const;
    // Hands the bytes to `sink` block by block; sink returns false to stop with DiskFull.
    template <typename Sink>
    int stream(zip_uint64_t index, Sink&& sink) const;
    // Reads every member through its CRC check: 0 or the first failure's code.
    int verifyAll() const;

    zip_t* get() const { return za_.get(); }

private:
    int readBlocks(zip_uint64_t index, void* context, bool (*sink)(void*, const char*, qint64)) const;
    ZipHandle za_;
};

template <typename Sink>
int ZipReader::stream(zip_uint64_t index, Sink&& sink) const
{
    using S = std::remove_reference_t<Sink>;
    return readBlocks(index, &sink, [](void* ctx, const char* data, qint64 size) {
        return (*static_cast<S*>(ctx))(data, size);
    });
}

// Extracts every member into `folder` (see UnZipToFolder).
int ExtractAll(const ZipReader& reader, const QString& folder);

}  // namespace zipdetail
