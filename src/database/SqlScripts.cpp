#include "database/SqlScripts.h"

// The script files are assembled into the program's read-only data. Each is followed by a
// zero byte so it can be read as one C string. (The build does not see the files as
// dependencies of this source: a test compares the built-in text with the files.)
#define ORVIK_EMBED(symbol, file)                  \
    asm(".section .rodata\n"                       \
        ".global " #symbol                         \
        "\n"                                       \
        ".type " #symbol                           \
        ", @object\n"                              \
        ".balign 16\n" #symbol                     \
        ":\n"                                      \
        ".incbin \"" ORVIK_SOURCE_DIR "/sql/" file \
        "\"\n"                                     \
        ".byte 0\n"                                \
        ".previous\n");                            \
    extern "C" const char symbol[];

ORVIK_EMBED(orvik_sql_create, "create.sql")
ORVIK_EMBED(orvik_sql_ver9, "upgrade/ver9.sql")
ORVIK_EMBED(orvik_sql_ver10, "upgrade/ver10.sql")
ORVIK_EMBED(orvik_sql_ver11, "upgrade/ver11.sql")
ORVIK_EMBED(orvik_sql_ver12, "upgrade/ver12.sql")
ORVIK_EMBED(orvik_sql_ver13, "upgrade/ver13.sql")
ORVIK_EMBED(orvik_sql_ver14, "upgrade/ver14.sql")

QString CreateDatabaseScript()
{
    return QString::fromUtf8(orvik_sql_create);
}

QString UpgradeScript(int version)
{
    switch (version) {
        case 9:
            return QString::fromUtf8(orvik_sql_ver9);
        case 10:
            return QString::fromUtf8(orvik_sql_ver10);
        case 11:
            return QString::fromUtf8(orvik_sql_ver11);
        case 12:
            return QString::fromUtf8(orvik_sql_ver12);
        case 13:
            return QString::fromUtf8(orvik_sql_ver13);
        case 14:
            return QString::fromUtf8(orvik_sql_ver14);
        default:
            return QString();
    }
}
