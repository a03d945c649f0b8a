// An order file (.xls) read by the order import's reader, as "Импорт заказа" reads it.

#include "FuzzSupport.h"
#include "common/OrvikError.h"
#include "exchange/ImportReaders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString path = fuzz::writeScratch(QStringLiteral("order.xls"), data, size);
    try {
        const ImportRows rows = ReadImportXls(path);
        int previous = 0;
        for (const ImportRow& row : rows) {
            if (row.line <= previous) __builtin_trap();  // rows come in file order, each once
            previous = row.line;
        }
    } catch (const ImportReadError&) {
    } catch (const OrvikError&) {
    }
    return 0;
}
