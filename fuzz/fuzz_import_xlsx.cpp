// An order file (.xlsx) read by the order import's reader, as "Импорт заказа" reads it.

#include "ImportReaderTarget.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return fuzz::readOrderFile("order.xlsx", ReadImportXlsx, data, size);
}
