// price.dat records of every layout against bytes written out field by field.

#include "PriceWriter.h"

#include <gtest/gtest.h>

using namespace distributor;

namespace {

QByteArray hex(const char* text)
{
    // Characters that are not hex digits are skipped, so tables can be spaced and split freely.
    return QByteArray::fromHex(QByteArray(text));  // blanks and line breaks are skipped
}

PriceRecord sampleRecord()
{
    // Field values are non-zero and mostly distinct, so a field written at the wrong offset shows
    // up.
    PriceRecord r;
    r.DrugID = 0x01020304;
    r.OutFormID = 7;
    // A negative id checks two's complement little-endian output.
    r.MakerID = -2;
    r.DrugOCostR = 100.5;
    r.RemStock = 300;
    r.RemExtra = 5;
    r.OutDateMin = 45000.0;
    r.OutDateMax = 45365.5;
    r.Pack = QByteArray("10 \xF8\xF2");  // "10 шт" in cp1251
    r.NDS = 10;
    r.IsLimitLife = 1;
    r.GoodsID = 123456;
    r.IsLifeDrug = 1;
    r.NoCostInfo = 0;
    r.MarkupPercent = toCurrency(12.5);
    r.MakerCost = toCurrency(80.1234);
    r.ReestrCost = toCurrency(95.5);
    r.ReestrCostR = toCurrency(96.25);
    r.CostCapR = toCurrency(110.0);
    r.CurrencyID = 2;
    return r;
}

// Offsets 0..47, the same in every layout.
const char* const kHead =
    "04 03 02 01  07 00 00 00  FE FF FF FF  00 00 00 00"  // DrugID, OutFormID, MakerID, padding
    "00 00 00 00 00 20 59 40"                             // 16 DrugOCostR 100.5
    "2C 01 00 00  05 00 00 00"                            // 24 RemStock 300, RemExtra 5
    "00 00 00 00 00 F9 E5 40"                             // 32 OutDateMin 45000
    "00 00 00 00 B0 26 E6 40";                            // 40 OutDateMax 45365.5

struct LayoutCase {
    const char* name;
    int version;
    const char* tail;  // offsets 48..end
};

// Each tail follows the 48-byte head. The totals of 96, 96, 104 and 112 bytes must equal
// priceRecordSize.
const LayoutCase kLayouts[] = {
    {"layout20", 20,
     "05 31 30 20 F8 F2"
     "000000000000000000000000000000000000000000000000000000000000"  // 48 Pack in 36 bytes
     "0A 00 00 00"                                                   // 84 NDS
     "01 00  00 00"                                                  // 88 IsLimitLife int16, pad
     "40 E2 01 00"},                                                 // 92 GoodsID
    {"layout21", 21,
     "05 31 30 20 F8 F2"
     "0000000000000000000000000000"  // 48 Pack in 20 bytes
     "0A 00 00 00"                   // 68 NDS
     "01  00 00 00"                  // 72 IsLimitLife uint8, pad
     "40 E2 01 00"                   // 76 GoodsID
     "01  00  00 00 00 00 00 00"     // 80 IsLifeDrug, NoCostInfo, pad
     "48 E8 01 00 00 00 00 00"},     // 88 MarkupPercent 12.5
    {"layout22", 22,
     "05 31 30 20 F8 F2 00 00 00 00 00"  // 48 Pack in 11 bytes
     "0A  01  00 00 00"                  // 59 NDS, 60 IsLimitLife, pad
     "40 E2 01 00"                       // 64 GoodsID
     "01  00  00 00"                     // 68 IsLifeDrug, NoCostInfo, pad
     "D2 39 0C 00 00 00 00 00"           // 72 MakerCost 80.1234
     "78 92 0E 00 00 00 00 00"           // 80 ReestrCost 95.5
     "02 00 00 00 00 00 00 00"           // 88 CurrencyID, pad
     "E0 C8 10 00 00 00 00 00"},         // 96 CostCapR 110
    {"layout23", 23,
     "05 31 30 20 F8 F2 00 00 00 00 00"  // 48 Pack
     "0A  01  00 00 00"                  // 59 NDS, 60 IsLimitLife, pad
     "40 E2 01 00"                       // 64 GoodsID
     "01  00  00 00"                     // 68 IsLifeDrug, NoCostInfo, pad
     "D2 39 0C 00 00 00 00 00"           // 72 MakerCost
     "E0 C8 10 00 00 00 00 00"           // 80 CostCapR
     "C4 AF 0E 00 00 00 00 00"           // 88 ReestrCostR 96.25
     "78 92 0E 00 00 00 00 00"           // 96 ReestrCost
     "02 00 00 00 00 00 00 00"},         // 104 CurrencyID, pad
};

class PriceRecordLayout : public ::testing::TestWithParam<LayoutCase> {};

}  // namespace

