/*
 * Prints what ReadDatabaseInfo reports for the program folder's connection, one labelled Russian
 * line per field: location, schema and engine versions, file and page sizes, page cache settings,
 * and counts of price-list positions and orders. Any argument is a usage error with exit 2.
 */
#include "CliCommand.h"
#include "database/DatabaseAdmin.h"
#include "database/DatabaseFile.h"

#include <QLocale>

namespace {

// orvik [--home DIR] database-info: which database the program folder works on and what it
// holds, read without upgrading or writing anything.
int runDatabaseInfo(const CliContext& context)
{
    if (!context.args.isEmpty()) {
        cliErr(QStringLiteral("usage: orvik [--home DIR] database-info"));
        return 2;
    }
    // Exit 0 follows only when ReadDatabaseInfo returns; anything it raises is not caught in this
    // function.
    const DatabaseInfo info = ReadDatabaseInfo(DatabaseConnectParams());
    cliOut(QStringLiteral("База данных: %1").arg(info.location));
    cliOut(QStringLiteral("Версия базы: %1").arg(info.schemaVersion));
    cliOut(QStringLiteral("Версия Firebird: %1").arg(info.engineVersion));
    cliOut(QStringLiteral("Размер: %1 байт").arg(info.size));
    cliOut(QStringLiteral("Размер страницы: %1 байт").arg(info.pageSize));
    cliOut(QStringLiteral("Кэш страниц: %1").arg(info.pageBuffers));
    cliOut(QStringLiteral("Кэш общий для всех соединений: %1")
               .arg(info.sharedCache ? QStringLiteral("да") : QStringLiteral("нет")));
    cliOut(QStringLiteral("Позиций прайс-листа: %1").arg(info.positions));
    cliOut(QStringLiteral("Заказов: %1").arg(info.orders));
    return 0;
}

const CliRegistrar registrar(CliCommand{QStringLiteral("database-info"), QStringLiteral("database-info"),
                                        runDatabaseInfo});

}  // namespace
