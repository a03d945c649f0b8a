// The customer's configuration file, read from disk as the receive reads it.

#include "FuzzSupport.h"
#include "common/OrvikError.h"
#include "reception/ClientConfig.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString path = fuzz::writeScratch(QStringLiteral("0000.cfg"), data, size);
    try {
        const TClientConfig config = ReadClientConfigFile(path);
        (void)config.discountPercent();
    } catch (const OrvikError&) {
    }
    return 0;
}
