#pragma once

#include <QByteArray>
#include <QString>
#include <array>

// The customer's access code: ten groups of three digits joined by "-" (39 characters),
// issued by the distributor; it carries the numeric user id and the eight-character
// password the server knows the customer by.

// The key of the code, byte by byte, and the fixed offset of every group.
inline constexpr std::array<int, 10> AccessCodeKey = {60, 30, 122, 5, 178, 212, 9, 31, 110, 40};
inline constexpr int kAccessCodeOffset = 157;

struct TDecodedAccessCode {
    QString UserID;
    QString Password;
};

// Exactly ten groups of three decimal digits joined by "-": the only form a new code is
// stored in. A group typed short shifts every group after it and would decode to another id.
bool IsWellFormedAccessCode(const QString& code);

// Raises OrvikError "После обновления, необходимо обновить код клиента" for a code of fewer
// than 36 characters. A code that does not decode (a group that is not a number, a group cut
// off by the end of the code, a user id longer than four characters) is not an error: it
// gives the user id "xxx" and the password "xxxxxxxx", which the server then refuses.
TDecodedAccessCode DecodeAccessCode(const QString& code);

// The inverse, for the distributor's side (the simulator, the demo and the tests): the
// code for a user id 0..9999 and an eight-byte cp1251 password.
QString EncodeAccessCode(int userId, const QByteArray& password);
