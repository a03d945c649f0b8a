#include "common/ProgramVersion.h"

#include "version.h"

// Weak, and alone in its file: a program linked with a definition of its own (the next version
// the update tests publish) takes that one instead, and nothing else of the build changes.
__attribute__((weak)) QString ProgramVersionText()
{
    return QStringLiteral(ORVIK_VERSION_STRING);
}