TEST_P(PriceRecordLayout, MatchesBytesOfTheLayout)
{
    const LayoutCase& c = GetParam();
    const QByteArray expected = hex(kHead) + hex(c.tail);
    // The size is checked first, so a table of the wrong length fails before the byte comparison.
    ASSERT_EQ(expected.size(), priceRecordSize(c.version));
    // Comparing toHex(' ') text makes a failure print readable, spaced bytes.
    EXPECT_EQ(priceRecordBytes(sampleRecord(), c.version).toHex(' '), expected.toHex(' '));
}

// The lambda names each instance after its case, such as ".../layout22".
INSTANTIATE_TEST_SUITE_P(Layouts, PriceRecordLayout, ::testing::ValuesIn(kLayouts),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PriceWriter, RecordSizesFollowTheVersion)
{
    EXPECT_EQ(priceRecordSize(20), 96);
    EXPECT_EQ(priceRecordSize(21), 96);
    EXPECT_EQ(priceRecordSize(22), 104);
    EXPECT_EQ(priceRecordSize(23), 112);
    EXPECT_EQ(priceRecordSize(19), 112);  // any other version reads as the newest layout
}

TEST(PriceWriter, PackIsCutToItsField)
{
    PriceRecord r;
    r.Pack = QByteArray("1234567890ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
    // Pack is a length byte followed by text. The field's size minus one caps the text: 11 gives
    // 10, 20 gives 19 (0x13) and 36 gives 35 (0x23).
    EXPECT_EQ(priceRecordBytes(r, 22).mid(48, 11), QByteArray("\x0A"
                                                              "1234567890"));
    EXPECT_EQ(priceRecordBytes(r, 21).mid(48, 20), QByteArray("\x13"
                                                              "1234567890ABCDEFGHI"));
    EXPECT_EQ(priceRecordBytes(r, 20).mid(48, 36), QByteArray("\x23") + r.Pack.left(35));
    EXPECT_EQ(priceRecordBytes(r, 20).mid(84, 4), hex("00 00 00 00"));  // nothing spills into NDS
}

TEST(PriceWriter, NegativeShortLifeFlagInLayout20)
{
    PriceRecord r;
    r.IsLimitLife = -1;
    // In layout 20 the flag is an int16, so -1 becomes FF FF, followed by two zero padding bytes.
    EXPECT_EQ(priceRecordBytes(r, 20).mid(88, 4), hex("FF FF 00 00"));
}

TEST(PriceWriter, RecordsAppendBackToBack)
{
    QByteArray out;
    appendPriceRecord(out, sampleRecord(), 22);
    appendPriceRecord(out, PriceRecord{}, 22);
    // Records are appended with nothing between them: 2 × 104 = 208. A default PriceRecord writes
    // all zeros.
    ASSERT_EQ(out.size(), 208);
    EXPECT_EQ(out.mid(104), QByteArray(104, '\0'));
}

TEST(PriceWriter, InfoDatHoldsMajorAndMinor)
{
    // Version 23 maps to major 2 and minor 3, each a little-endian int32.
    EXPECT_EQ(infoDatForVersion(23), hex("02 00 00 00 03 00 00 00"));
    EXPECT_EQ(infoDatBytes(1, 9), hex("01 00 00 00 09 00 00 00"));
}

TEST(PriceWriter, CurrencyAndDates)
{
    // Currency is scaled by 10000: 12.3451 becomes 123451, and -0.5 becomes -5000.
    EXPECT_EQ(toCurrency(12.3451), 123451);
    EXPECT_EQ(toCurrency(-0.5), -5000);
    // delphiDate returns a whole day count as a double, with 1.0 as the first day of its scale.
    EXPECT_EQ(delphiDate(1899, 12, 31), 1.0);
    EXPECT_EQ(delphiDate(2026, 12, 1), 46357.0);
}
