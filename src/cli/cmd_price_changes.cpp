// orvik [--home DIR] price-changes [--receive N] [--kind new|gone|up|down|back|out] [--export FILE]
// What a receive changed in the price list (the last receive unless --receive names one of the
// kept ones), the largest change first, as tab-separated lines after a header line:
// receive, kind, position id, title, maker, short-life lot's expiry date (yyyy-mm-dd), old and new
// price (two decimals, a point), change in percent, old and new stock. Empty fields: no value.
// With --export the same rows go to FILE (.csv or .xlsx, as the price export writes them) and
// their count is printed instead.

#include "CliCommand.h"
#include "common/Money.h"
#include "common/OrvikError.h"
#include "database/datMain.h"
#include "exchange/PriceChangesExport.h"
#include "reception/PriceChanges.h"

#include <QDir>

#include <optional>

namespace {

const QString kUsage = QStringLiteral(
    "usage: orvik [--home DIR] price-changes [--receive N] [--kind new|gone|up|down|back|out] [--export "
    "FILE.csv|FILE.xlsx]");

QString money(const QVariant& v)
{
    return v.isNull() ? QString() : MoneyText(v.toDouble(), QStringLiteral("."));
}

QString number(const QVariant& v)
{
    return v.isNull() ? QString() : QString::number(v.toLongLong());
}

QString oneLine(QString text)
{
    return text.replace(QLatin1Char('\t'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
}

int runPriceChanges(const CliContext& context)
{
    std::optional<int> receiveId;
    std::optional<PriceChangeKind> kind;
    QString exportFile;
    const QStringList& a = context.args;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const bool hasValue = i + 1 < a.size();
        if (a[i] == QLatin1String("--receive") && hasValue) {
            bool ok = false;
            receiveId = a[++i].toInt(&ok);
            if (!ok) {
                cliErr(kUsage);
                return 2;
            }
        } else if (a[i] == QLatin1String("--kind") && hasValue) {
            kind = PriceChangeKindFromWord(a[++i]);
            if (!kind) {
                cliErr(kUsage);
                return 2;
            }
        } else if (a[i] == QLatin1String("--export") && hasValue) {
            exportFile = a[++i];
            if (PriceChangesExportTypeOf(exportFile) < 0) {
                cliErr(kUsage);
                return 2;
            }
        } else {
            cliErr(kUsage);
            return 2;
        }
    }
    TdmlMain dm([](const QString& message) { cliErr(message); });
    if (dm.UpgradeFailed()) return 1;

    std::optional<PriceReceive> receive;
    if (receiveId) {
        receive = FindPriceReceive(dm, *receiveId);
        if (!receive) {
            cliErr(QStringLiteral("Нет изменений прайс-листа приема %1 (хранятся последние 10 приемов)")
                       .arg(*receiveId));
            return 1;
        }
    } else {
        const QList<PriceReceive> receives = PriceReceives(dm);
        if (!receives.isEmpty()) receive = receives.first();
    }
    if (!exportFile.isEmpty()) {
        const QList<PriceChange> changes =
            receive ? ReadPriceChanges(dm, receive->id, kind) : QList<PriceChange>();
        try {
            ExportPriceChanges(PriceChangesExportTypeOf(exportFile),
                               QDir::current().absoluteFilePath(exportFile), changes);
        } catch (const std::exception& e) {
            cliErr(ErrorText(e));
            return 1;
        }
        cliOut(QString::number(changes.size()));
        return 0;
    }
    cliOut(
        QStringLiteral("receive\tkind\tinvitemid\ttitle\tmaker\texpiry\told_price\tnew_price\tpercent\t"
                       "old_stock\tnew_stock"));
    if (!receive) return 0;
    for (const PriceChange& c : ReadPriceChanges(dm, receive->id, kind)) {
        const QStringList columns = {
            QString::number(receive->id),
            PriceChangeKindWord(c.kind),
            c.invItemId ? QString::number(c.invItemId) : QString(),
            oneLine(c.title),
            oneLine(c.maker),
            c.limitLife && c.outDateMin.isValid() ? c.outDateMin.toString(QStringLiteral("yyyy-MM-dd"))
                                                  : QString(),
            money(c.oldPrice),
            money(c.newPrice),
            money(c.percent),
            number(c.oldStock),
            number(c.newStock),
        };
        cliOut(columns.join(QLatin1Char('\t')));
    }
    return 0;
}

const CliRegistrar registrar(CliCommand{
    QStringLiteral("price-changes"),
    QStringLiteral("price-changes [--receive N] [--kind new|gone|up|down|back|out] [--export FILE]"),
    runPriceChanges});

}  // namespace
