// orvik [--home DIR] export xls|dbf|csv|xlsx FILE
// Writes the price list as the "Экспорт" menu does, with the price-list type of the order the
// program would open (the oldest unsent one; the full price list when there is none), and
// prints the number of positions written. Exit 0, 1 on an error, 2 on wrong arguments.

#include "CliCommand.h"
#include "database/datMain.h"
#include "database/fb/FbStatement.h"
#include "exchange/uExport.h"

#include <QDir>

namespace {

int openOrderPriceType(TdmlMain& dm)
{
    fb::Statement s(dm.tranOrvikClient,
                    QStringLiteral("SELECT ISFULLPRICE FROM TBLORDERS WHERE ORDERID = "
                                   "(SELECT MIN(ORDERID) FROM TBLORDERS WHERE ISSENT <> 1)"));
    const QList<QVariantList> rows = s.FetchAll();
    return rows.isEmpty() || rows.first().value(0).isNull() ? 1 : rows.first().value(0).toInt();
}

int runExport(const CliContext& context)
{
    static const QStringList types = {QStringLiteral("xls"), QStringLiteral("dbf"), QStringLiteral("csv"),
                                      QStringLiteral("xlsx")};
    const int type = context.args.size() == 2 ? int(types.indexOf(context.args[0].toLower())) : -1;
    if (type < 0 || context.args[1].isEmpty()) {
        cliErr(QStringLiteral("usage: orvik [--home DIR] export xls|dbf|csv|xlsx FILE"));
        return 2;
    }
    TdmlMain dm([](const QString& message) { cliErr(message); });
    if (dm.UpgradeFailed()) return 1;
    dm.CurrentFullPrice = openOrderPriceType(dm);
    WaitingExportUi ui;
    qint64 rows = 0;
    const int result = ExportPrice(dm, ui, type, QDir::current().absoluteFilePath(context.args[1]), &rows);
    if (result != ExportOK) {
        cliErr(ExportResultText(result));
        return 1;
    }
    cliOut(QString::number(rows));
    return 0;
}

const CliRegistrar registrar({QStringLiteral("export"), QStringLiteral("export xls|dbf|csv|xlsx FILE"),
                              runExport});

}  // namespace
