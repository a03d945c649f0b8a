/*
 * Writes zip archives through libzip and reads them through ZipReader. ZipFilesToArchive checks
 * every source with checkSources, opens the target truncated, and adds each file under its bare
 * name with deflate level 9. It turns any libzip failure into OrvikError or DiskFullError. Each
 * reading function opens a ZipReader of its own and returns result codes instead of raising.
 * UnZipFileToStream and UnZipFileToStringList build on UnZipFileToBuffer and share its negated
 * codes, and UnZipErrorText maps positive codes back to text.
 */
#include "archive/uZipFiles.h"

#include "archive/ZipArchive.h"
#include "common/Cp1251.h"
#include "common/OrvikError.h"
#include "common/uUtils.h"

#include <QFileInfo>
#include <QSet>

#include <zip.h>

using namespace zipdetail;

namespace {

// Builds a message of a fixed heading and the archive path on the next line, with the reason on a
// third line only when it is non-empty; lines are joined with CR LF.
QString writeFailure(const QString& archive, const QString& reason)
{
    QString text = QStringLiteral("Не удается записать архив:\r\n") + archive;
    if (!reason.isEmpty()) text += QStringLiteral("\r\n") + reason;
    return text;
}

// The source files, checked before anything is written: each must be a readable file and no
// two may share a bare name (a reader could not tell such members apart).
void checkSources(const QString& archive, const QStringList& files)
{
    QSet<QString> names;
    for (const QString& file : files) {
        const QFileInfo info(file);
        if (!info.isFile() || !info.isReadable())
            throw OrvikError(writeFailure(archive, QStringLiteral("Файл не найден: ") + file));
        // Lower-casing makes "Price.txt" and "price.TXT" a duplicate pair, so both cannot go into
        // one archive.
        const QString bare = info.fileName().toLower();
        if (names.contains(bare))
            throw OrvikError(
                writeFailure(archive, QStringLiteral("Повторяется имя файла: ") + info.fileName()));
        names.insert(bare);
    }
}

QString zipErrorText(zip_error_t* error)
{
    return QString::fromLocal8Bit(zip_error_strerror(error));
}

// A write of the archive that failed: for want of room the one text of a full disk, otherwise
// libzip's reason.
[[noreturn]] void raiseWriteFailure(const QString& archive, zip_error_t* error)
{
    // Only an error of system type carries an OS error number worth testing; DiskFullAt(archive)
    // is consulted as well, so either test alone selects the disk-full text.
    const bool system = zip_error_system_type(error) == ZIP_ET_SYS;
    if ((system && IsDiskFullError(zip_error_code_system(error))) || DiskFullAt(archive))
        throw DiskFullError(DiskFullText(QStringLiteral("Запись архива ") + QFileInfo(archive).fileName(),
                                         QFileInfo(archive).absolutePath()));
    throw OrvikError(writeFailure(archive, zipErrorText(error)));
}

// Splits at CR, LF or CR LF; a last line without an end counts, no empty line follows a
// final line end.
QStringList splitLines(const QString& text)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    // For "a\r\nb\n" (n = 5), the CR at 1 appends "a", the LF at 2 is skipped and start becomes 3;
    // the LF at 4 appends "b" and start becomes 5 = n, so the result is ["a", "b"].
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n')) continue;
        lines.append(text.mid(start, i - start));
        // A CR followed directly by LF is one line end; skipping the LF here keeps it from closing
        // an empty line of its own.
        if (c == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n')) ++i;
        start = i + 1;
    }
    if (start < n) lines.append(text.mid(start));
    return lines;
}

}  // namespace

void ZipFilesToArchive(const QString& archive, const QStringList& files)
{
    // Returns before checkSources or zip_open, so no archive file is touched.
    if (archive.trimmed().isEmpty() || files.isEmpty()) return;
    // Checking first reports an unreadable or duplicate source before any archive handle exists.
    checkSources(archive, files);

    // libzip writes the new archive to a temporary file beside the target and renames it
    // into place on close; a failure on the way removes the temporary file and leaves
    // whatever stood at the path before.
    int openError = 0;
    // ZIP_TRUNCATE drops the contents of an existing archive rather than adding to them.
    ZipHandle za(zip_open(QFile::encodeName(archive).constData(), ZIP_CREATE | ZIP_TRUNCATE, &openError));
    if (!za) {
        // zip_open reports only an int code, which is wrapped in a zip_error_t to get libzip's
        // text; the error is finalised before raising.
        zip_error_t error;
        zip_error_init_with_code(&error, openError);
        const QString reason = zipErrorText(&error);
        zip_error_fini(&error);
        // No system error number is available on this path, so only DiskFullAt decides the
        // disk-full case.
        if (DiskFullAt(archive))
            throw DiskFullError(DiskFullText(QStringLiteral("Запись архива ") + QFileInfo(archive).fileName(),
                                             QFileInfo(archive).absolutePath()));
        throw OrvikError(writeFailure(archive, reason));
    }

    for (const QString& file : files) {
        const QByteArray path = QFile::encodeName(file);
        // Start 0 and length -1 take the whole file; libzip reads its content when the archive is
        // closed.
        zip_source_t* source = zip_source_file(za.get(), path.constData(), 0, -1);
        if (!source) throw OrvikError(writeFailure(archive, QStringLiteral("Файл не найден: ") + file));
        const QByteArray name = QFileInfo(file).fileName().toUtf8();
        // ZIP_FL_ENC_GUESS lets libzip judge the encoding of the UTF-8 name itself.
        const zip_int64_t index = zip_file_add(za.get(), name.constData(), source, ZIP_FL_ENC_GUESS);
        if (index < 0) {
            // A source that zip_file_add refused still belongs to the caller and must be freed
            // here; once added, the archive owns it.
            zip_source_free(source);
            raiseWriteFailure(archive, zip_get_error(za.get()));
        }
        if (zip_set_file_compression(za.get(), zip_uint64_t(index), ZIP_CM_DEFLATE, 9) != 0)
            raiseWriteFailure(archive, zip_get_error(za.get()));
    }

    // Compression and writing happen in zip_close, so a full disk or an unreadable source usually
    // surfaces here.
    if (zip_close(za.get()) != 0) raiseWriteFailure(archive, zip_get_error(za.get()));
    za.release();  // closed: nothing left to discard
}

