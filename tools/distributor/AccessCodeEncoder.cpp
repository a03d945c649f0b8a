#include "AccessCodeEncoder.h"

#include <QRegularExpression>
#include <QStringConverter>
#include <QStringList>
#include <array>

namespace distributor {

namespace {
// Group i of a code is the value plus kOffset plus kKey[i]: the user id in hundreds and
// units, then the eight password bytes.
constexpr std::array<int, 10> kKey = {60, 30, 122, 5, 178, 212, 9, 31, 110, 40};
constexpr int kOffset = 157;

// The password's single cp1251 byte for a character we allow in a password, or -1.
int passwordByte(QChar c)
{
    if (c.unicode() >= 0x21 && c.unicode() <= 0x7E) return c.unicode();
    const bool cyrillic = (c.unicode() >= 0x0410 && c.unicode() <= 0x044F) || c.unicode() == 0x0401 ||
                          c.unicode() == 0x0451;  // А..я, Ё, ё
    if (!cyrillic) return -1;
    QStringEncoder encoder("windows-1251");
    const QByteArray bytes = encoder.encode(QString(c));
    return bytes.size() == 1 && !encoder.hasError() ? quint8(bytes[0]) : -1;
}
}  // namespace

std::optional<QString> encodeAccessCode(const QString& httpId, const QString& password)
{
    if (httpId.size() != 4 || password.size() != 8) return std::nullopt;
    for (QChar c : httpId)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;

    const int id = httpId.toInt();
    std::array<int, 10> groups{};
    groups[0] = id / 100 + kOffset + kKey[0];
    groups[1] = id % 100 + kOffset + kKey[1];
    // Every group stays within 0..999 (at most 255 + 157 + 212) and decodes without wrapping.
    for (int i = 0; i < 8; ++i) {
        const int byte = passwordByte(password[i]);
        if (byte < 0) return std::nullopt;
        groups[i + 2] = byte + kOffset + kKey[i + 2];
    }

    QStringList parts;
    for (int g : groups) parts << QStringLiteral("%1").arg(g, 3, 10, QLatin1Char('0'));
    return parts.join(QLatin1Char('-'));
}

std::optional<AccessCodePair> decodeAccessCode(const QString& code)
{
    static const QRegularExpression form(QStringLiteral("^\\d{3}(-\\d{3}){9}$"));
    if (!form.match(code).hasMatch()) return std::nullopt;
    const QStringList parts = code.split(QLatin1Char('-'));
    std::array<int, 10> values{};
    for (int i = 0; i < 10; ++i) values[size_t(i)] = parts[i].toInt() - kOffset - kKey[size_t(i)];
    const int id = values[0] * 100 + values[1];
    if (id < 0 || id > 9999) return std::nullopt;
    QByteArray bytes;
    for (int i = 2; i < 10; ++i) bytes.append(char(((values[size_t(i)] % 256) + 256) % 256));
    QStringDecoder decoder("windows-1251");
    return AccessCodePair{QStringLiteral("%1").arg(id, 4, 10, QLatin1Char('0')), decoder.decode(bytes)};
}

}  // namespace distributor
