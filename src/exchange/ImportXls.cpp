#include "exchange/ImportReaders.h"

#include <QDataStream>
#include <QFile>
#include <QScopeGuard>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

extern char** environ;

#include <freexl.h>

namespace {

// freexl gives codes only; these are its own descriptions of them.
QString freexlMessage(int code)
{
    switch (code) {
        case FREEXL_FILE_NOT_FOUND:
            return QStringLiteral("freexl: file does not exist or is not accessible (%1)").arg(code);
        case FREEXL_INSUFFICIENT_MEMORY:
            return QStringLiteral("freexl: insufficient memory (%1)").arg(code);
        case FREEXL_INVALID_CFBF_HEADER:
        case FREEXL_CFBF_INVALID_SIGNATURE:
        case FREEXL_CFBF_INVALID_SECTOR_SIZE:
            return QStringLiteral("freexl: not a compound document file (%1)").arg(code);
        case FREEXL_CFBF_READ_ERROR:
        case FREEXL_CFBF_SEEK_ERROR:
            return QStringLiteral("freexl: read error, the file is truncated or corrupted (%1)").arg(code);
        case FREEXL_CFBF_EMPTY_FAT_CHAIN:
        case FREEXL_CFBF_ILLEGAL_FAT_ENTRY:
        case FREEXL_INVALID_MINI_STREAM:
        case FREEXL_CFBF_ILLEGAL_MINI_FAT_ENTRY:
            return QStringLiteral("freexl: corrupted file allocation table (%1)").arg(code);
        case FREEXL_BIFF_INVALID_BOF:
            return QStringLiteral("freexl: invalid BIFF record (%1)").arg(code);
        case FREEXL_BIFF_INVALID_SST:
        case FREEXL_BIFF_ILLEGAL_SST_INDEX:
            return QStringLiteral("freexl: invalid shared string table (%1)").arg(code);
        case FREEXL_BIFF_WORKBOOK_NOT_FOUND:
            return QStringLiteral("freexl: no workbook in the file (%1)").arg(code);
        case FREEXL_BIFF_ILLEGAL_SHEET_INDEX:
        case FREEXL_BIFF_UNSELECTED_SHEET:
            return QStringLiteral("freexl: no worksheet in the workbook (%1)").arg(code);
        case FREEXL_INVALID_CHARACTER:
        case FREEXL_UNSUPPORTED_CHARSET:
            return QStringLiteral("freexl: text in an unsupported character set (%1)").arg(code);
        case FREEXL_ILLEGAL_RK_VALUE:
            return QStringLiteral("freexl: invalid number value (%1)").arg(code);
        case FREEXL_CRAFTED_FILE:
            return QStringLiteral("freexl: severely corrupted file (%1)").arg(code);
    }
    return QStringLiteral("freexl: error %1").arg(code);
}

QVariant cellValue(const void* handle, unsigned row, unsigned short column)
{
    FreeXL_CellValue cell;
    const int rc = freexl_get_cell_value(handle, row, column, &cell);
    if (rc != FREEXL_OK) throw ImportReadError({freexlMessage(rc), QStringLiteral("Строка %1").arg(row + 1)});
    switch (cell.type) {
        case FREEXL_CELL_INT:
            return double(cell.value.int_value);
        case FREEXL_CELL_DOUBLE:
            return cell.value.double_value;
        case FREEXL_CELL_TEXT:
        case FREEXL_CELL_SST_TEXT:
        case FREEXL_CELL_DATE:
        case FREEXL_CELL_DATETIME:
        case FREEXL_CELL_TIME: {
            const QString text = QString::fromUtf8(cell.value.text_value).trimmed();
            return text.isEmpty() ? QVariant() : QVariant(text);
        }
    }
    return {};
}

}  // namespace

constexpr unsigned kMaxSheetRows = 65536;

