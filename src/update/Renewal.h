#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

class ReceptionDb;
struct OperationUi;

// Who started the updater, and so what it restarts when it is done.
enum class RenewCaller {
    Client,      // the window: restarted with "UPDATE=YES"
    CommandLine  // `orvik`: nothing is restarted
};

// The updater's command line: the list, the process to wait for, and the program to restart.
QStringList RenewArguments(qint64 waitPid, RenewCaller caller);

// Hands the fetched program files to the updater: logs its steps, stores the publication stamp
// (date and time of `stamp`) through qrySettingsUpdExeTime with a commit that keeps the
// transaction, then starts `renew` from the program folder, detached, in the program folder.
// Raises "Невозможно запустить программу обновления" when it cannot start; the stamp is stored
// by then.
void UpdateExecutable(ReceptionDb& db, OperationUi& ui, const QDateTime& stamp, RenewCaller caller);
