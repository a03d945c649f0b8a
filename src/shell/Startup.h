#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>

class QApplication;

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

// The application's name and Qt's own texts in the user's language. No display name is set:
// Qt would append it to every window and box title, and the captions are the program's own.
void ConfigureApplication(QApplication& app);

// Loads Qt's translations for `locale` (buttons, file dialogs, context menus) into the
// application; false when none are installed for that language.
bool LoadQtTranslations(const QLocale& locale);
