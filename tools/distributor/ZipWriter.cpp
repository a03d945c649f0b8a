/*
 * Builds zip archives from members held in memory with libzip, and reads a zip held in memory back
 * into members. writeZip deletes any file at the path, adds the members in vector order, each
 * deflated at level 6 with one fixed DOS time and date, and writes nothing until zip_close; every
 * failure discards the archive and throws. readZip clears the output, opens the bytes read-only
 * with consistency checks and reads each entry whole in index order. It reports failure through
 * the optional error text, and members already read stay in the vector.
 */
#include "ZipWriter.h"

#include <zip.h>

#include <QFile>
#include <memory>
#include <stdexcept>

namespace distributor {

namespace {

// 2026-12-01 00:00:00 in MS-DOS form; a fixed stamp keeps archives byte-identical.
constexpr zip_uint16_t kDosTime = 0;
// The MS-DOS date word packs years since 1980 into bits 9 to 15, the month into bits 5 to 8 and
// the day into bits 0 to 4.
constexpr zip_uint16_t kDosDate = ((2026 - 1980) << 9) | (12 << 5) | 1;

std::runtime_error zipFailure(const QString& path, const char* what)
{
    return std::runtime_error(
        QStringLiteral("cannot write %1: %2").arg(path, QString::fromUtf8(what)).toStdString());
}

}  // namespace

void writeZip(const QString& path, const std::vector<ZipMember>& members)
{
    QFile::remove(path);
    int err = 0;
    zip_t* za = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    // The libzip code left in err is not passed on; only a fixed text is thrown.
    if (!za) throw zipFailure(path, "zip_open failed");
    for (const ZipMember& m : members) {
        // libzip reads the buffer at zip_close; the members outlive that call.
        zip_source_t* src =
            zip_source_buffer(za, m.data.constData(), static_cast<zip_uint64_t>(m.data.size()), 0);
        if (!src) {
            zip_discard(za);
            throw zipFailure(path, "zip_source_buffer failed");
        }
        // With ZIP_FL_OVERWRITE, a member whose name repeats an earlier one replaces it, so the
        // last member of that name is the one written.
        const zip_int64_t index = zip_file_add(za, m.name.toUtf8().constData(), src, ZIP_FL_OVERWRITE);
        if (index < 0) {
            // The source belongs to the archive only once zip_file_add succeeds; here it must
            // still be freed.
            zip_source_free(src);
            zip_discard(za);
            throw zipFailure(path, "zip_file_add failed");
        }
        // The results of these two calls are not checked.
        zip_set_file_compression(za, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 6);
        zip_file_set_dostime(za, static_cast<zip_uint64_t>(index), kDosTime, kDosDate, 0);
    }
    // zip_close does the real writing. When it fails the handle stays open, so its error text is
    // read before zip_discard.
    if (zip_close(za) != 0) {
        const QString message = QString::fromUtf8(zip_strerror(za));
        zip_discard(za);
        throw std::runtime_error(QStringLiteral("cannot write %1: %2").arg(path, message).toStdString());
    }
}

bool readZip(const QByteArray& archive, std::vector<ZipMember>& members, QString* error)
{
    auto fail = [error](const QString& text) {
        if (error) *error = text;
        return false;
    };
    members.clear();
    zip_error_t zerr;
    zip_error_init(&zerr);
    // A freep of 0 leaves the buffer owned by `archive`, which must outlive the source and the
    // archive.
    zip_source_t* src =
        zip_source_buffer_create(archive.constData(), static_cast<zip_uint64_t>(archive.size()), 0, &zerr);
    if (!src) {
        zip_error_fini(&zerr);
        return fail(QStringLiteral("not a zip archive"));
    }
    zip_t* za = zip_open_from_source(src, ZIP_RDONLY | ZIP_CHECKCONS, &zerr);
    zip_error_fini(&zerr);
    if (!za) {
        zip_source_free(src);
        return fail(QStringLiteral("not a zip archive"));
    }
    // From here on, every return, the early ones in the loop included, discards the archive.
    std::unique_ptr<zip_t, decltype(&zip_discard)> guard(za, &zip_discard);
    const zip_int64_t count = zip_get_num_entries(za, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        if (zip_stat_index(za, static_cast<zip_uint64_t>(i), 0, &st) != 0)
            return fail(QStringLiteral("unreadable entry"));
        // Order packages are small; refuse anything that claims to be huge rather than allocate it.
        if (st.size > 64u * 1024u * 1024u) return fail(QStringLiteral("member too large"));
        zip_file_t* zf = zip_fopen_index(za, static_cast<zip_uint64_t>(i), 0);
        if (!zf) return fail(QStringLiteral("unreadable member"));
        QByteArray data(static_cast<qsizetype>(st.size), '\0');
        // A zero-length entry skips zip_fread and counts as fully read.
        const zip_int64_t got = st.size ? zip_fread(zf, data.data(), st.size) : 0;
        zip_fclose(zf);
        // A short read fails the member: an entry that declares 100 bytes and yields 80 is
        // reported as damaged.
        if (got < 0 || static_cast<zip_uint64_t>(got) != st.size)
            return fail(QStringLiteral("damaged member"));
        members.push_back({QString::fromUtf8(st.name), data});
    }
    return true;
}

}  // namespace distributor
