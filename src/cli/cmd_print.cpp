// orvik [--home DIR] print ORDERID FILE.pdf: the order as it prints, written as a PDF (A4).

#include "CliCommand.h"
#include "database/datMain.h"
#include "printing/OrderReport.h"
#include "printing/OrderReportPainter.h"

#include <limits>

namespace {

// Exit 2 marks bad arguments, apart from the exit 1 of a missing order or an unwritable file.
int usage()
{
    cliErr(QStringLiteral("usage: orvik [--home DIR] print ORDERID FILE.pdf"));
    return 2;
}

int runPrint(const CliContext& context)
{
    if (context.args.size() != 2) return usage();
    bool ok = false;
    const qlonglong id = context.args.at(0).toLongLong(&ok);
    // The id is parsed as a 64-bit number and range-checked before the cast at 575. For example,
    // "3000000000" parses but is rejected here instead of wrapping to a negative int.
    if (!ok || id <= 0 || id > std::numeric_limits<qint32>::max()) return usage();
    const QString file = context.args.at(1);

    // Database messages go to stderr, and a failed upgrade ends with exit 1.
    TdmlMain dm([](const QString& message) { cliErr(message); });
    if (dm.UpgradeFailed()) return 1;
    const std::optional<OrderReport> report = ReadOrderReport(dm, static_cast<int>(id));
    // An empty result means no order has this id.
    if (!report) {
        cliErr(QStringLiteral("no order ") + QString::number(id));
        return 1;
    }
    // A false result from the PDF writer becomes exit 1, naming the file.
    if (!WriteOrderPdf(*report, file)) {
        cliErr(QStringLiteral("cannot write ") + file);
        return 1;
    }
    return 0;
}

const CliRegistrar registrar(CliCommand{QStringLiteral("print"), QStringLiteral("print ORDERID FILE.pdf"),
                                        runPrint, /*gui=*/true});

}  // namespace
