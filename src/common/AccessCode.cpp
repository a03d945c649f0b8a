/*
 * Decodes and encodes the customer's access code, ten three-character groups with a separator
 * after each. DecodeAccessCode reads every group through groupValue and takes off the offset and
 * that group's key. The first two groups give a four-digit user id, and the other eight give one
 * password byte each. EncodeAccessCode adds offset and key back and pads each group to three
 * digits. IsWellFormedAccessCode checks the strict stored form, while decoding accepts looser text
 * and gives the undecodable pair instead.
 */
#include "common/AccessCode.h"

#include "common/Cp1251.h"
#include "common/OrvikError.h"

#include <QStringList>
#include <optional>

namespace {

constexpr int kGroups = 10;

// One group: exactly three characters that read as a decimal integer (an optional sign
// and digits; the edit mask's "_" or a group cut short by the end of the code do not).
std::optional<int> groupValue(const QString& code, int group)
{
    // Group g starts at g*4 because a separator follows each group; group 9 starts at 36, so a
    // 38-character code leaves it short.
    const qsizetype start = qsizetype(group) * 4;
    if (start + 3 > code.size()) return std::nullopt;
    const QString text = code.mid(start, 3);
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    if (!ok) return std::nullopt;
    // toInt alone does not settle it: every character must also be a digit or a sign.
    for (const QChar c : text)
        if (!(c.isDigit() || c == QLatin1Char('-') || c == QLatin1Char('+'))) return std::nullopt;
    return value;
}

TDecodedAccessCode undecodable()
{
    return {QStringLiteral("xxx"), QStringLiteral("xxxxxxxx")};
}

}  // namespace

bool IsWellFormedAccessCode(const QString& code)
{
    // Ten groups of three plus nine separators give 39; positions 3, 7, …, 35 must be '-'.
    if (code.size() != kGroups * 4 - 1) return false;
    for (int i = 0; i < code.size(); ++i) {
        const QChar c = code.at(i);
        const bool separator = i % 4 == 3;
        if (separator ? c != QLatin1Char('-') : !(c >= QLatin1Char('0') && c <= QLatin1Char('9')))
            return false;
    }
    return true;
}

TDecodedAccessCode DecodeAccessCode(const QString& code)
{
    // A code of 36 to 38 characters passes here but its last group is cut off, so it decodes to
    // the undecodable pair.
    if (code.size() < 36)
        throw OrvikError(QStringLiteral("После обновления, необходимо обновить код клиента"));
    int values[kGroups];
    for (int i = 0; i < kGroups; ++i) {
        const std::optional<int> v = groupValue(code, i);
        if (!v) return undecodable();
        values[i] = *v;
    }
    // User 1234 was encoded as 12 and 34 in the first two groups; 12*100 + 34 gives "1234", and
    // user 7 is padded to "0007".
    const int a = (values[0] - kAccessCodeOffset - AccessCodeKey[0]) * 100;
    const int n = a + values[1] - kAccessCodeOffset - AccessCodeKey[1];
    QString userId = QString::number(n);
    if (userId.size() > 4) return undecodable();
    while (userId.size() < 4) userId.prepend(QLatin1Char('0'));
    QByteArray password;
    for (int i = 1; i <= 8; ++i) {
        // The second modulo keeps the byte in 0..255 when the subtraction is negative: -1 % 256 is
        // -1, plus 256 is 255.
        const int byte =
            ((values[i + 1] - kAccessCodeOffset - AccessCodeKey[size_t(i + 1)]) % 256 + 256) % 256;
        password.append(char(byte));
    }
    return {userId, FromCp1251(password)};
}

QString EncodeAccessCode(int userId, const QByteArray& password)
{
    // The id must split into two parts of 0..99, and exactly eight bytes fill groups 2 to 9.
    if (userId < 0 || userId > 9999 || password.size() != 8)
        throw OrvikError(QStringLiteral("Недопустимые данные для кода доступа"));
    int values[kGroups];
    values[0] = userId / 100 + kAccessCodeOffset + AccessCodeKey[0];
    values[1] = userId % 100 + kAccessCodeOffset + AccessCodeKey[1];
    for (int i = 1; i <= 8; ++i)
        values[i + 1] = quint8(password[i - 1]) + kAccessCodeOffset + AccessCodeKey[size_t(i + 1)];
    QStringList groups;
    for (int v : values) groups << QStringLiteral("%1").arg(v, 3, 10, QLatin1Char('0'));
    return groups.join(QLatin1Char('-'));
}
