#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QStringList>

// Zip archives: the distributor's data, the update descriptor and new program files arrive
// as zip archives; an outgoing order leaves as one. Apart from ZipFilesToArchive these
// functions never raise: they return the result codes below, explained by UnZipErrorText.
namespace ZipResult {
enum : int {
    Ok = 0,
    Warning = 1,          // "Warnings occurred on one or more files"
    Error = 2,            // "Errors occurred on one or more files"
    BadArchive = 3,       // "Sever error in archive"
    Memory = 4,           // 4..8 "Insufficient memory"
    ArchiveNotFound = 9,  // "Archive not found"
    BadParameter = 10,    // "Bad or illegal parameters specified"
    NoFiles = 11,         // "No files found"
    DiskFull = 50,        // "Disk full"
    UnexpectedEof = 51,   // "Unexpected end of file"
    Canceled = 80,        // "Canceled by user"
    Unsupported = 81,     // "No files found: All unsupported"
    BadPassword = 82,     // "No files found: Bad password"
};
}

// Packs `files` (deflate, level 9) into `archive` under their bare file names, in list
// order, replacing any archive at that path. The archive is written to a temporary file
// beside it and renamed into place, so a failure leaves no half-written archive.
// An archive path of blanks only, or an empty list, writes nothing and raises nothing.
// Raises OrvikError naming the archive when a file cannot be read, when two files share a
// bare name (letter case ignored: members are looked up that way), or when the archive
// cannot be written.
void ZipFilesToArchive(const QString& archive, const QStringList& files);

// Extracts every member into `folder` (created when missing), replacing files of the same
// name. 0 = all extracted; otherwise a result code. Members whose names are absolute, contain
// ".." or are links make the archive refused (3) before anything is written; a link already
// standing in the folder is never written through (2). Members are unpacked to temporary
// files first and renamed into place only when all were read intact, so a damaged archive
// changes nothing.
int UnZipToFolder(const QString& archive, const QString& folder);

// The bytes of every member unpacked, as the archive's directory gives them; -1 when it cannot
// be read.
qint64 UnZippedSize(const QString& archive);

// 0 = the archive could be read; `found` tells whether a member's whole stored name equals
// `member` without regard to letter case.
int UnZipFileExists(const QString& archive, const QString& member, bool& found);

// Writes the member's bytes to `stream` at its current position. Returns 1 on success;
// on failure 0 or less, the negated result code (-11: no such member, -9: no archive), and
// nothing is written, except that a stream that refuses the bytes part way gives -50.
int UnZipFileToStream(const QString& archive, const QString& member, QIODevice& stream);

// As UnZipFileToStream, into `out` (replaced only on success).
int UnZipFileToBuffer(const QString& archive, const QString& member, QByteArray& out);

// As UnZipFileToStream; on success `lines` holds the member's text (cp1251) split at CR,
// LF or CR LF, without an empty line after a final line end. On failure `lines` is untouched.
int UnZipFileToStringList(const QString& archive, const QString& member, QStringList& lines);

// 0 = a readable zip archive whose members all pass their checksum; otherwise a result code.
int UnZipValidate(const QString& archive);

// The English text of a result code ("Unknown error" for codes outside the table).
QString UnZipErrorText(int code);
