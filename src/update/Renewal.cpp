#include "update/Renewal.h"

#include "common/OperationUi.h"
#include "common/OrvikError.h"
#include "common/uUtils.h"
#include "database/NamedQueries.h"
#include "database/Query.h"
#include "reception/ReceptionDb.h"
#include "update/uUpdateManager.h"

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QFile>
#include <csignal>
#include <vector>

extern char** environ;

namespace {

void logStep(OperationUi& ui, const QString& line)
{
    ui.AddLogLine(line);
    ui.ProcessMessages();
}

// The updater outlives the program that starts it, so it must hold nothing of its caller's: it
// gets a session of its own (no terminal, no signal meant for the caller's group), /dev/null for
// its standard streams (it writes its own log) and no other descriptor. A caller that reads our
// output to its end (a script's $(...), a scheduler) then sees that end when we exit.
bool startUpdaterDetached(const QString& program, const QStringList& arguments, const QString& folder)
{
    const QByteArray path = QFile::encodeName(program);
    const QByteArray workFolder = QFile::encodeName(folder);
    std::vector<QByteArray> argBytes{path};
    for (const QString& a : arguments) argBytes.push_back(QFile::encodeName(a));
    std::vector<char*> argv;
    for (QByteArray& a : argBytes) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawn_file_actions_addchdir_np(&actions, workFolder.constData());
    posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigdefault(&attributes, &all);
    pid_t pid = 0;
    const int result = posix_spawn(&pid, path.constData(), &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return result == 0;
}

}  // namespace

QStringList RenewArguments(qint64 waitPid, RenewCaller caller)
{
    QStringList arguments{QStringLiteral("In/") + QLatin1String(kUpdateListName),
                          QStringLiteral("--wait-pid"), QString::number(waitPid)};
    if (caller == RenewCaller::Client)
        arguments << QStringLiteral("--restart") << QStringLiteral("orvikclient");
    return arguments;
}

void UpdateExecutable(ReceptionDb& db, OperationUi& ui, const QDateTime& stamp, RenewCaller caller)
{
    ui.AddLogLine(QString());
    logStep(ui, QStringLiteral("Обновление исполняемого файла"));
    logStep(ui, QStringLiteral("Сохранение даты исполняемого файла"));

    Query& update = db.Queries().qrySettingsUpdExeTime;
    update.SetParam(QStringLiteral("ExeDate"), stamp.date());
    update.SetParam(QStringLiteral("ExeTime"), stamp.time());
    update.ExecSQL();
    db.CommitRetaining();

    logStep(ui, QStringLiteral("Обновление исполняемого файла"));
    const QString folder = ProgramFolder();
    if (!startUpdaterDetached(folder + QLatin1String(kUpdaterName),
                              RenewArguments(QCoreApplication::applicationPid(), caller), folder))
        throw OrvikError(QStringLiteral("Невозможно запустить программу обновления"));
}
