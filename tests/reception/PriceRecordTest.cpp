/*
 * Tests the decoding of single price.dat records and the rules that turn them into staged rows. It
 * also tests how the version from info.dat selects one of four layouts and its record size.
 * Records come either from fixed hex tables or from Rec, which writes little-endian fields at the
 * layouts' offsets. stage() runs each record through DecodePriceRecord and then WritePriceRow with
 * a record number, so every rule and error message is checked on that two-step path. The client
 * configuration (discount scaled by 10000, margin switch) decides the cap rule, the margin and
 * whether C and D keep their remainders.
 */
#include "common/OrvikError.h"
#include "reception/TPriceList.h"

#include <gtest/gtest.h>
#include <QtEndian>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

QByteArray hex(const char* text)
{
    // QByteArray::fromHex skips characters that are not hex digits, so the spaces in the tables
    // are harmless.
    return QByteArray::fromHex(QByteArray(text));
}

// Layout A, 96 bytes, every field spelled out.
const char* kLayoutARecord =
    "02 01 00 00"                             //  0 DrugID 258
    "07 00 00 00"                             //  4 OutFormID 7
    "ff ff ff ff"                             //  8 MakerID -1
    "aa aa aa aa"                             // 12 padding
    "cd cc cc cc cc dc 5e 40"                 // 16 DrugOCostR 123.45
    "64 00 00 00"                             // 24 RemStock 100
    "05 00 00 00"                             // 28 RemExtra 5
    "00 00 00 00 00 76 e6 40"                 // 32 OutDateMin 46000.0 = 2025-12-09
    "00 00 00 00 00 00 00 00"                 // 40 OutDateMax 0 (none)
    "0c 31 30 20 f8 f2 2e 20 e1 eb e8 f1 f2"  // 48 Pack: length 12, "10 шт. блист"
    "ee ee ee ee ee ee ee ee ee ee ee ee ee ee ee ee ee ee ee ee ee ee ee"  // rest of the 36-byte field
    "0a 00 00 00"                                                           // 84 NDS 10
    "05 00"                                                                 // 88 IsLimitLife 5
    "bb bb"                                                                 // 90 padding
    "40 e2 01 00";                                                          // 92 GoodsID 123456

// Layout D, 112 bytes.
const char* kLayoutDRecord =
    "01 00 00 00 02 00 00 00 03 00 00 00 00 00 00 00"  //  0 DrugID 1, OutFormID 2, MakerID 3, padding
    "00 00 00 00 00 40 6f 40"                          // 16 DrugOCostR 250.0
    "07 00 00 00 03 00 00 00"                          // 24 RemStock 7, RemExtra 3
    "00 00 00 00 18 f9 e5 40"                          // 32 OutDateMin 45000.75 = 2023-03-15 18:00
    "00 00 00 00 00 00 f8 7f"                          // 40 OutDateMax NaN
    "03 4e 31 30 00 00 00 00 00 00 00"                 // 48 Pack "N10"
    "0a"                                               // 59 NDS 10
    "01"                                               // 60 IsLimitLife 1
    "00 00 00"                                         // 61 padding
    "e7 03 00 00"                                      // 64 GoodsID 999
    "01 00 00 00"                                      // 68 IsLifeDrug 1, NoCostInfo 0, padding
    "44 d6 12 00 00 00 00 00"                          // 72 MakerCost 123.45
    "c0 c6 2d 00 00 00 00 00"                          // 80 CostCapR 300
    "e8 f6 16 00 00 00 00 00"                          // 88 ReestrCostR 150.5
    "14 cd 00 00 00 00 00 00"                          // 96 ReestrCost 5.25
    "02 00 00 00 00 00 00 00";                         // 104 CurrencyID 2, padding

