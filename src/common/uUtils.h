#pragma once

#include <QString>

// The program works inside its own folder: the folder of the running executable, or the
// folder named by the environment variable ORVIK_HOME (tests, demo, the CLI's --home).
// Every folder returned here is absolute and ends with '/'.
QString ProgramFolder();
QString DataFolder();        // ProgramFolder() + "Data/"
QString InFolder();          // ProgramFolder() + "In/"   (downloads)
QString OutFolder();         // ProgramFolder() + "Out/"  (files to be sent)
QString DatabaseFileName();  // ProgramFolder() + "Data/DB.gdb"

// Deletes the plain files of `folder` whose names match `mask` ("*.*" or "*" = every name;
// wildcards * and ?, letter case ignored). Plain means a regular file whose name does not
// start with a dot: subfolders, dot-files, links and special files stay. A read-only file is
// made writable first. A file that cannot be deleted is skipped silently (its permissions
// are put back); nothing is raised for it.
void ClearFolder(const QString& folder, const QString& mask);

// Deletes `fileName` if it exists. When that fails and `fail` is set, raises OrvikError
// "Невозможно удалить файл:\r\n<fileName>".
void DeleteFileOrFail(const QString& fileName, bool fail);
