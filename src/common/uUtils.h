#pragma once

#include <QString>

// The program works inside its own folder: the folder of the running executable, or the
// folder named by the environment variable ORVIK_HOME (tests, demo, the CLI's --home).
// Every folder returned here is absolute and ends with '/'.
QString ProgramFolder();
// The folder of the running executable itself, whatever ORVIK_HOME says: where the programs
// and their libraries (lib/) are.
QString ExecutableFolder();
QString DataFolder();        // ProgramFolder() + "Data/"
QString InFolder();          // ProgramFolder() + "In/"   (downloads)
QString OutFolder();         // ProgramFolder() + "Out/"  (files to be sent)
QString DatabaseFileName();  // ProgramFolder() + "Data/DB.gdb"

// Creates `folder` (and its parents) when it is missing. Raises OrvikError
// "Невозможно создать папку:\r\n<folder>" when it cannot be made or is not a folder.
void EnsureFolder(const QString& folder);
// Data/, In/ and Out/ of the program folder, each made when missing (a fresh program folder
// has none of them). Raises as EnsureFolder.
void EnsureProgramFolders();

// Deletes the plain files of `folder` whose names match `mask` ("*.*" or "*" = every name;
// wildcards * and ?, letter case ignored). Plain means a regular file whose name does not
// start with a dot: subfolders, dot-files, links and special files stay. A read-only file is
// made writable first. A file that cannot be deleted is skipped silently (its permissions
// are put back); nothing is raised for it.
void ClearFolder(const QString& folder, const QString& mask);

// Deletes `fileName` if it exists. When that fails and `fail` is set, raises OrvikError
// "Невозможно удалить файл:\r\n<fileName>".
void DeleteFileOrFail(const QString& fileName, bool fail);

// A full disk is said one way everywhere: "Недостаточно места на диске", what was being done and
// the folder that had no room, and what to do about it.
QString DiskFullText(const QString& doing, const QString& folder);

// ENOSPC or EDQUOT: a write failed for want of room (the disk, or the user's quota).
bool IsDiskFullError(int systemError);

// Whether the filesystem holding `path` (a file or folder, or the nearest folder above it that
// exists) is out of room: less than kDiskFullMargin bytes left to this user. For writers that do
// not give their system error (Qt's files, the libraries): asked right after the write failed,
// before the partial file is removed, it tells a full disk from any other failure.
inline constexpr qint64 kDiskFullMargin = 256 * 1024;
bool DiskFullAt(const QString& path);
// Bytes left to this user on the filesystem holding `path` (as DiskFullAt finds it); -1 unknown.
qint64 FreeBytesAt(const QString& path);
