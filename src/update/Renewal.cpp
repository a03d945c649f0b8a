#include "update/Renewal.h"

#include "common/OperationUi.h"
#include "common/OrvikError.h"
#include "common/uUtils.h"
#include "database/NamedQueries.h"
#include "database/Query.h"
#include "reception/ReceptionDb.h"
#include "update/uUpdateManager.h"

#include <QCoreApplication>
#include <QProcess>

namespace {

void logStep(OperationUi& ui, const QString& line)
{
    ui.AddLogLine(line);
    ui.ProcessMessages();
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
    if (!QProcess::startDetached(folder + QLatin1String(kUpdaterName),
                                 RenewArguments(QCoreApplication::applicationPid(), caller), folder))
        throw OrvikError(QStringLiteral("Невозможно запустить программу обновления"));
}
