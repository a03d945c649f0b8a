// drugs.txt, outforms.txt and makers.txt: the lines of a cp1251 text split as the reference lists
// read them, every line through the rules of each list (fields, identifiers, the vital-drug flag).

#include "FuzzSupport.h"
#include "reception/TextFields.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QStringList lines = SplitTextLines(fuzz::bytes(data, size));
    for (const QString& line : lines) {
        if (const std::optional<QStringList> fields = SplitDrugLine(line)) {
            if (fields->size() == 3) {
                (void)ParseTrimmedInteger(fields->at(0));
                (void)ParseTrimmedInteger(fields->at(1));
            }
        }
        QString head, tail;
        if (SplitAtFirstSemicolon(line, head, tail)) {
            if (head.size() + tail.size() + 1 != line.size()) __builtin_trap();
            (void)ParseInteger(head);
        }
        (void)ParseCommaCurrency(line);
    }
    return 0;
}
