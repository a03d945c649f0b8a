// Order entry on a large price list: one quantity keystroke (stock check, price, write, commit,
// order total), opening the price grid on the whole list and re-opening it after a filter change,
// and locating a title prefix in the grid's client copy. Each figure is printed next to a baseline
// measured in the same run on the same database:
//   keystroke   vs the same write and commit-retaining run directly (SP_OIMUPDRECORD + commit)
//   opening     vs fetching all price rows with a plain select of their own columns
//   locating    vs one plain pass over the titles of the client copy (reading each, comparing nothing)
//
//   bench_orders [POSITIONS]      default: 30000

#include "TestSupport.h"
#include "common/OperationUi.h"
#include "database/DatabaseFile.h"
#include "database/datMain.h"
#include "database/fb/FbDatabase.h"
#include "database/fb/FbStatement.h"
#include "orders/LineOrderUi.h"
#include "orders/OrderItemRules.h"
#include "orders/OrderLifecycle.h"
#include "orders/PriceSearch.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

const char* const kSyllables[] = {"АН", "ТА", "РО", "МЕ", "ЛИ",  "КС", "ВА",  "ДО",
                                  "ФЕ", "НИ", "ЗО", "ЦИ", "ПРО", "ГЕ", "БРО", "ЮС"};
const char* const kForms[] = {"табл. %1мг №%2", "капс. %1мг №%2", "р-р д/ин. %1мл №%2", "сироп %1мл фл. №%2",
                              "мазь %1г туба №%2"};

QString word(QRandomGenerator& rng, int parts)
{
    QString w;
    for (int i = 0; i < parts; ++i)
        w += QString::fromUtf8(kSyllables[rng.bounded(int(std::size(kSyllables)))]);
    return w;
}

void fill(const fb::ConnectParams& params, int positions)
{
    QRandomGenerator rng(7);
    const int drugs = std::max(1, positions * 2 / 5), forms = std::max(1, positions / 2),
              makers = std::max(1, positions / 15);
    fb::Database db(params);
    db.Open();
    fb::Transaction tr(db);
    {
        fb::Statement s(tr, QStringLiteral("INSERT INTO TBLDRUGS VALUES (:ID, :T, :L)"));
        for (int i = 1; i <= drugs; ++i) {
            s.SetParam(QStringLiteral("ID"), i);
            s.SetParam(QStringLiteral("T"), word(rng, 3 + i % 3) + QStringLiteral(" ") + QString::number(i));
            s.SetParam(QStringLiteral("L"), i % 7 == 0 ? 1 : 0);
            s.Execute();
        }
    }
    {
        fb::Statement s(tr, QStringLiteral("INSERT INTO TBLOUTFORMS VALUES (:ID, :T)"));
        for (int i = 1; i <= forms; ++i) {
            s.SetParam(QStringLiteral("ID"), i);
            s.SetParam(QStringLiteral("T"),
                       QString::fromUtf8(kForms[i % 5]).arg(i % 500 + 1).arg(i % 60 + 1));
            s.Execute();
        }
    }
    {
        fb::Statement s(tr, QStringLiteral("INSERT INTO TBLMAKERS VALUES (:ID, :T)"));
        for (int i = 1; i <= makers; ++i) {
            s.SetParam(QStringLiteral("ID"), i);
            s.SetParam(QStringLiteral("T"), word(rng, 2) + QStringLiteral(" ФАРМ ") + QString::number(i));
            s.Execute();
        }
    }
    {
        fb::Statement s(
            tr,
            QStringLiteral("INSERT INTO TBLINVITEMS (DRUGID, OUTFORMID, MAKERID, DRUGOCOSTR, NDS, REMSTOCK, "
                           "REMEXTRA, OUTDATEMIN, ISLIMITLIFE, PACK, ISLIFEDRUG, MARGINPERCENT) "
                           "VALUES (:D, :F, :M, :P, :N, :R, :E, :O, :L, '10', :V, 10)"));
        for (int i = 0; i < positions; ++i) {
            s.SetParam(QStringLiteral("D"), 1 + rng.bounded(drugs));
            s.SetParam(QStringLiteral("F"), 1 + rng.bounded(forms));
            s.SetParam(QStringLiteral("M"), 1 + rng.bounded(makers));
            s.SetParam(QStringLiteral("P"), 1.0 + rng.bounded(200000) / 100.0);
            s.SetParam(QStringLiteral("N"), (i % 3) == 0 ? 18 : (i % 3) == 1 ? 10 : 0);
            s.SetParam(QStringLiteral("R"), 1 + rng.bounded(500));
            s.SetParam(QStringLiteral("E"), rng.bounded(100));
            s.SetParam(QStringLiteral("O"), QDate(2027, 1, 1).addDays(rng.bounded(900)));
            s.SetParam(QStringLiteral("L"), i % 20 == 0 ? 1 : 0);
            s.SetParam(QStringLiteral("V"), i % 7 == 0 ? 1 : 0);
            s.Execute();
        }
    }
    {
        fb::Statement s(tr,
                        QStringLiteral("UPDATE TBLSETTINGS SET LASTUPDATEDATE = 739000, LASTUPDATETIME = 0, "
                                       "CUSTOMERDISCOUNT = 3"));
        s.Execute();
    }
    tr.Commit();
    db.Close();
}

double percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5))];
}

template <class F>
double timeMs(F&& f)
{
    QElapsedTimer t;
    t.start();
    f();
    return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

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
    fill(params, positions);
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
        open.push_back(timeMs([&] { dm.qryOImLst.Open(); }));
        dm.qryOImLst.Close();
        dm.qryOImLst.SetParam(QStringLiteral("FilterNDS10"), 1);
        dm.qryOImLst.Open();
        dm.qryOImLst.Close();
        dm.qryOImLst.SetParam(QStringLiteral("FilterNDS10"), 0);
        reopen.push_back(timeMs([&] { dm.qryOImLst.Open(); }));
        Query q(
            dm.tranOrvikClient, QStringLiteral("plain"),
            QStringLiteral(
                "SELECT DRUGID, OUTFORMID, MAKERID, INVITEMID, ISLIMITLIFE, NDS, PACK, OUTDATEMIN, REMSTOCK, "
                "DRUGOCOSTR, ISLIFEDRUG, MARGINPERCENT FROM TBLINVITEMS"));
        plain.push_back(timeMs([&] { q.Open(); }));
    }
    const int rows = dm.qryOImLst.RecordCount();
    std::vector<double> sqlOnly;
    for (int i = 0; i < 3; ++i) {
        fb::Statement st(dm.tranOrvikClient, dm.qryOImLst.SQL());
        for (const QString& name : dm.qryOImLst.ParamNames()) st.SetParam(name, dm.qryOImLst.Param(name));
        sqlOnly.push_back(timeMs([&] { st.FetchAll(); }));
    }
    const double openMs = percentile(open, 0.5), reopenMs = percentile(reopen, 0.5),
                 plainMs = percentile(plain, 0.5);
    std::printf(
        "open qryOImLst (%d rows):        %8.1f ms   baseline plain fetch %8.1f ms   ratio %.2f   (target < "
        "300 ms)\n",
        rows, openMs, plainMs, openMs / plainMs);
    std::printf("  of which the statement alone (fetch without the client copy): %.1f ms\n",
                percentile(sqlOnly, 0.5));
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
        keys.push_back(timeMs([&] { rules.SetRowQuantity(quantity); }));
        const QVariant inv = dm.qryOImLst.FieldByName(QStringLiteral("INVITEMID")).Value();
        trips.push_back(timeMs([&] {
            Query& upd = dm.SP_OIMUPDRECORD;
            upd.SetParam(QStringLiteral("ORDERID"), dm.CurrentOrderID);
            upd.SetParam(QStringLiteral("INVITEMID"), inv);
            upd.SetParam(QStringLiteral("DRUGCOUNT"), quantity + 1);
            upd.SetParam(QStringLiteral("DRUGOCOSTR"), 1.5);
            upd.ExecSQL();
            dm.tranOrvikClient.CommitRetaining();
        }));
    }
    const double k50 = percentile(keys, 0.5), k95 = percentile(keys, 0.95), t50 = percentile(trips, 0.5);
    std::printf(
        "keystroke (stock, price, write, commit, total): p50 %6.2f ms  p95 %6.2f ms   baseline bare "
        "write+commit p50 %6.2f ms"
        "   ratio p50 %.2f   (target p95 < 10 ms)\n",
        k50, k95, t50, k50 / t50);

    // Locating a title prefix in the client copy.
    const int titleField = dm.qryOImLst.FieldIndex(QStringLiteral("TITLE"));
    std::vector<double> locates, passes;
    TitlePrefixIndex locator(dm.qryOImLst);
    const double firstBuild = timeMs([&] { locator.FirstRowStartingWith(QStringLiteral("Я")); });
    for (int i = 0; i < 200; ++i) {
        const QString title = dm.qryOImLst.ValueAt(rng.bounded(rows), titleField).toString();
        const QString prefix = title.left(4 + rng.bounded(6)).toLower();
        int found = -1;
        locates.push_back(timeMs([&] { found = locator.FirstRowStartingWith(prefix); }));
        if (found != locatePrefix(dm.qryOImLst, titleField, prefix))
            std::printf("locator and plain scan disagree on %s\n", qPrintable(prefix));
        if (found < 0) std::printf("prefix not found: %s\n", qPrintable(prefix));
        qsizetype total = 0;
        passes.push_back(timeMs([&] {
            for (int row = 0; row < rows; ++row)
                total += dm.qryOImLst.ValueAt(row, titleField).toString().size();
        }));
        if (total == 0) std::printf("no titles\n");
    }
    const double l50 = percentile(locates, 0.5), l95 = percentile(locates, 0.95),
                 p50 = percentile(passes, 0.5);
    std::printf(
        "locate a title prefix:           p50 %6.3f ms  p95 %6.3f ms   baseline full pass %6.3f ms   ratio "
        "p50 %.2f"
        "   (target < 1 ms)\n",
        l50, l95, p50, l50 / p50);
    std::printf("  (prefix index of the keyboard search, prepared once per open: %.1f ms)\n", firstBuild);
    return 0;
}
