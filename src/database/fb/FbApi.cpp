#include "database/fb/FbApi.h"

#include "common/Cp1251.h"
#include "common/uUtils.h"

#include <firebird/Interface.h>

#include <fcntl.h>
#include <unistd.h>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <atomic>
#include <mutex>

namespace fb {
namespace {

QByteArray encoded(const QString& path)
{
    return QFile::encodeName(path);
}

// A program folder that carries its own engine (lib/firebird, as the packaged program folder
// has it) runs that one, whatever the machine has installed or not. The engine has the
// machine's usual folders compiled in; FIREBIRD_BOOT_BUILD makes it take every folder (plugins,
// character sets, configuration) from its root instead, FIREBIRD_MSG its messages.
void useCarriedEngine()
{
    if (qEnvironmentVariableIsSet("FIREBIRD")) return;
    const QString root = ExecutableFolder() + QStringLiteral("lib/firebird");
    if (!QFileInfo::exists(root + QStringLiteral("/plugins/libEngine12.so"))) return;
    qputenv("FIREBIRD", encoded(root));
    qputenv("FIREBIRD_BOOT_BUILD", "1");
    qputenv("FIREBIRD_MSG", encoded(root));
}

bool usableFolder(const QString& folder)
{
    QDir().mkpath(folder);
    return QFileInfo(folder).isDir() && ::access(encoded(folder).constData(), R_OK | W_OK | X_OK) == 0;
}

// The embedded engine's lock files (which tell one process that another has the database open)
// and its temporary files belong to the program folder whose database they guard: under its
// Data/, so every process and every user that opens that database meets the same locks, and two
// program folders never share them. A folder whose Data/ cannot be written falls back to the
// user's runtime folder, named after the program folder. An explicit FIREBIRD_LOCK or
// FIREBIRD_TMP always wins.
QString engineFolder(const QString& name)
{
    const QString own = DataFolder() + QStringLiteral(".engine/") + name;
    if (usableFolder(own)) return own;
    QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty() || !QFileInfo(runtime).isDir())
        runtime = QDir::tempPath() + QStringLiteral("/orvikclient-") + QString::number(::getuid());
    const QByteArray key = QCryptographicHash::hash(encoded(QFileInfo(ProgramFolder()).absoluteFilePath()),
                                                    QCryptographicHash::Sha1)
                               .toHex()
                               .left(16);
    const QString fallback =
        runtime + QStringLiteral("/orvikclient/") + QString::fromLatin1(key) + QLatin1Char('/') + name;
    usableFolder(fallback);
    return fallback;
}

void prepareEnvironment()
{
    useCarriedEngine();
    if (!qEnvironmentVariableIsSet("FIREBIRD_LOCK"))
        qputenv("FIREBIRD_LOCK", encoded(engineFolder(QStringLiteral("lock"))));
    if (!qEnvironmentVariableIsSet("FIREBIRD_TMP"))
        qputenv("FIREBIRD_TMP", encoded(engineFolder(QStringLiteral("tmp"))));
}

Firebird::IMaster* masterOnce()
{
    static std::once_flag once;
    static Firebird::IMaster* instance = nullptr;
    std::call_once(once, [] {
        prepareEnvironment();
        instance = Firebird::fb_get_master_interface();
    });
    return instance;
}

}  // namespace

Firebird::IMaster* master()
{
    return masterOnce();
}

Firebird::IUtil* util()
{
    return master()->getUtilInterface();
}

Firebird::IProvider* provider()
{
    static Firebird::IProvider* dispatcher = master()->getDispatcher();
    return dispatcher;
}

namespace {

// The codes of one kind in a status vector (isc_arg_gds: the error codes; isc_arg_unix: the
// system's error numbers), skipping the arguments between.
QList<long> errorCodes(const intptr_t* v, intptr_t wanted = isc_arg_gds)
{
    QList<long> codes;
    if (!v) return codes;
    while (v[0] != isc_arg_end) {
        const intptr_t kind = v[0];
        if (kind == wanted) codes.append(static_cast<long>(v[1]));
        // isc_arg_cstring carries a length and a pointer; every other kind one value.
        v += (kind == isc_arg_cstring) ? 3 : 2;
    }
    return codes;
}

}  // namespace

