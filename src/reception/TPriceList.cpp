/*
 * Decodes the binary records of price.dat and turns each one into a staged row for the database.
 * The version read from info.dat picks one of four layouts. DecodePriceRecord reads a record's
 * fixed little-endian fields into a TPriceList, and WritePriceRow applies that layout's rules
 * (pack length, small-integer ranges, the client's discount, the cost cap and the margin) to
 * produce a StagedPriceRow. Every bad value raises OrvikError naming the record number.
 */
#include "reception/TPriceList.h"

#include "common/Cp1251.h"
#include "common/DelphiDate.h"
#include "common/Money.h"
#include "common/OrvikError.h"

#include <QtEndian>
#include <cmath>
#include <cstring>
#include <limits>

PriceFormat PriceFormatForVersion(int version)
{
    // Any version other than 20, 21 and 22 gets layout D; the third value covers every byte that
    // layout's decoder reads, which ends at byte 96 for A and B, 104 for C and 105 for D.
    switch (version) {
        case 20:
            return {version, PriceLayout::A, 96};
        case 21:
            return {version, PriceLayout::B, 96};
        case 22:
            return {version, PriceLayout::C, 104};
        default:
            return {version, PriceLayout::D, 112};
    }
}

int PriceVersionFromInfo(const QByteArray& info)
{
    if (info.size() < 8) throw OrvikError(QStringLiteral("Неверный формат файла \"info.dat\""));
    const auto major = quint16(qFromLittleEndian<quint32>(info.constData()) & 0xFFFF);
    const auto minor = quint16(qFromLittleEndian<quint32>(info.constData() + 4) & 0xFFFF);
    // Only the low 16 bits of each word count: major 2 and minor 2 give 22 and so layout C; the
    // result wraps at 16 bits.
    return quint16(quint16(major * 10) + minor);
}

