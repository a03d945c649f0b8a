/*
 * Serializes PriceRecord values into fixed-size little-endian records for format versions 20 to
 * 23, and builds the eight-byte info.dat. appendPriceRecord sizes a zeroed RecordBuffer by
 * version, writes the head shared at offsets 0..47, then that version's tail; every version other
 * than 20, 21 and 22 gets the 23 layout. Helpers convert between double amounts and scaled integer
 * currency and count days from 1899-12-30.
 */
#include "PriceWriter.h"

#include <QDate>
#include <cmath>
#include <cstring>

namespace distributor {

namespace {

// Writes little-endian values into a zeroed record buffer.
class RecordBuffer {
public:
    // Zero-filled, so gaps between fields and unused string bytes stay zero.
    explicit RecordBuffer(int size) : bytes_(size, '\0') {}

    void i32(int offset, std::int32_t v)
    {
        // Goes through uint32_t so a negative value keeps its two's-complement bytes: -1 becomes
        // FF FF FF FF.
        le(offset, static_cast<std::uint64_t>(static_cast<std::uint32_t>(v)), 4);
    }
    void i16(int offset, std::int16_t v)
    {
        le(offset, static_cast<std::uint64_t>(static_cast<std::uint16_t>(v)), 2);
    }
    void u8(int offset, std::uint8_t v) { bytes_[offset] = static_cast<char>(v); }
    void i64(int offset, std::int64_t v) { le(offset, static_cast<std::uint64_t>(v), 8); }
    void f64(int offset, double v)
    {
        std::uint64_t bits;
        // Copies the double's raw IEEE 754 bits.
        std::memcpy(&bits, &v, sizeof bits);
        le(offset, bits, 8);
    }
    // A short string: one length byte, then up to `capacity` characters.
    void shortString(int offset, const QByteArray& text, int capacity)
    {
        // Example: a 12-byte text with capacity 10 writes length byte 10 and the first 10 bytes.
        const int n = static_cast<int>(std::min<qsizetype>(text.size(), capacity));
        bytes_[offset] = static_cast<char>(n);
        std::memcpy(bytes_.data() + offset + 1, text.constData(), static_cast<size_t>(n));
    }
    const QByteArray& bytes() const { return bytes_; }

private:
    void le(int offset, std::uint64_t v, int width)
    {
        // Least significant byte first.
        for (int i = 0; i < width; ++i) bytes_[offset + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    }
    QByteArray bytes_;
};

// Offsets 0..47 are common to every layout.
void writeCommonHead(RecordBuffer& b, const PriceRecord& r)
{
    // Offsets 12..15 are left zero.
    b.i32(0, r.DrugID);
    b.i32(4, r.OutFormID);
    b.i32(8, r.MakerID);
    b.f64(16, r.DrugOCostR);
    b.i32(24, r.RemStock);
    b.i32(28, r.RemExtra);
    b.f64(32, r.OutDateMin);
    b.f64(40, r.OutDateMax);
}

void writeLayout20(RecordBuffer& b, const PriceRecord& r)
{
    // Length byte plus 35 characters fill offsets 48..83.
    b.shortString(48, r.Pack, 35);
    b.i32(84, r.NDS);
    b.i16(88, static_cast<std::int16_t>(r.IsLimitLife));
    b.i32(92, r.GoodsID);
}

void writeLayout21(RecordBuffer& b, const PriceRecord& r)
{
    b.shortString(48, r.Pack, 19);
    b.i32(68, r.NDS);
    b.u8(72, static_cast<std::uint8_t>(r.IsLimitLife));
    b.i32(76, r.GoodsID);
    b.u8(80, r.IsLifeDrug);
    b.u8(81, r.NoCostInfo);
    b.i64(88, r.MarkupPercent);
}

// Layouts 22 and 23 share offsets up to 79 and differ in the order of the registry fields.
void writeLayout22or23(RecordBuffer& b, const PriceRecord& r, bool layout23)
{
    b.shortString(48, r.Pack, 10);
    // Here NDS and IsLimitLife keep only their low byte.
    b.u8(59, static_cast<std::uint8_t>(r.NDS));
    b.u8(60, static_cast<std::uint8_t>(r.IsLimitLife));
    b.i32(64, r.GoodsID);
    b.u8(68, r.IsLifeDrug);
    b.u8(69, r.NoCostInfo);
    b.i64(72, r.MakerCost);
    // Example: in layout 23 CostCapR sits at 80 and CurrencyID at 104; in layout 22 ReestrCost
    // takes 80 and CostCapR moves to 96.
    if (layout23) {
        b.i64(80, r.CostCapR);
        b.i64(88, r.ReestrCostR);
        b.i64(96, r.ReestrCost);
        b.u8(104, r.CurrencyID);
    } else {
        b.i64(80, r.ReestrCost);
        b.u8(88, r.CurrencyID);
        b.i64(96, r.CostCapR);
    }
}

}  // namespace

Currency toCurrency(double amount)
{
    // Example: 12.34567 times 10000 is 123456.7, which rounds to 123457; halves round away from
    // zero.
    return static_cast<Currency>(std::llround(amount * 10000.0));
}

double fromCurrency(Currency value)
{
    return static_cast<double>(value) / 10000.0;
}

int priceRecordSize(int version)
{
    if (version == 20 || version == 21) return 96;
    if (version == 22) return 104;
    return 112;
}

int packCapacity(int version)
{
    if (version == 20) return 35;
    if (version == 21) return 19;
    return 10;
}

void appendPriceRecord(QByteArray& out, const PriceRecord& record, int version)
{
    RecordBuffer b(priceRecordSize(version));
    writeCommonHead(b, record);
    if (version == 20)
        writeLayout20(b, record);
    else if (version == 21)
        writeLayout21(b, record);
    else
        writeLayout22or23(b, record, version != 22);
    out.append(b.bytes());
}

QByteArray priceRecordBytes(const PriceRecord& record, int version)
{
    QByteArray out;
    appendPriceRecord(out, record, version);
    return out;
}

QByteArray infoDatBytes(int major, int minor)
{
    RecordBuffer b(8);
    b.i32(0, major);
    b.i32(4, minor);
    return b.bytes();
}

QByteArray infoDatForVersion(int version)
{
    // Example: 23 gives major 2 and minor 3.
    return infoDatBytes(version / 10, version % 10);
}

double delphiDate(int year, int month, int day)
{
    // Example: 1900-01-01 gives 2.0.
    return static_cast<double>(QDate(1899, 12, 30).daysTo(QDate(year, month, day)));
}

}  // namespace distributor
