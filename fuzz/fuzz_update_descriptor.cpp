// The update descriptor UpdateInfo2.xml: parsed, its stamp read and every entry checked. An entry
// that passes must name a file inside the program folder.

#include "FuzzSupport.h"
#include "common/OrvikError.h"
#include "update/UpdateDescriptor.h"

#include <QDir>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    UpdateDescriptor descriptor;
    try {
        descriptor.Load(fuzz::bytes(data, size));
        double date = 0, time = 0;
        descriptor.ReadStamp(date, time);
        (void)descriptor.UpdateURL();
        for (const UpdateFileEntry& e : descriptor.Files()) {
            const QString relative =
                QDir::cleanPath(QString(e.RelativeName()).replace(QLatin1Char('\\'), QLatin1Char('/')));
            if (relative.startsWith(QLatin1Char('/')) || relative == QLatin1String("..") ||
                relative.startsWith(QLatin1String("../")))
                __builtin_trap();
            const QString package = e.PackageName();
            if (package.contains(QLatin1Char('/')) || package.contains(QLatin1Char('\\')) ||
                package == QLatin1String("..") || package == QLatin1String("."))
                __builtin_trap();
        }
    } catch (const OrvikError&) {
    }
    return 0;
}