namespace {

inline qint32 i32(const char* p)
{
    return qFromLittleEndian<qint32>(p);
}
inline qint16 i16(const char* p)
{
    return qFromLittleEndian<qint16>(p);
}
inline qint64 i64(const char* p)
{
    return qFromLittleEndian<qint64>(p);
}
inline quint8 u8(const char* p)
{
    return quint8(*p);
}
inline double f64(const char* p)
{
    const quint64 bits = qFromLittleEndian<quint64>(p);
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

OrvikError recordError(qint64 recordNo, const QString& what)
{
    return OrvikError(
        QStringLiteral("Ошибка в данных файла \"price.dat\", запись %1: %2").arg(recordNo).arg(what));
}

void readShortString(const char* field, int fieldSize, qint64 recordNo, TPriceList& out)
{
    const int length = u8(field);
    // The first byte is the length and the rest are the characters, so an 11-byte field (layouts C
    // and D) holds at most 10; a larger length would run past the field.
    if (length > fieldSize - 1)
        throw OrvikError(
            QStringLiteral("Неверный формат файла \"price.dat\", запись %1: длина строки упаковки %2 "
                           "больше размера поля (%3)")
                .arg(recordNo)
                .arg(length)
                .arg(fieldSize - 1));
    out.PackData = field + 1;
    out.PackLength = length;
}

double currency(qint64 raw)
{
    // Amounts in the file are integers in ten-thousandths: 125000 becomes 12.5.
    return double(raw) / 10000.0;
}

// Exact four-decimal comparison operand: a rounded currency value in ten-thousandths.
qint64 currencyRaw(double rounded)
{
    // Rounds instead of truncating, so a product that lands just below 1900000 still compares as
    // exactly 1900000.
    return std::llround(rounded * 10000.0);
}

// Currency values are held in 64 bits of ten-thousandths; beyond that no price is sound.
constexpr double kCurrencyLimit = 922337203685477.0;

void checkPrice(const TPriceList& r, qint64 recordNo)
{
    // NaN and infinities fail isfinite and are rejected, as are magnitudes at or beyond the limit.
    if (!std::isfinite(r.DrugOCostR) || std::fabs(r.DrugOCostR) >= kCurrencyLimit)
        throw recordError(recordNo, QStringLiteral("недопустимая цена"));
}

qint16 smallInt(qint32 value, qint64 recordNo, const QString& what)
{
    if (value < std::numeric_limits<qint16>::min() || value > std::numeric_limits<qint16>::max())
        throw recordError(recordNo,
                          QStringLiteral("значение %1 (%2) вне допустимого диапазона").arg(what).arg(value));
    return qint16(value);
}

double discountOf(const TClientConfig* config)
{
    // A null configuration means no discount.
    return config ? config->discountPercent() : 0.0;
}

// P - P x D / 100 as a currency value.
double discountedPrice(double price, double discount)
{
    return RoundCurrency4(price - price * discount / 100.0);
}

StagedPriceRow commonRow(const TPriceList& r, qint64 recordNo, int packChars)
{
    checkPrice(r, recordNo);
    StagedPriceRow row;
    row.DrugID = r.DrugID;
    row.OutFormID = r.OutFormID;
    row.MakerID = r.MakerID;
    row.DrugOCostR = r.DrugOCostR;
    row.RemStock = r.RemStock;
    row.RemExtra = r.RemExtra;
    row.OutDateMin = StagedPriceDate(r.OutDateMin);
    row.OutDateMax = StagedPriceDate(r.OutDateMax);
    // Layout A's field allows 35 characters, but at most 10 are kept, the width of the PACK value.
    row.Pack = FromCp1251(r.PackData, std::min(r.PackLength, packChars));
    row.NDS = smallInt(r.NDS, recordNo, QStringLiteral("НДС"));
    row.GoodsID = r.GoodsID;
    return row;
}

// Layouts C and D: price rule, remainders, maker cost, margin and registry prices.
StagedPriceRow writeRowCD(const TPriceList& r, const TClientConfig* config, qint64 recordNo, bool layoutD)
{
    StagedPriceRow row = commonRow(r, recordNo, 10);
    row.IsLimitLife = qint16(r.IsLimitLife);
    row.IsLifeDrug = qint16(r.IsLifeDrug);
    // Without a configuration, the remainders from the file are replaced: stock becomes 10000 and
    // extra becomes 0.
    if (!config) {
        row.RemStock = 10000;
        row.RemExtra = 0;
    }

    const double discount = discountOf(config);
    double discounted = discountedPrice(r.DrugOCostR, discount);
    // The cap is compared in exact ten-thousandths. Example: cap 180.0 (raw 1800000), price 200,
    // discount 5: the discounted 190 is not below the cap, so the price becomes 180 / 0.95 =
    // 189.4737 and the discounted price becomes 180.
    if (r.CostCapR <= currencyRaw(discounted)) {
        const double divisor = 1.0 - discount / 100.0;
        if (divisor == 0.0)
            throw recordError(recordNo,
                              QStringLiteral("при скидке клиента 100% цена не может быть рассчитана"));
        row.DrugOCostR = currency(r.CostCapR) / divisor;
        discounted = currency(r.CostCapR);
    }

    // Margin and registry prices are filled only when the configuration asks for margins
    // (CalcMargin 1) and the record carries cost information (NoCostInfo 0); otherwise they stay
    // empty and are written as NULL.
    if (config && config->CalcMargin == 1 && r.NoCostInfo == 0) {
        if (r.MakerCost > 0) {
            row.MakerCost = currency(r.MakerCost);
            const double costWithVat = RoundCurrency4(currency(r.MakerCost) * (r.NDS + 100) / 100.0);
            if (!(costWithVat > 0) || !std::isfinite(costWithVat))
                throw recordError(recordNo, QStringLiteral("база расчета наценки равна нулю"));
            // Example: maker cost 100 with NDS 10 gives 110 with VAT; a discounted price of 132
            // then gives a margin of 20.
            row.MarginPercent = RoundMarginPercent((discounted - costWithVat) / costWithVat * 100.0);
        }
        if (layoutD && r.ReestrCostR > 0) row.ReestrCostR = currency(r.ReestrCostR);
        if (r.ReestrCost > 0) {
            row.ReestrCost = currency(r.ReestrCost);
            row.CurrencyID = qint16(r.CurrencyID);
        }
    }
    return row;
}

}  // namespace

std::optional<QDate> StagedPriceDate(double d)
{
    // Values outside the open range from 0 to 65537, zero included, give no date and so a NULL
    // column.
    if (d > 0 && d < 65537) return DelphiToDate(d);
    return std::nullopt;
}

void DecodePriceRecord(PriceLayout layout, const char* rec, qint64 recordNo, TPriceList& out)
{
    // Reset first, so fields this layout does not carry keep their defaults instead of the
    // previous record's values.
    out = TPriceList();
    out.DrugID = i32(rec + 0);
    out.OutFormID = i32(rec + 4);
    out.MakerID = i32(rec + 8);
    out.DrugOCostR = f64(rec + 16);
    out.RemStock = i32(rec + 24);
    out.RemExtra = i32(rec + 28);
    out.OutDateMin = f64(rec + 32);
    out.OutDateMax = f64(rec + 40);
    // The fields up to byte 47 sit at the same offsets in every layout; what follows depends on
    // the layout.
    switch (layout) {
        case PriceLayout::A:
            readShortString(rec + 48, 36, recordNo, out);
            out.NDS = i32(rec + 84);
            out.IsLimitLife = i16(rec + 88);
            out.GoodsID = i32(rec + 92);
            break;
        case PriceLayout::B:
            readShortString(rec + 48, 20, recordNo, out);
            out.NDS = i32(rec + 68);
            out.IsLimitLife = u8(rec + 72);
            out.GoodsID = i32(rec + 76);
            out.IsLifeDrug = u8(rec + 80);
            out.NoCostInfo = u8(rec + 81);
            out.MarkupPercent = i64(rec + 88);
            break;
        case PriceLayout::C:
        case PriceLayout::D:
            readShortString(rec + 48, 11, recordNo, out);
            out.NDS = u8(rec + 59);
            out.IsLimitLife = u8(rec + 60);
            out.GoodsID = i32(rec + 64);
            out.IsLifeDrug = u8(rec + 68);
            out.NoCostInfo = u8(rec + 69);
            out.MakerCost = i64(rec + 72);
            // C and D hold the same fields at different places; for example, the cost cap is at
            // byte 96 in C but at byte 80 in D.
            if (layout == PriceLayout::C) {
                out.ReestrCost = i64(rec + 80);
                out.CurrencyID = u8(rec + 88);
                out.CostCapR = i64(rec + 96);
            } else {
                out.CostCapR = i64(rec + 80);
                out.ReestrCostR = i64(rec + 88);
                out.ReestrCost = i64(rec + 96);
                out.CurrencyID = u8(rec + 104);
            }
            break;
    }
}

StagedPriceRow WritePriceRow20(const TPriceList& r, const TClientConfig*, qint64 recordNo)
{
    StagedPriceRow row = commonRow(r, recordNo, 10);
    // Any value above 1 becomes 1; other values pass unchanged.
    row.IsLimitLife = qint16(r.IsLimitLife > 1 ? 1 : r.IsLimitLife);
    row.IsLifeDrug = qint16(0);  // taken from the drug list once all rows are staged
    // No cost fields are decoded for layout A, so its margin is 0 rather than NULL.
    row.MarginPercent = 0.0;
    return row;
}

StagedPriceRow WritePriceRow21(const TPriceList& r, const TClientConfig* config, qint64 recordNo)
{
    StagedPriceRow row = commonRow(r, recordNo, 10);
    row.IsLimitLife = qint16(r.IsLimitLife);
    row.IsLifeDrug = qint16(r.IsLifeDrug);
    if (config && config->CalcMargin == 1 && r.NoCostInfo == 0) {
        const double discounted = discountedPrice(r.DrugOCostR, config->discountPercent());
        // The base is the price with the markup removed. Example: price 120 and markup raw 200000
        // (20.0) give base 100; with a discount of 5 the discounted price is 114 and the margin
        // 14.
        const double base = RoundCurrency4(r.DrugOCostR / (1.0 + currency(r.MarkupPercent) / 100.0));
        if (base == 0.0 || !std::isfinite(base))
            throw recordError(recordNo, QStringLiteral("база расчета наценки равна нулю"));
        // The column holds four decimals, as the currency parameter it is bound through.
        row.MarginPercent = RoundCurrency4((discounted - base) / base * 100.0);
    }
    return row;
}

StagedPriceRow WritePriceRow22(const TPriceList& r, const TClientConfig* config, qint64 recordNo)
{
    return writeRowCD(r, config, recordNo, false);
}

StagedPriceRow WritePriceRow23(const TPriceList& r, const TClientConfig* config, qint64 recordNo)
{
    return writeRowCD(r, config, recordNo, true);
}

StagedPriceRow WritePriceRow(PriceLayout layout, const TPriceList& r, const TClientConfig* config,
                             qint64 recordNo)
{
    // Layout D, and any value outside the four, falls through to the layout-23 writer.
    switch (layout) {
        case PriceLayout::A:
            return WritePriceRow20(r, config, recordNo);
        case PriceLayout::B:
            return WritePriceRow21(r, config, recordNo);
        case PriceLayout::C:
            return WritePriceRow22(r, config, recordNo);
        case PriceLayout::D:
            break;
    }
    return WritePriceRow23(r, config, recordNo);
}
