#include "database/fb/FbApi.h"

#include "common/Cp1251.h"

#include <firebird/Interface.h>

#include <unistd.h>
#include <QDir>
#include <QFileInfo>
#include <mutex>

namespace fb {
namespace {

// The embedded engine keeps its lock files in FIREBIRD_LOCK (default /tmp/firebird).
// When that folder exists but belongs to someone else (a root-owned folder left by an
// earlier run), an ordinary user could not open any database at all; then a per-user
// folder is used. An explicit FIREBIRD_LOCK always wins.
void prepareEnvironment()
{
    if (qEnvironmentVariableIsSet("FIREBIRD_LOCK")) return;
    const QString standard = QStringLiteral("/tmp/firebird");
    const QFileInfo info(standard);
    if (!info.exists() ||
        (info.isDir() && ::access(standard.toLocal8Bit().constData(), R_OK | W_OK | X_OK) == 0))
        return;
    const QString own = QDir::tempPath() + QStringLiteral("/firebird-") + QString::number(::getuid());
    QDir().mkpath(own);
    qputenv("FIREBIRD_LOCK", QFile::encodeName(own));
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
