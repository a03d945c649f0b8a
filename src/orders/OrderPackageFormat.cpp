/*
 * Serialises the three order-package records into fixed-size, zero-filled byte buffers. Each field
 * is written little-endian at its own byte offset, and any bytes between fields stay zero. It also
 * splits the program version into info.dat numbers and derives the archive name chosen for saving.
 */
#include "orders/OrderPackageFormat.h"

#include "common/Cp1251.h"

#include <QStringList>
#include <QtEndian>
#include <cstring>

namespace {

void putInt32(QByteArray& buf, int offset, qint32 value)
{
    // The caller must keep offset + 4 inside buf; all callers use fixed offsets inside the record
    // sizes.
    qToLittleEndian<qint32>(value, buf.data() + offset);
}

void putInt16(QByteArray& buf, int offset, qint16 value)
{
    qToLittleEndian<qint16>(value, buf.data() + offset);
}

void putDouble(QByteArray& buf, int offset, double value)
{
    quint64 bits = 0;
    static_assert(sizeof bits == sizeof value);
    // memcpy copies the IEEE bit pattern without breaking aliasing rules; swapping it as a 64-bit
    // integer makes the double little-endian on any host.
    std::memcpy(&bits, &value, sizeof bits);
    qToLittleEndian<quint64>(bits, buf.data() + offset);
}

}  // namespace

QByteArray OrderHeaderBytes(const TOrderFileHeader& header)
{
    // Zero-filled, so the bytes not written below, such as 0–3 and 57–63, go out as zeros.
    QByteArray buf(kOrderHeaderSize, '\0');
    putInt32(buf, 4, header.OrderID);
    putDouble(buf, 8, header.Summar);
    putDouble(buf, 16, header.PackDate);
    // A Pascal short string of 30 characters: length byte, then the cp1251 bytes.
    const QByteArray text =
        ToCp1251(header.Description.left(kDescriptionMaxChars)).left(kDescriptionMaxChars);
    // The cut above limits the text to 30 bytes, so the length byte is at most 30 and the text
    // ends by byte 54, before IsFullPrice at 56.
    buf[24] = static_cast<char>(text.size());
    std::memcpy(buf.data() + 25, text.constData(), static_cast<size_t>(text.size()));
    putInt32(buf, 56, header.IsFullPrice);
    return buf;
}

QByteArray OrderItemBytes(const TOrderFileItem& item)
{
    QByteArray buf(kOrderItemSize, '\0');
    putInt32(buf, 8, item.DrugID);
    putInt32(buf, 12, item.OutFormID);
    putInt32(buf, 16, item.MakerID);
    putDouble(buf, 24, item.OutDateMin);
    // A 16-bit field; bytes 34–35 stay zero before DrugCount at 36.
    putInt16(buf, 32, item.IsLimitLife);
    putInt32(buf, 36, item.DrugCount);
    putDouble(buf, 40, item.DrugOCostR);
    return buf;
}

QByteArray PackageInfoBytes(const TPackageInfo& info)
{
    QByteArray buf(kPackageInfoSize, '\0');
    putInt32(buf, 0, info.VersionMajor);
    putInt32(buf, 4, info.VersionMinor);
    putInt32(buf, 8, info.VersionBuild);
    // The double fills bytes 12–19, exactly the 20-byte record, with no padding.
    putDouble(buf, 12, info.PriceListDate);
    return buf;
}

void ParseProgramVersion(const QString& text, TPackageInfo& info)
{
    const QStringList parts = text.trimmed().split(QLatin1Char('.'));
    auto number = [&parts](int index) {
        if (index >= parts.size()) return 0;
        bool ok = false;
        const int value = parts.at(index).toInt(&ok);
        return ok ? value : 0;
    };
    info.VersionMajor = number(0);
    info.VersionMinor = number(1);
    info.VersionBuild = number(3);
}

QString OrderArchivePathForSave(const QString& chosenName)
{
    // The test is case-sensitive, so "order.ZIP" becomes "order.ZIP.zip".
    if (chosenName.endsWith(QLatin1String(".zip"), Qt::CaseSensitive)) return chosenName;
    return chosenName + QLatin1String(".zip");
}