// Field writers for building records at the offsets of the layouts.
struct Rec {
    // The buffer starts zero-filled at the record size. Fields that a builder leaves unset
    // therefore decode as zero.
    QByteArray b;
    explicit Rec(int size) : b(size, '\0') {}
    // Each writer stores the value in little-endian order at a byte offset and returns the Rec, so
    // calls can be chained.
    Rec& i32(int at, qint32 v) { return put(at, qToLittleEndian(v)); }
    Rec& i16(int at, qint16 v) { return put(at, qToLittleEndian(v)); }
    Rec& i64(int at, qint64 v) { return put(at, qToLittleEndian(v)); }
    Rec& u8(int at, quint8 v) { return put(at, v); }
    Rec& f64(int at, double v)
    {
        // The double's bits are copied into an integer so that qToLittleEndian can reorder them
        // like any 64-bit value.
        quint64 bits;
        std::memcpy(&bits, &v, 8);
        return put(at, qToLittleEndian(bits));
    }
    // Writes a length byte followed by the bytes. Passing length makes the stated length differ
    // from the bytes written.
    Rec& str(int at, const QByteArray& s, int length = -1)
    {
        b[at] = char(length < 0 ? s.size() : length);
        std::memcpy(b.data() + at + 1, s.constData(), size_t(s.size()));
        return *this;
    }
    template <class T>
    Rec& put(int at, T v)
    {
        std::memcpy(b.data() + at, &v, sizeof v);
        return *this;
    }
};

// A layout C record: price P, CostCapR, maker cost, registry price, VAT.
Rec layoutC(double price, double costCap, double makerCost = 0, double reestr = 0, quint8 nds = 10)
{
    Rec r(104);
    r.i32(0, 11).i32(4, 22).i32(8, 33).f64(16, price).i32(24, 40).i32(28, 4).str(48, "pk");
    r.u8(59, nds).i64(72, std::llround(makerCost * 10000)).i64(80, std::llround(reestr * 10000)).u8(88, 3);
    r.i64(96, std::llround(costCap * 10000));
    return r;
}

// Layout B is 96 bytes. It has VAT at 68, IsLimitLife at 72, GoodsID at 76, IsLifeDrug at 80,
// NoCostInfo at 81 and the markup percent at 88, scaled by 10000.
Rec layoutB(double price, double markup, quint8 noCostInfo = 0)
{
    Rec r(96);
    r.i32(0, 1).i32(4, 2).i32(8, 3).f64(16, price).i32(24, 9).i32(28, 1).str(48, "B-pack");
    r.i32(68, 18).u8(72, 1).i32(76, 77).u8(80, 1).u8(81, noCostInfo).i64(88, std::llround(markup * 10000));
    return r;
}

// The record number is passed to both steps. It appears in every error message, as "запись 17" in
// the bad-record cases.
StagedPriceRow stage(PriceLayout layout, const QByteArray& bytes, const TClientConfig* cfg, qint64 recNo = 1)
{
    TPriceList r;
    DecodePriceRecord(layout, bytes.constData(), recNo, r);
    return WritePriceRow(layout, r, cfg, recNo);
}

// The discount is given in percent and stored scaled by 10000, so 10 becomes 100000.
TClientConfig config(double discount, int calcMargin)
{
    TClientConfig c;
    c.CustomerDiscount = qint64(std::llround(discount * 10000));
    c.CalcMargin = calcMargin;
    return c;
}

TEST(PriceFormat, VersionSelectsLayoutAndRecordSize)
{
    EXPECT_EQ(PriceFormatForVersion(20).recordSize, 96);
    EXPECT_EQ(PriceFormatForVersion(20).layout, PriceLayout::A);
    EXPECT_EQ(PriceFormatForVersion(21).layout, PriceLayout::B);
    EXPECT_EQ(PriceFormatForVersion(21).recordSize, 96);
    EXPECT_EQ(PriceFormatForVersion(22).layout, PriceLayout::C);
    EXPECT_EQ(PriceFormatForVersion(22).recordSize, 104);
    // Every version other than 20, 21 and 22 falls to layout D, including 19, 0 and out-of-range
    // values.
    for (int v : {23, 19, 0, 99, 65535}) {
        EXPECT_EQ(PriceFormatForVersion(v).layout, PriceLayout::D) << v;
        EXPECT_EQ(PriceFormatForVersion(v).recordSize, 112) << v;
    }
}

