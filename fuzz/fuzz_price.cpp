// price.dat of every layout, with or without info.dat and a customer's configuration, read the way
// the price import stages it: the version from info.dat, the layout's records decoded in place and
// each turned into its staged row (recorded here instead of written to the staging table).
//
// Input: a flags byte (1: info.dat follows, 8 bytes; 2: a configuration file follows, its length
// in the next byte), then price.dat.

#include "FuzzSupport.h"
#include "common/OrvikError.h"
#include "reception/ClientConfig.h"
#include "reception/TPriceList.h"
#include "reception/TextFields.h"

#include <cmath>
#include <optional>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Reader in{data, size};
    const uint8_t flags = in.byte();
    try {
        const int version = (flags & 1) ? PriceVersionFromInfo(in.take(8)) : 20;
        std::optional<TClientConfig> config;
        if (flags & 2) {
            const QByteArray text = in.take(in.byte());
            config = ParseClientConfig(SplitTextLines(text), QStringLiteral("0000.cfg"));
        }
        const PriceFormat format = PriceFormatForVersion(version);
        if (config && config->CustomerDiscount == 100 * 10000 &&
            (format.layout == PriceLayout::C || format.layout == PriceLayout::D))
            return 0;  // refused before any record is read
        const QByteArray price = in.rest();
        const char* const base = price.constData();
        TPriceList record;
        qint64 recordNo = 0;
        double sink = 0;
        for (qint64 offset = 0; offset + format.recordSize <= price.size(); offset += format.recordSize) {
            ++recordNo;
            DecodePriceRecord(format.layout, base + offset, recordNo, record);
            const StagedPriceRow row =
                WritePriceRow(format.layout, record, config ? &*config : nullptr, recordNo);
            // What the staging insert binds: every value must be usable.
            sink += row.DrugOCostR + row.Pack.size() + row.MarginPercent.value_or(0) +
                    row.MakerCost.value_or(0) + row.ReestrCost.value_or(0) + row.ReestrCostR.value_or(0);
            if (row.OutDateMin && !row.OutDateMin->isValid()) __builtin_trap();
            if (row.OutDateMax && !row.OutDateMax->isValid()) __builtin_trap();
        }
        (void)sink;
    } catch (const OrvikError&) {
    }
    return 0;
}
