#pragma once

#include <QByteArray>
#include <QString>

// Single-byte Windows-1251 text: the database, the downloaded files and the package files
// speak it. Convert at the boundary, once.
//
// Decoding is total: every byte has a character (the one unassigned byte 0x98 becomes
// U+0098, so decoding and encoding back keep the bytes). Encoding replaces a character that
// the code page cannot hold with '?' (0x3F), one '?' per character (a surrogate pair is one
// character).
QByteArray ToCp1251(const QString& text);
QString FromCp1251(const QByteArray& bytes);
QString FromCp1251(const char* data, qsizetype size);