TEST(PriceFormat, InfoDatVersionUsesLow16BitsIn16BitArithmetic)
{
    // The version is the low 16 bits of the first little-endian int32 times 10, plus the low 16
    // bits of the second, modulo 65536. Here 2 * 10 + 3 gives 23.
    EXPECT_EQ(PriceVersionFromInfo(hex("02 00 00 00 03 00 00 00")), 23);
    EXPECT_EQ(PriceVersionFromInfo(hex("01 00 00 00 09 00 00 00")), 19);
    EXPECT_EQ(PriceVersionFromInfo(hex("02 00 00 00 00 00 00 00 ff ff")), 20);       // extra bytes ignored
    EXPECT_EQ(PriceVersionFromInfo(hex("02 00 01 00 01 00 ff 7f")), 21);             // high halves dropped
    EXPECT_EQ(PriceVersionFromInfo(hex("58 1b 00 00 00 00 00 00")), 70000 - 65536);  // 7000 x 10 wraps
    EXPECT_EQ(PriceVersionFromInfo(hex("ff ff 00 00 0a 00 00 00")), 0);  // 0xFFFF x 10 + 10 wraps to 0
    // A header shorter than eight bytes is rejected with an OrvikError instead of being read
    // short.
    try {
        PriceVersionFromInfo(hex("02 00 00 00 03 00 00"));
        ADD_FAILURE() << "short info.dat accepted";
    } catch (const OrvikError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Неверный формат файла \"info.dat\""));
    }
}

TEST(PriceRecord, LayoutADecodedByteForByte)
{
    const QByteArray bytes = hex(kLayoutARecord);
    ASSERT_EQ(bytes.size(), 96);
    // With no configuration, layout A stages a margin of 0.0 rather than none. It also stages none
    // of the cost extras.
    const StagedPriceRow row = stage(PriceLayout::A, bytes, nullptr);
    EXPECT_EQ(row.DrugID, 258);
    EXPECT_EQ(row.OutFormID, 7);
    EXPECT_EQ(row.MakerID, -1);
    EXPECT_DOUBLE_EQ(row.DrugOCostR, 123.45);
    EXPECT_EQ(row.RemStock, 100);
    EXPECT_EQ(row.RemExtra, 5);
    EXPECT_EQ(row.OutDateMin, QDate(2025, 12, 9));
    EXPECT_FALSE(row.OutDateMax.has_value());
    EXPECT_EQ(row.Pack, QStringLiteral("10 шт. бли"));  // first 10 characters
    EXPECT_EQ(row.NDS, 10);
    EXPECT_EQ(row.IsLimitLife, 1);  // 5 becomes 1
    EXPECT_EQ(row.GoodsID, 123456);
    EXPECT_EQ(row.IsLifeDrug, 0);
    EXPECT_EQ(row.MarginPercent, 0.0);
    EXPECT_FALSE(row.MakerCost || row.ReestrCost || row.CurrencyID || row.ReestrCostR);
}

// The 16-bit IsLimitLife keeps -1 and 1 as they are, while 5 is staged as 1.
TEST(PriceRecord, LayoutAIsLimitLifeKeepsNegatives)
{
    QByteArray bytes = hex(kLayoutARecord);
    bytes[88] = char(0xff);
    bytes[89] = char(0xff);
    EXPECT_EQ(stage(PriceLayout::A, bytes, nullptr).IsLimitLife, -1);
    bytes[88] = 1;
    bytes[89] = 0;
    EXPECT_EQ(stage(PriceLayout::A, bytes, nullptr).IsLimitLife, 1);
}

TEST(PriceRecord, LayoutDDecodedByteForByte)
{
    const QByteArray bytes = hex(kLayoutDRecord);
    ASSERT_EQ(bytes.size(), 112);
    // The discount is zero and the margin is on. The discounted price is therefore the record's
    // 250, which is compared with the cap and used for the margin.
    const TClientConfig cfg = config(0, 1);
    const StagedPriceRow row = stage(PriceLayout::D, bytes, &cfg);
    EXPECT_EQ(row.DrugID, 1);
    EXPECT_EQ(row.OutFormID, 2);
    EXPECT_EQ(row.MakerID, 3);
    EXPECT_DOUBLE_EQ(row.DrugOCostR, 250.0);  // cap 300 is above the price
    EXPECT_EQ(row.RemStock, 7);
    EXPECT_EQ(row.RemExtra, 3);
    EXPECT_EQ(row.OutDateMin, QDate(2023, 3, 15));
    EXPECT_FALSE(row.OutDateMax.has_value());  // NaN
    EXPECT_EQ(row.Pack, QStringLiteral("N10"));
    EXPECT_EQ(row.NDS, 10);
    EXPECT_EQ(row.IsLimitLife, 1);
    EXPECT_EQ(row.GoodsID, 999);
    EXPECT_EQ(row.IsLifeDrug, 1);
    // 123.45 is stored as 1234500 in the fixed-point field. It comes back exactly, so it is
    // compared with EXPECT_EQ.
    EXPECT_EQ(row.MakerCost, 123.45);
    // cost with VAT 135.795; (250 - 135.795) / 135.795 x 100 = 84.101...
    EXPECT_DOUBLE_EQ(*row.MarginPercent, 84.10);
    EXPECT_EQ(row.ReestrCostR, 150.5);
    EXPECT_EQ(row.ReestrCost, 5.25);
    EXPECT_EQ(row.CurrencyID, 2);
}

