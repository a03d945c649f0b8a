#include "AccessCodeEncoder.h"

#include <QStringList>
#include <array>

namespace distributor {

namespace {
// The client's decoding key and offset; a group g decodes as g - kOffset - key.
constexpr std::array<int, 10> kKey = {60, 30, 122, 5, 178, 212, 9, 31, 110, 40};
constexpr int kOffset = 157;
}  // namespace

std::optional<QString> encodeAccessCode(const QString& httpId, const QString& password)
{
    if (httpId.size() != 4 || password.size() != 8) return std::nullopt;
    for (QChar c : httpId)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
    for (QChar c : password)
        if (c.unicode() < 0x21 || c.unicode() > 0x7E) return std::nullopt;

    const int id = httpId.toInt();
    std::array<int, 10> groups{};
    groups[0] = id / 100 + kOffset + kKey[0];
    groups[1] = id % 100 + kOffset + kKey[1];
    // Every group stays within 0..999 and decodes without wrapping modulo 256.
    for (int i = 0; i < 8; ++i) groups[i + 2] = password[i].unicode() + kOffset + kKey[i + 2];

    QStringList parts;
    for (int g : groups) parts << QStringLiteral("%1").arg(g, 3, 10, QLatin1Char('0'));
    return parts.join(QLatin1Char('-'));
}

}  // namespace distributor
