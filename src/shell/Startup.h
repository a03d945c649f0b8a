#pragma once

#include <QString>
#include <QStringList>

// The checks that run before any window exists.

// The database file can be opened for writing and locked exclusively (no other program
// holds it). The lock is released before returning.
bool ProbeDatabaseWriteAccess(const QString& databaseFile);
QString WriteAccessMessage(const QString& programFolder);

// Write-access probe, then emptying In/ and Out/ and removing "*.back" program files, each
// failure with its message. False when the program must end (the probe failed).
bool RunStartChecks();

// "UPDATE=YES" as the first parameter (exact, case-sensitive) marks a start by the updater.
// `arguments` as QCoreApplication::arguments() gives them, the program first.
bool IsUpdateStart(const QStringList& arguments);
