/*
 * Wraps a read-only libzip archive behind the program's result codes. `open` drops any earlier
 * handle and opens the file, with the consistency check when asked. `count`, `name` and `find`
 * look members up by index, and `isLink` and `permissions` decode their Unix attributes. `read`,
 * `verifyAll` and the extractor all read data through the `stream` template, which calls
 * `readBlocks`: one 64 KiB buffer is handed block by block to a sink, and every libzip failure is
 * translated by `ResultFromZipError`.
 */
#include "archive/ZipArchive.h"

#include "archive/uZipFiles.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>
#include <new>

namespace zipdetail {

namespace {

// Closes the member handle on every return path of `readBlocks`, the exception path included.
struct ZipFileClose {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using ZipFileHandle = std::unique_ptr<zip_file_t, ZipFileClose>;

// Size of the single buffer that `readBlocks` reuses for every `zip_fread` call.
constexpr qint64 kBlock = 64 * 1024;

}  // namespace

// Folds libzip's many error codes into the program's coarser result codes; any code not listed
// here falls to `BadArchive`.
int ResultFromZipError(int zipError)
{
    switch (zipError) {
        case ZIP_ER_OK:
            return ZipResult::Ok;
        case ZIP_ER_NOENT:
        case ZIP_ER_OPEN:
            return ZipResult::ArchiveNotFound;
        case ZIP_ER_EOF:
        case ZIP_ER_READ:
        case ZIP_ER_SEEK:
        case ZIP_ER_TELL:
            return ZipResult::UnexpectedEof;  // in practice: a file cut short
        case ZIP_ER_CRC:
        case ZIP_ER_ZLIB:
        case ZIP_ER_COMPRESSED_DATA:
            return ZipResult::Error;  // a member's data is damaged
        case ZIP_ER_MEMORY:
            return ZipResult::Memory;
        case ZIP_ER_COMPNOTSUPP:
        case ZIP_ER_OPNOTSUPP:
            return ZipResult::Unsupported;
        case ZIP_ER_ENCRNOTSUPP:
        case ZIP_ER_NOPASSWD:
        case ZIP_ER_WRONGPASSWD:
            return ZipResult::BadPassword;
        case ZIP_ER_WRITE:
        case ZIP_ER_TMPOPEN:
        case ZIP_ER_RENAME:
        case ZIP_ER_CLOSE:
            return ZipResult::DiskFull;
        case ZIP_ER_INVAL:
            return ZipResult::BadParameter;
        case ZIP_ER_CANCELLED:
            return ZipResult::Canceled;
        default:
            return ZipResult::BadArchive;  // not a zip, inconsistent, multi-disk ...
    }
}

int ZipReader::open(const QString& archive, bool strict)
{
    // The previous archive is dropped first, so a failed open leaves the reader with no archive
    // rather than the old one.
    za_.reset();
    // Checked before libzip runs, so a missing path or a folder always reports `ArchiveNotFound`.
    if (archive.isEmpty() || !QFileInfo(archive).isFile()) return ZipResult::ArchiveNotFound;
    int error = 0;
    const int flags = ZIP_RDONLY | (strict ? ZIP_CHECKCONS : 0);
    // On failure libzip leaves its reason in `error`, which is translated below.
    za_.reset(zip_open(QFile::encodeName(archive).constData(), flags, &error));
    return za_ ? ZipResult::Ok : ResultFromZipError(error);
}

zip_int64_t ZipReader::count() const
{
    return zip_get_num_entries(za_.get(), 0);
}

QString ZipReader::name(zip_uint64_t index) const
{
    // Names flagged UTF-8 or valid as such are taken as UTF-8; others as code page 437,
    // as the zip format says.
    const char* raw = zip_get_name(za_.get(), index, ZIP_FL_ENC_GUESS);
    // A null name (for example an index past the end) becomes an empty QString, so `find` never
    // matches it.
    return raw ? QString::fromUtf8(raw) : QString();
}

bool ZipReader::isLink(zip_uint64_t index) const
{
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(za_.get(), index, 0, &opsys, &attributes) != 0) return false;
    // Unix-made archives keep `st_mode` in the upper 16 bits of the external attributes; a member
    // from any other host system is never taken for a link.
    return opsys == ZIP_OPSYS_UNIX && S_ISLNK(mode_t(attributes >> 16));
}

int ZipReader::permissions(zip_uint64_t index) const
{
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(za_.get(), index, 0, &opsys, &attributes) != 0 ||
        opsys != ZIP_OPSYS_UNIX)
        return -1;
    // Only the rwx bits are kept, so setuid, setgid and sticky bits are dropped; for example,
    // attributes 0x81ED0000 carry mode 0100755, which comes out as 0755.
    const int mode = int((attributes >> 16) & 0777);
    // A stored mode of 0 counts as no permissions, so callers fall back to their default.
    return mode == 0 ? -1 : mode;
}