TEST(PriceRecord, LayoutsCAndDWithoutConfigurationStageFixedRemaindersOnly)
{
    for (PriceLayout layout : {PriceLayout::C, PriceLayout::D}) {
        // Layout C is built with cost extras so the check shows they are dropped. Without a
        // configuration there is no margin and no extras either.
        QByteArray bytes = layout == PriceLayout::D ? hex(kLayoutDRecord) : layoutC(100, 500, 50, 12.5).b;
        const StagedPriceRow row = stage(layout, bytes, nullptr);
        EXPECT_EQ(row.RemStock, 10000);
        EXPECT_EQ(row.RemExtra, 0);
        EXPECT_FALSE(row.MarginPercent || row.MakerCost || row.ReestrCost || row.CurrencyID ||
                     row.ReestrCostR);
        // A configuration of zeros is a configuration: the record's remainders count.
        const TClientConfig zero;
        EXPECT_NE(stage(layout, bytes, &zero).RemStock, 10000);
    }
}

TEST(PriceRecord, LayoutCPriceRuleAgainstCap)
{
    // Discount 10 with the margin on. The maker cost of 50 at VAT 10 gives the 55 that the margins
    // below are measured against.
    const TClientConfig cfg = config(10, 1);
    // Discounted 90 is below the cap 95: the price stays.
    StagedPriceRow row = stage(PriceLayout::C, layoutC(100, 95, 50).b, &cfg);
    EXPECT_DOUBLE_EQ(row.DrugOCostR, 100.0);
    EXPECT_DOUBLE_EQ(*row.MarginPercent, 63.64);  // (90 - 55) / 55
    // Cap 80 <= 90: price = 80 / 0.9, margin against 80.
    row = stage(PriceLayout::C, layoutC(100, 80, 50).b, &cfg);
    EXPECT_DOUBLE_EQ(row.DrugOCostR, 80 / 0.9);
    EXPECT_DOUBLE_EQ(*row.MarginPercent, 45.45);  // (80 - 55) / 55
    // Cap equal to the discounted price takes the rule too.
    row = stage(PriceLayout::C, layoutC(100, 90, 50).b, &cfg);
    EXPECT_DOUBLE_EQ(row.DrugOCostR, 90 / 0.9);
    // The comparison is on the four-decimal discounted price: 100.00006 rounds to 100.0001, which
    // equals the cap, so the rule applies although the unrounded price is below the cap.
    const TClientConfig none = config(0, 0);
    // With no discount the divisor is 1, so the cap itself becomes the price.
    row = stage(PriceLayout::C, layoutC(100.00006, 100.0001).b, &none);
    EXPECT_DOUBLE_EQ(row.DrugOCostR, 100.0001);
    row = stage(PriceLayout::C, layoutC(100.00004, 100.0001).b, &none);
    EXPECT_DOUBLE_EQ(row.DrugOCostR, 100.00004);
}

TEST(PriceRecord, LayoutCRegistryWithoutMakerCost)
{
    const TClientConfig cfg = config(0, 1);
    // A maker cost of zero suppresses both MakerCost and the margin. The registry price and the
    // currency byte at 88 are still staged.
    const StagedPriceRow row = stage(PriceLayout::C, layoutC(100, 500, 0, 12.5).b, &cfg);
    EXPECT_FALSE(row.MakerCost.has_value());
    EXPECT_FALSE(row.MarginPercent.has_value());
    EXPECT_EQ(row.ReestrCost, 12.5);
    EXPECT_EQ(row.CurrencyID, 3);
    EXPECT_FALSE(row.ReestrCostR.has_value());  // layout C has none
}

