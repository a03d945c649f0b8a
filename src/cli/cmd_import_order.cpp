// orvik [--home DIR] import-order FILE
// Makes a new order from a file of goods codes and quantities, as the "Импорт" menu does; the
// format follows the file's extension (.xls, .dbf, .csv, .xlsx, .ods, any letter case). Prints
// the new order's id, then one line per file line that was left out and why.
// Exit 0, 1 with the message on stderr when the import fails, 2 on wrong arguments.

#include "CliCommand.h"
#include "common/OrvikError.h"
#include "database/datMain.h"
#include "exchange/uImport.h"

#include <QDir>

namespace {

int runImportOrder(const CliContext& context)
{
    const int type = context.args.size() == 1 ? ImportTypeOfFile(context.args[0]) : -1;
    if (type < 0) {
        cliErr(QStringLiteral("usage: orvik [--home DIR] import-order FILE.xls|.dbf|.csv|.xlsx|.ods"));
        return 2;
    }
    TdmlMain dm([](const QString& message) { cliErr(message); });
    if (dm.UpgradeFailed()) return 1;
    try {
        TdmlImport import(dm);
        const ImportReport report =
            import.ImportFile(type, QDir::current().absoluteFilePath(context.args[0]));
        cliOut(QString::number(report.orderId));
        for (const QString& line : report.SkipLines()) cliOut(line);
    } catch (const OrvikError& e) {
        cliErr(e.message());
        return 1;
    }
    return 0;
}

const CliRegistrar registrar({QStringLiteral("import-order"), QStringLiteral("import-order FILE"),
                              runImportOrder});

}  // namespace