zip_int64_t ZipReader::find(const QString& member) const
{
    if (member.isEmpty()) return -1;
    const zip_int64_t n = count();
    // Linear scan over the names as `name()` decodes them; when two names match, the lower index
    // wins.
    for (zip_int64_t i = 0; i < n; ++i)
        if (name(zip_uint64_t(i)).compare(member, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

int ZipReader::readBlocks(zip_uint64_t index, void* context, bool (*sink)(void*, const char*, qint64)) const
{
    try {
        ZipFileHandle file(zip_fopen_index(za_.get(), index, 0));
        // Opening failed, and the reason sits in the archive's error state.
        if (!file) return ResultFromZipError(zip_error_code_zip(zip_get_error(za_.get())));
        QByteArray block(kBlock, Qt::Uninitialized);
        for (;;) {
            const zip_int64_t got = zip_fread(file.get(), block.data(), zip_uint64_t(kBlock));
            // A failed read, such as a CRC mismatch, is reported through the file handle's own
            // error state.
            if (got < 0) return ResultFromZipError(zip_error_code_zip(zip_file_get_error(file.get())));
            // Zero bytes means the member ended and passed libzip's checks.
            if (got == 0) return ZipResult::Ok;
            // A sink that cannot take a block, such as a temporary file on a full disk, ends the
            // read.
            if (!sink(context, block.constData(), got)) return ZipResult::DiskFull;
        }
    } catch (const std::bad_alloc&) {
        // Allocating the block, or an allocation inside the sink, may throw; it becomes `Memory`
        // here instead of propagating.
        return ZipResult::Memory;
    }
}

int ZipReader::read(zip_uint64_t index, QByteArray& out) const
{
    zip_stat_t st;
    zip_stat_init(&st);
    QByteArray bytes;
    try {
        // The stored size is only a hint: never trust it for more than a modest reservation.
        if (zip_stat_index(za_.get(), index, 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE))
            bytes.reserve(qsizetype(std::min<zip_uint64_t>(st.size, 64u * 1024 * 1024)));
    } catch (const std::bad_alloc&) {
        // Even the capped reservation can fail. A member claiming 1 GiB reserves only 64 MiB, and
        // the array still grows if the real data is larger.
        return ZipResult::Memory;
    }
    const int code = stream(index, [&bytes](const char* data, qint64 size) {
        bytes.append(data, size);
        return true;
    });
    // `out` changes only on success, so a failed read leaves the caller's buffer as it was.
    if (code == ZipResult::Ok) out = std::move(bytes);
    return code;
}

int ZipReader::verifyAll() const
{
    const zip_int64_t n = count();
    for (zip_int64_t i = 0; i < n; ++i) {
        // The bytes are thrown away; only the read's own checks matter.
        const int code = stream(zip_uint64_t(i), [](const char*, qint64) { return true; });
        if (code != ZipResult::Ok) return code;
    }
    return ZipResult::Ok;
}

}  // namespace zipdetail