TEST(PriceRecord, LayoutCNoCostInfoOrMarginOffStagesNoExtras)
{
    TClientConfig off = config(0, 0);
    StagedPriceRow row = stage(PriceLayout::C, layoutC(100, 500, 50, 12.5).b, &off);
    EXPECT_FALSE(row.MakerCost || row.MarginPercent || row.ReestrCost || row.CurrencyID);
    TClientConfig on = config(0, 1);
    Rec r = layoutC(100, 500, 50, 12.5);
    // Byte 69 is NoCostInfo. Once it is set, no cost extras are staged even though the margin is
    // on.
    r.u8(69, 1);
    row = stage(PriceLayout::C, r.b, &on);
    EXPECT_FALSE(row.MakerCost || row.MarginPercent || row.ReestrCost || row.CurrencyID);
}

TEST(PriceRecord, MarginRoundsToTwoDecimals)
{
    const TClientConfig cfg = config(0, 1);
    // Cost with VAT 100 (VAT 0), discounted price 112.3451 / 112.3449.
    EXPECT_DOUBLE_EQ(*stage(PriceLayout::C, layoutC(112.3451, 1000, 100, 0, 0).b, &cfg).MarginPercent, 12.35);
    EXPECT_DOUBLE_EQ(*stage(PriceLayout::C, layoutC(112.3449, 1000, 100, 0, 0).b, &cfg).MarginPercent, 12.34);
}

TEST(PriceRecord, LayoutBMargin)
{
    TClientConfig cfg = config(0, 1);
    // Base 110 / 1.1 = 100, margin 10.
    StagedPriceRow row = stage(PriceLayout::B, layoutB(110, 10).b, &cfg);
    EXPECT_DOUBLE_EQ(*row.MarginPercent, 10.0);
    EXPECT_EQ(row.Pack, QStringLiteral("B-pack"));
    EXPECT_EQ(row.NDS, 18);
    EXPECT_EQ(row.IsLimitLife, 1);
    EXPECT_EQ(row.GoodsID, 77);
    EXPECT_EQ(row.IsLifeDrug, 1);
    EXPECT_EQ(row.RemStock, 9);
    EXPECT_FALSE(row.MakerCost || row.ReestrCost || row.CurrencyID || row.ReestrCostR);
    // Discount 5: discounted 104.5 against base 100.
    cfg = config(5, 1);
    EXPECT_DOUBLE_EQ(*stage(PriceLayout::B, layoutB(110, 10).b, &cfg).MarginPercent, 4.5);
    // Not rounded to two decimals: base 100 / 1.07 = 93.4579, margin 7.00005 kept to four decimals.
    cfg = config(0, 1);
    EXPECT_DOUBLE_EQ(*stage(PriceLayout::B, layoutB(100, 7).b, &cfg).MarginPercent, 7.0001);
    // No margin is staged when NoCostInfo is set, when there is no configuration, or when
    // CalcMargin is off.
    EXPECT_FALSE(stage(PriceLayout::B, layoutB(110, 10, 1).b, &cfg).MarginPercent.has_value());
    EXPECT_FALSE(stage(PriceLayout::B, layoutB(110, 10).b, nullptr).MarginPercent.has_value());
    const TClientConfig off = config(5, 0);
    EXPECT_FALSE(stage(PriceLayout::B, layoutB(110, 10).b, &off).MarginPercent.has_value());
    // Layout B keeps the record's price even with a discount, since no cap rule applies to it.
    EXPECT_DOUBLE_EQ(stage(PriceLayout::B, layoutB(110, 10).b, &off).DrugOCostR, 110.0);
}

TEST(PriceRecord, DateRule)
{
    // Dates are days counted from 1899-12-30 with the fraction dropped, as 0.5 and 1 show. Zero,
    // negatives, 65537, NaN and infinity stage no date here, while 65536.5 is still accepted.
    const struct {
        double d;
        std::optional<QDate> staged;
    } cases[] = {
        {0, std::nullopt},
        {-1, std::nullopt},
        {65537, std::nullopt},
        {std::numeric_limits<double>::quiet_NaN(), std::nullopt},
        {std::numeric_limits<double>::infinity(), std::nullopt},
        {65536.5, QDate(2079, 6, 5)},
        {0.5, QDate(1899, 12, 30)},
        {1, QDate(1899, 12, 31)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StagedPriceDate(c.d), c.staged) << c.d;
        QByteArray bytes = hex(kLayoutARecord);
        // Rec wraps a copy of the layout A table so that only OutDateMax at offset 40 is patched.
        // Decoding must give the same result as StagedPriceDate.
        Rec r(96);
        r.b = bytes;
        r.f64(40, c.d);
        EXPECT_EQ(stage(PriceLayout::A, r.b, nullptr).OutDateMax, c.staged) << c.d;
    }
}

