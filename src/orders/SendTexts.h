#pragma once

#include <QString>

// Texts of the send operation.

// The error raised for a non-zero result of HTTPPostFile.
QString UploadErrorText(int code);

inline constexpr const char* kOrderUploadPath = "ORVIK/DATA/COMMON/up.php";
inline constexpr const char* kOrderPackageName = "ord.zip";
