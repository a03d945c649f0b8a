#pragma once

// The body every order-import fuzz target shares: the bytes written as an order file of the
// reader's kind and read as "Импорт заказа" reads it. The rows must come in file order, each once;
// a file the reader refuses is an answer, not a finding.

#include "FuzzSupport.h"
#include "common/OrvikError.h"
#include "exchange/ImportReaders.h"

namespace fuzz {

inline int readOrderFile(const char* fileName, ImportRows (*read)(const QString&), const uint8_t* data,
                         size_t size)
{
    const QString path = writeScratch(QString::fromLatin1(fileName), data, size);
    try {
        const ImportRows rows = read(path);
        int previous = 0;
        for (const ImportRow& row : rows) {
            if (row.line <= previous) __builtin_trap();
            previous = row.line;
        }
    } catch (const ImportReadError&) {
    } catch (const OrvikError&) {
    }
    return 0;
}

}  // namespace fuzz