namespace {

ImportRows readWithFreexl(const QString& path)
{
    // freexl reports a missing file and an unreadable one alike; say which it is.
    if (QFile file(path); !file.open(QIODevice::ReadOnly)) throw ImportReadError({file.errorString()});
    const void* handle = nullptr;
    const int rc = freexl_open(QFile::encodeName(path).constData(), &handle);
    const auto closing = qScopeGuard([&handle] {
        if (handle) freexl_close(handle);
    });
    if (rc != FREEXL_OK) throw ImportReadError({freexlMessage(rc)});
    unsigned int password = 0;
    if (freexl_get_info(handle, FREEXL_BIFF_PASSWORD, &password) == FREEXL_OK &&
        password == FREEXL_BIFF_OBFUSCATED)
        throw ImportReadError({QStringLiteral("Книга защищена паролем")});
    int sc = freexl_select_active_worksheet(handle, 0);
    unsigned int rows = 0;
    unsigned short columns = 0;
    if (sc == FREEXL_OK) sc = freexl_worksheet_dimensions(handle, &rows, &columns);
    if (sc != FREEXL_OK) throw ImportReadError({freexlMessage(sc)});
    // A BIFF sheet holds at most 65536 rows; a damaged file may state billions, and reading them
    // cell by cell would hold the program for hours.
    if (rows > kMaxSheetRows)
        throw ImportReadError({QStringLiteral("Книга повреждена: в листе указано %1 строк").arg(rows)});

    ImportRows result;
    for (unsigned row = 1; row < rows; ++row) {  // the first row holds the titles
        ImportRow r{int(row + 1), columns > 0 ? cellValue(handle, row, 0) : QVariant(),
                    columns > 1 ? cellValue(handle, row, 1) : QVariant()};
        if (r.goodsId.isNull() && r.drugCount.isNull()) continue;
        result.append(r);
    }
    return result;
}

}  // namespace

// libfreexl 1.0.6 reads unmapped memory on some damaged files: the workbook is read in a child
// process that hands the rows (or the reader's message) back through a pipe, so that such a file
// ends as unreadable instead of ending the program. The child is this same program started anew
// (/proc/self/exe), not a bare fork: a fork of a program with threads (the database engine's,
// Qt's) may copy a lock another thread holds, and the child's first allocation would wait on it
// for ever. The new process reads the file before anything else of the program runs (below).

namespace {

constexpr char kReaderVariable[] = "ORVIK_XLS_READER_FILE";

QByteArray readerAnswer(const QString& path)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    try {
        const ImportRows rows = readWithFreexl(path);
        out << true << qint32(rows.size());
        for (const ImportRow& r : rows) out << qint32(r.line) << r.goodsId << r.drugCount;
    } catch (const ImportReadError& e) {
        out << false << e.lines();
    }
    return bytes;
}

// The reader process: started with the variable set, it writes its answer to its standard output
// and ends before main(), touching nothing else of the program (no database, no settings).
__attribute__((constructor)) void runAsXlsReader()
{
    const char* file = std::getenv(kReaderVariable);
    if (!file) return;
    const QByteArray bytes = readerAnswer(QFile::decodeName(QByteArray(file)));
    for (qsizetype sent = 0; sent < bytes.size();) {
        const ssize_t n = ::write(STDOUT_FILENO, bytes.constData() + sent, size_t(bytes.size() - sent));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) ::_exit(1);
        sent += n;
    }
    ::_exit(0);
}

}  // namespace

ImportRows ReadImportXls(const QString& path)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        throw ImportReadError({QStringLiteral("pipe: %1").arg(qt_error_string())});
    // Everything the child needs is prepared here: between posix_spawn's fork and exec nothing
    // of this process runs.
    const QByteArray variable = QByteArray(kReaderVariable) + '=' + QFile::encodeName(path);
    std::vector<char*> environment;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, kReaderVariable, sizeof kReaderVariable - 1) != 0 ||
            (*e)[sizeof kReaderVariable - 1] != '=')
            environment.push_back(*e);
    environment.push_back(const_cast<char*>(variable.constData()));
    environment.push_back(nullptr);
    char program[] = "/proc/self/exe";
    char* arguments[] = {program, nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    pid_t child = -1;
    const int spawned = ::posix_spawn(&child, program, &actions, nullptr, arguments, environment.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (spawned != 0) {
        ::close(fds[0]);
        throw ImportReadError(
            {QStringLiteral("freexl: the reader did not start (%1)").arg(qt_error_string(spawned))});
    }
    QByteArray bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        bytes.append(buffer, n);
    }
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    QDataStream in(bytes);
    bool ok = false;
    in >> ok;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || in.status() != QDataStream::Ok)
        throw ImportReadError(
            {QStringLiteral("freexl: the file is damaged, reading it failed (%1)")
                 .arg(WIFSIGNALED(status) ? QStringLiteral("signal %1").arg(WTERMSIG(status))
                                          : QStringLiteral("exit %1").arg(WEXITSTATUS(status)))});
    if (!ok) {
        QStringList lines;
        in >> lines;
        throw ImportReadError(lines);
    }
    qint32 count = 0;
    in >> count;
    ImportRows rows;
    for (qint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
        qint32 line = 0;
        ImportRow r;
        in >> line >> r.goodsId >> r.drugCount;
        r.line = line;
        rows.append(r);
    }
    if (in.status() != QDataStream::Ok)
        throw ImportReadError({QStringLiteral("freexl: the file is damaged, reading it failed")});
    return rows;
}