// Sums the uncompressed size the directory records for each member; for example, members of 100
// and 250 bytes give 350. A single entry without a valid size makes the whole answer -1.
qint64 UnZippedSize(const QString& archive)
{
    ZipReader reader;
    if (reader.open(archive, false) != ZipResult::Ok) return -1;
    qint64 total = 0;
    for (zip_int64_t i = 0; i < reader.count(); ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(reader.get(), zip_uint64_t(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
            return -1;
        total += qint64(st.size);
    }
    return total;
}

int UnZipFileExists(const QString& archive, const QString& member, bool& found)
{
    // Cleared first, so a caller sees false whenever the archive fails to open.
    found = false;
    ZipReader reader;
    const int code = reader.open(archive, false);
    // Unlike UnZipFileToBuffer, this returns the code positive.
    if (code != ZipResult::Ok) return code;
    found = reader.find(member) >= 0;
    return ZipResult::Ok;
}

int UnZipFileToBuffer(const QString& archive, const QString& member, QByteArray& out)
{
    ZipReader reader;
    int code = reader.open(archive, false);
    if (code != ZipResult::Ok) return -code;
    const zip_int64_t index = reader.find(member);
    if (index < 0) return -ZipResult::NoFiles;
    // The member is read into a local buffer, so `out` is replaced only after a successful read.
    QByteArray bytes;
    code = reader.read(zip_uint64_t(index), bytes);
    if (code != ZipResult::Ok) return -code;
    out = std::move(bytes);
    return 1;
}

int UnZipFileToStream(const QString& archive, const QString& member, QIODevice& stream)
{
    QByteArray bytes;
    const int result = UnZipFileToBuffer(archive, member, bytes);
    if (result < 1) return result;
    // An empty member writes nothing and still returns 1; a short write becomes -50.
    if (!bytes.isEmpty() && stream.write(bytes) != bytes.size()) return -ZipResult::DiskFull;
    return result;
}

int UnZipFileToStringList(const QString& archive, const QString& member, QStringList& lines)
{
    QByteArray bytes;
    const int result = UnZipFileToBuffer(archive, member, bytes);
    // The bytes are decoded as cp1251 before splitting, and `lines` is assigned only on success.
    if (result >= 1) lines = splitLines(FromCp1251(bytes));
    return result;
}

int UnZipValidate(const QString& archive)
{
    ZipReader reader;
    const int code = reader.open(archive, true);
    if (code != ZipResult::Ok) return code;
    return reader.verifyAll();
}

int UnZipToFolder(const QString& archive, const QString& folder)
{
    ZipReader reader;
    const int code = reader.open(archive, false);
    if (code != ZipResult::Ok) return code;
    return ExtractAll(reader, folder);
}

// Expects positive codes: a -11 from UnZipFileToBuffer must be negated to 11 first, since -11
// falls to "Unknown error".
QString UnZipErrorText(int code)
{
    switch (code) {
        case 0:
            return QStringLiteral("Operation completed successfully");
        case 1:
            return QStringLiteral("Warnings occurred on one or more files");
        case 2:
            return QStringLiteral("Errors occurred on one or more files");
        case 3:
            return QStringLiteral("Sever error in archive");
        case 4:
        // Codes 4 through 8 share one text.
        case 5:
        case 6:
        case 7:
        case 8:
            return QStringLiteral("Insufficient memory");
        case 9:
            return QStringLiteral("Archive not found");
        case 10:
            return QStringLiteral("Bad or illegal parameters specified");
        case 11:
            return QStringLiteral("No files found");
        case 50:
            return QStringLiteral("Disk full");
        case 51:
            return QStringLiteral("Unexpected end of file");
        case 80:
            return QStringLiteral("Canceled by user");
        case 81:
            return QStringLiteral("No files found: All unsupported");
        case 82:
            return QStringLiteral("No files found: Bad password");
        default:
            return QStringLiteral("Unknown error");
    }
}