bool FbError::IsConflict() const
{
    for (long code : {isc_lock_conflict, isc_update_conflict, isc_deadlock, isc_lock_timeout})
        if (hasCode(code)) return true;
    return false;
}

QString ConflictText()
{
    return QStringLiteral("Данные изменяются на другом рабочем месте. Повторите действие чуть позже.");
}

namespace {

// The engine's words for a full disk, in the program's one text for it: a page of the database
// that found no room ("I/O error during "write" operation for file "…" … No space left on
// device"), or a sort that found none in the engine's temporary folder.
QString diskFullMessage(const FbError& error)
{
    if (error.engineText().contains(QLatin1String("No free space found in temporary directories")))
        return DiskFullText(QStringLiteral("Временные файлы базы данных"),
                            qEnvironmentVariable("FIREBIRD_TMP"));
    bool full = false;
    for (long systemError : error.systemErrors())
        full = full || IsDiskFullError(static_cast<int>(systemError));
    if (!full) return {};
    static const QRegularExpression file(QStringLiteral("for file \"([^\"]+)\""));
    const QRegularExpressionMatch m = file.match(error.engineText());
    const QString name = m.hasMatch() ? m.captured(1) : QString();
    return DiskFullText(QStringLiteral("Запись в базу данных"),
                        name.isEmpty() ? QString() : QFileInfo(name).absolutePath());
}

}  // namespace

void CheckEngineRoom()
{
    master();  // settles the lock folder
    const QString folder = qEnvironmentVariable("FIREBIRD_LOCK");
    if (folder.isEmpty()) return;
    const qint64 free = FreeBytesAt(folder);
    if (free >= 0 && free < kEngineRoom)
        throw DiskFullError(DiskFullText(QStringLiteral("Открытие базы данных"), folder));
}

void ReserveEngineFiles()
{
    const QString folder = qEnvironmentVariable("FIREBIRD_LOCK");
    if (folder.isEmpty()) return;
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden);
    for (const QFileInfo& info : files) {
        if (info.size() <= 0) continue;
        const int fd = ::open(QFile::encodeName(info.absoluteFilePath()).constData(), O_RDWR | O_CLOEXEC);
        if (fd < 0) continue;  // another user's, or gone meanwhile: not ours to reserve
        const int result = ::posix_fallocate(fd, 0, info.size());
        ::close(fd);
        if (IsDiskFullError(result))
            throw DiskFullError(DiskFullText(QStringLiteral("Открытие базы данных"), folder));
    }
}

namespace {
std::atomic<quint64> ioFailures{0};
}  // namespace

quint64 EngineIoFailures()
{
    return ioFailures.load();
}

void raise(const Firebird::IStatus* status)
{
    char buffer[2048];
    util()->formatStatus(buffer, sizeof buffer, const_cast<Firebird::IStatus*>(status));
    const intptr_t* errors = const_cast<Firebird::IStatus*>(status)->getErrors();
    const long code = (errors && errors[0] == isc_arg_gds) ? static_cast<long>(errors[1]) : 0;
    QByteArray raw(buffer);
    // The engine's own texts are ASCII; names and values quoted in them come in the
    // connection's character set.
    QString text = QString::fromUtf8(raw);
    if (text.contains(QChar::ReplacementCharacter)) text = fromDb(raw.constData(), raw.size());
    text = text.trimmed();
    FbError error(text, code, errorCodes(errors), text, errorCodes(errors, isc_arg_unix));
    if (error.codes().contains(isc_io_error)) ++ioFailures;
    const QString diskFull = diskFullMessage(error);
    if (!diskFull.isEmpty()) throw FbError(diskFull, code, error.codes(), text, error.systemErrors());
    // "deadlock / update conflicts with concurrent update / concurrent transaction number is
    // 1234" means nothing to a clerk: another workstation is writing the same rows.
    if (error.IsConflict()) throw FbError(ConflictText(), code, error.codes(), text);
    throw error;
}

QByteArray toDb(const QString& text)
{
    return ToCp1251(text);
}

QString fromDb(const char* data, qsizetype size)
{
    return FromCp1251(data, size);
}

}  // namespace fb