struct BadRecordCase {
    const char* name;
    PriceLayout layout;
    QByteArray bytes;
    // An empty config stages the case without a configuration.
    std::optional<TClientConfig> config;
    QString message;
};

class BadPriceRecord : public ::testing::TestWithParam<BadRecordCase> {};

TEST_P(BadPriceRecord, StopsWithErrorNamingPriceDatAndRecord)
{
    const auto& c = GetParam();
    try {
        // Record number 17 is passed so that each message can be checked for naming it.
        stage(c.layout, c.bytes, c.config ? &*c.config : nullptr, 17);
        ADD_FAILURE() << "accepted";
    } catch (const OrvikError& e) {
        EXPECT_EQ(e.message(), c.message);
    }
}

QByteArray withPackLength(QByteArray bytes, int length)
{
    // Only the length byte at 48 changes, and the pack bytes stay the same.
    bytes[48] = char(length);
    return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadPriceRecord,
    ::testing::Values(
        BadRecordCase{
            "PackLongerThanFieldA", PriceLayout::A, withPackLength(hex(kLayoutARecord), 36), std::nullopt,
            QStringLiteral("Неверный формат файла \"price.dat\", запись 17: длина строки упаковки 36 больше "
                           "размера поля (35)")},
        BadRecordCase{
            "PackLongerThanFieldB", PriceLayout::B, withPackLength(layoutB(1, 1).b, 20), std::nullopt,
            QStringLiteral("Неверный формат файла \"price.dat\", запись 17: длина строки упаковки 20 больше "
                           "размера поля (19)")},
        BadRecordCase{
            "PackLongerThanTenCharsD", PriceLayout::D, withPackLength(hex(kLayoutDRecord), 11), std::nullopt,
            QStringLiteral("Неверный формат файла \"price.dat\", запись 17: длина строки упаковки 11 больше "
                           "размера поля (10)")},
        BadRecordCase{
            "DiscountOfHundredWithCapRule", PriceLayout::C, layoutC(100, 0).b, config(100, 0),
            QStringLiteral("Ошибка в данных файла \"price.dat\", запись 17: при скидке клиента 100% цена "
                           "не может быть рассчитана")},
        BadRecordCase{"MarginBaseZeroB", PriceLayout::B, layoutB(0, 10).b, config(0, 1),
                      QStringLiteral(
                          "Ошибка в данных файла \"price.dat\", запись 17: база расчета наценки равна нулю")},
        BadRecordCase{"MarkupMinusHundredB", PriceLayout::B, layoutB(10, -100).b, config(0, 1),
                      QStringLiteral(
                          "Ошибка в данных файла \"price.dat\", запись 17: база расчета наценки равна нулю")},
        BadRecordCase{"PriceNotANumber", PriceLayout::A,
                      Rec(96).f64(16, std::numeric_limits<double>::quiet_NaN()).b, std::nullopt,
                      QStringLiteral("Ошибка в данных файла \"price.dat\", запись 17: недопустимая цена")},
        BadRecordCase{
            "VatOutsideSmallInt", PriceLayout::A, Rec(96).i32(84, 70000).b, std::nullopt,
            QStringLiteral("Ошибка в данных файла \"price.dat\", запись 17: значение НДС (70000) вне "
                           "допустимого диапазона")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PriceRecord, DiscountOfHundredWithoutCapRuleKeepsPrice)
{
    const TClientConfig cfg = config(100, 0);
    // The discounted 0 stays below the cap of 5, so the rule never divides, and the record's price
    // is kept.
    EXPECT_DOUBLE_EQ(stage(PriceLayout::C, layoutC(100, 5).b, &cfg).DrugOCostR, 100.0);
}

TEST(PriceRecord, PackAtFieldLimitIsAccepted)
{
    // The length 35 is accepted at the limit, but the pack is still cut to its first 10
    // characters.
    EXPECT_EQ(stage(PriceLayout::A, withPackLength(hex(kLayoutARecord), 35), nullptr).Pack.size(), 10);
    Rec d(112);
    d.str(48, "0123456789");
    EXPECT_EQ(stage(PriceLayout::D, d.b, nullptr).Pack, QStringLiteral("0123456789"));
}

}  // namespace
