// Order entry on a large price list: one quantity keystroke (stock check, price, write, commit,
// order total), opening the price grid on the whole list and re-opening it after a filter change,
// and locating a title prefix in the grid's client copy. Each figure is printed next to a baseline
// measured in the same run on the same database:
//   keystroke   vs the same write and commit-retaining run directly (SP_OIMUPDRECORD + commit)
//   opening     vs fetching all price rows with a plain select of their own columns
//   locating    vs one plain pass over the titles of the client copy (reading each, comparing nothing)
//
//   bench_orders [POSITIONS]      default: 30000

#include "BenchCatalogue.h"
#include "TestSupport.h"
#include "common/OperationUi.h"
#include "database/DatabaseFile.h"
#include "database/datMain.h"
#include "database/fb/FbDatabase.h"
#include "database/fb/FbStatement.h"
#include "orders/LineOrderUi.h"
#include "orders/OrderItemRules.h"
#include "orders/OrderKeyEntry.h"
#include "orders/OrderLifecycle.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// The first row whose title starts with the prefix, without regard to letter case: what the
// incremental search does on the client copy.
int locatePrefix(Dataset& ds, int titleField, const QString& prefix)
{
    for (int row = 0; row < ds.RecordCount(); ++row)
        if (ds.ValueAt(row, titleField).toString().startsWith(prefix, Qt::CaseInsensitive)) return row;
    return -1;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int positions = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 30000;
    testsupport::TempProgramFolder home;
    const fb::ConnectParams params = DatabaseConnectParams();
    QElapsedTimer fillTimer;
    fillTimer.start();
    CreateDatabase(params);
    FillBenchCatalogue(params, positions,
                       BenchCatalogueOptions{.seed = 7, .lifeDrugs = true, .customerDiscount = 3});
    std::printf("price list: %d positions (filled in %.1f s)\n", positions, fillTimer.elapsed() / 1000.0);

    TdmlMain dm;
    LineOrderUi ui({}, {});
    OrderItemRules rules(dm, ui);
    OrderLifecycle lifecycle(dm, rules, ui);
    lifecycle.Quiet = true;

    // Opening the grid on the whole list, against a plain fetch of the price rows.
    std::vector<double> open, reopen, plain;
    lifecycle.OpenOrder(-1);  // opens qryOImLst once (warms the caches)
    for (int i = 0; i < 5; ++i) {
        dm.qryOImLst.Close();
        open.push_back(TimeMs([&] { dm.qryOImLst.Open(); }));
        dm.qryOImLst.Close();
        dm.qryOImLst.SetParam(QStringLiteral("FilterNDS10"), 1);
        dm.qryOImLst.Open();
        dm.qryOImLst.Close();
        dm.qryOImLst.SetParam(QStringLiteral("FilterNDS10"), 0);
        reopen.push_back(TimeMs([&] { dm.qryOImLst.Open(); }));
        Query q(
            dm.tranOrvikClient, QStringLiteral("plain"),
            QStringLiteral(
                "SELECT DRUGID, OUTFORMID, MAKERID, INVITEMID, ISLIMITLIFE, NDS, PACK, OUTDATEMIN, REMSTOCK, "
                "DRUGOCOSTR, ISLIFEDRUG, MARGINPERCENT FROM TBLINVITEMS"));
        plain.push_back(TimeMs([&] { q.Open(); }));
    }
    const int rows = dm.qryOImLst.RecordCount();
    std::vector<double> sqlOnly;
    for (int i = 0; i < 3; ++i) {
        fb::Statement st(dm.tranOrvikClient, dm.qryOImLst.SQL());
        for (const QString& name : dm.qryOImLst.ParamNames()) st.SetParam(name, dm.qryOImLst.Param(name));
        sqlOnly.push_back(TimeMs([&] { st.FetchAll(); }));
    }
    const double openMs = Percentile(open, 0.5), reopenMs = Percentile(reopen, 0.5),
                 plainMs = Percentile(plain, 0.5);
    std::printf(
        "open qryOImLst (%d rows):        %8.1f ms   baseline plain fetch %8.1f ms   ratio %.2f   (target < "
        "300 ms)\n",
        rows, openMs, plainMs, openMs / plainMs);
    std::printf("  of which the statement alone (fetch without the client copy): %.1f ms\n",
                Percentile(sqlOnly, 0.5));
    std::printf(
        "re-open after a filter change:   %8.1f ms   baseline plain fetch %8.1f ms   ratio %.2f   (target < "
        "300 ms)\n",
        reopenMs, plainMs, reopenMs / plainMs);

    // Keystrokes: quantities typed into rows spread over the list.
    QRandomGenerator rng(11);

    std::vector<double> keys, trips;
    for (int i = 0; i < 300; ++i) {
        dm.qryOImLst.MoveTo(rng.bounded(rows));
        const qint64 quantity = 1 + rng.bounded(9);
        keys.push_back(TimeMs([&] { rules.SetRowQuantity(quantity); }));
        const QVariant inv = dm.qryOImLst.FieldByName(QStringLiteral("INVITEMID")).Value();
        trips.push_back(TimeMs([&] {
            Query& upd = dm.SP_OIMUPDRECORD;
            upd.SetParam(QStringLiteral("ORDERID"), dm.CurrentOrderID);
            upd.SetParam(QStringLiteral("INVITEMID"), inv);
            upd.SetParam(QStringLiteral("DRUGCOUNT"), quantity + 1);
            upd.SetParam(QStringLiteral("DRUGOCOSTR"), 1.5);
            upd.ExecSQL();
            dm.tranOrvikClient.CommitRetaining();
        }));
    }
    const double k50 = Percentile(keys, 0.5), k95 = Percentile(keys, 0.95), t50 = Percentile(trips, 0.5);
    std::printf(
        "keystroke (stock, price, write, commit, total): p50 %6.2f ms  p95 %6.2f ms   baseline bare "
        "write+commit p50 %6.2f ms"
        "   ratio p50 %.2f   (target p95 < 10 ms)\n",
        k50, k95, t50, k50 / t50);

    // Locating a title prefix in the client copy.
    const int titleField = dm.qryOImLst.FieldIndex(QStringLiteral("TITLE"));
    std::vector<double> locates, passes;
    TitlePrefixIndex locator(dm.qryOImLst);
    const double firstBuild = TimeMs([&] { locator.FirstRowStartingWith(QStringLiteral("Я")); });
    for (int i = 0; i < 200; ++i) {
        const QString title = dm.qryOImLst.ValueAt(rng.bounded(rows), titleField).toString();
        const QString prefix = title.left(4 + rng.bounded(6)).toLower();
        int found = -1;
        locates.push_back(TimeMs([&] { found = locator.FirstRowStartingWith(prefix); }));
        if (found != locatePrefix(dm.qryOImLst, titleField, prefix))
            std::printf("locator and plain scan disagree on %s\n", qPrintable(prefix));
        if (found < 0) std::printf("prefix not found: %s\n", qPrintable(prefix));
        qsizetype total = 0;
        passes.push_back(TimeMs([&] {
            for (int row = 0; row < rows; ++row)
                total += dm.qryOImLst.ValueAt(row, titleField).toString().size();
        }));
        if (total == 0) std::printf("no titles\n");
    }
    const double l50 = Percentile(locates, 0.5), l95 = Percentile(locates, 0.95),
                 p50 = Percentile(passes, 0.5);
    std::printf(
        "locate a title prefix:           p50 %6.3f ms  p95 %6.3f ms   baseline full pass %6.3f ms   ratio "
        "p50 %.2f"
        "   (target < 1 ms)\n",
        l50, l95, p50, l50 / p50);
    std::printf("  (prefix index of the keyboard search, prepared once per open: %.1f ms)\n", firstBuild);
    return 0;
}
