// The pages of the main window as the window opens them, on price lists of a pharmacy's real
// size: a generated catalogue (the distributor simulator's generator) received into a fresh
// database by the program's own import, plus 500 orders of 30 lines each (written by plain
// inserts: the orders with the values of a new order, the lines priced by SP_GETCOST, the
// totals set from the lines; the last 10 orders unsent, the rest sent).
//
// Each step runs what the window's handler runs, with the window's grid models bound:
//   OpenOrder(-1)        "Новый заказ" (the oldest empty order is reused after the first time)
//   OpenOrder(0)         the first activation: the oldest unsent order (30 lines checked)
//   filter "НДС 10%"     the filter box
//   maker                the maker box, a maker with many positions
//   search dialog        "Поиск": the price view's parameters copied, every row ("%")
//   search fragment      the dialog's query with a typed fragment ("%АМО%")
//   order list page      the order list reopened, one order's lines
//   changes page         OpenOrder on an unsent order after its prices changed (SP_FIXORDER)
// against a baseline taken in the same run: one plain fetch of the joined price list (drug,
// form and maker, sorted by their titles) through the same database layer. Every run of a step
// follows a run of the baseline, and the step's ratio is the median of its runs over those.
//
// Then the whole import of the 30,000-position archive into (a) a new database made by
// `orvik create-database`, empty and holding a 300-position list, and (b) the field version-8
// database (tests/data/field-version8, 300 positions) after the program upgraded it; a failed
// upgrade is reported and (b) skipped.
//
//   bench_pages [POSITIONS:MAKERS ...] [--no-import] [--server]
//       default: 30000:2000 100000:5000; --server: on a Firebird server (the import part is skipped)

#include "BenchCatalogue.h"
#include "BenchServer.h"
#include "CatalogueGenerator.h"
#include "IsqlDatabase.h"
#include "TestSupport.h"
#include "ZipWriter.h"
#include "common/Clock.h"
#include "common/OrvikError.h"
#include "database/DatabaseFile.h"
#include "database/datMain.h"
#include "database/fb/FbStatement.h"
#include "orders/LineOrderUi.h"
#include "orders/OrderItemRules.h"
#include "orders/OrderKeyEntry.h"
#include "orders/OrderLifecycle.h"
#include "orders/OrderMarks.h"
#include "reception/ArchiveImport.h"
#include "reception/ClientConfig.h"
#include "reception/DataModuleReceptionDb.h"
#include "reception/LineLogUi.h"
#include "shell/GridColumns.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace {

constexpr int kOrders = 500, kLinesPerOrder = 30, kUnsentOrders = 10;
constexpr double kSlowRunMs = 60000;  // a step slower than this is run once

struct Size {
    int positions, makers;
};

// A price-list archive of the generator, and the customer configuration the import reads.
QString writeArchive(const QString& folder, const Size& size)
{
    distributor::CatalogueOptions options;
    options.positions = size.positions;
    options.makers = size.makers;
    if (size.positions == 30000) {  // the proportions of the pharmacy that reported the slowness
        options.drugs = 12000;
        options.forms = 15000;
    }
    const QString archive = folder + QStringLiteral("data2-%1.zip").arg(size.positions);
    distributor::writeZip(archive, distributor::data2Members(distributor::buildCatalogue(options), 23));
    return archive;
}

TClientConfig customerConfig()
{
    TClientConfig config;
    config.CustomerDiscount = 3 * 10000;
    config.CalcMargin = 1;
    return config;
}

// The program's own import of an archive (what the receive does after the download).
void importArchive(TdmlMain& dm, const QString& archive)
{
    LineLogUi ui([](const QString&) {});
    DataModuleReceptionDb db(dm);
    QStringList summary;
    const TClientConfig config = customerConfig();
    ImportPriceArchive(archive, &config, false, ui, db, summary);
}

bool runOrvik(const QStringList& args, QString& error)
{
    QProcess p;
    p.start(testsupport::binDir() + QStringLiteral("/orvik"), args);
    if (!p.waitForFinished(600000)) {
        p.kill();
        error = QStringLiteral("did not finish");
        return false;
    }
    error = QString::fromUtf8(p.readAllStandardError()).trimmed();
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// 500 orders of 30 lines by plain inserts; returns the ids of the unsent ones.
std::vector<int> addOrders(TdmlMain& dm)
{
    fb::Transaction& tr = dm.tranOrvikClient;
    std::vector<int> stocked;
    {
        fb::Statement s(
            tr, QStringLiteral("SELECT INVITEMID FROM TBLINVITEMS WHERE REMSTOCK >= 5 ORDER BY INVITEMID"));
        for (const QVariantList& r : s.FetchAll()) stocked.push_back(r.value(0).toInt());
    }
    if (stocked.empty()) throw std::runtime_error("no position in stock to order");
    QRandomGenerator rng(17);
    fb::Statement order(
        tr, QStringLiteral("INSERT INTO TBLORDERS (ORDERDATE, ORDERNO, PAYTYPE, PAYDELAY, SUMMAR, "
                           "ISSENT, DESCRIPTION, ISFULLPRICE) VALUES (:D, 'НЗ', 1, 0, 0, :S, NULL, 1)"));
    fb::Statement ident(tr, QStringLiteral("SELECT GEN_ID(GEN_ORDERID, 0) FROM RDB$DATABASE"));
    fb::Statement line(
        tr, QStringLiteral("INSERT INTO TBLORDERITEMS (ORDERID, INVITEMID, DRUGCOUNT, DRUGOCOSTR) "
                           "VALUES (:O, :I, :C, (SELECT DRUGOCOSTR FROM SP_GETCOST(0, 0, 0, 0, :C, :I)))"));
    fb::Statement total(
        tr, QStringLiteral("UPDATE TBLORDERS O SET SUMMAR = (SELECT SUM(L.DRUGCOUNT * L.DRUGOCOSTR) "
                           "FROM TBLORDERITEMS L WHERE L.ORDERID = O.ORDERID), ORDERNO = ORDERID"));
    std::vector<int> unsent;
    for (int n = 0; n < kOrders; ++n) {
        const bool isUnsent = n >= kOrders - kUnsentOrders;
        order.SetParam(QStringLiteral("D"), QDateTime(QDate(2026, 1, 1).addDays(n / 2), QTime(0, 0)));
        order.SetParam(QStringLiteral("S"), isUnsent ? 0 : 1);
        order.Execute();
        const int id = static_cast<int>(ident.FetchAll().value(0).value(0).toLongLong());
        if (isUnsent) unsent.push_back(id);
        std::vector<int> taken;
        while (int(taken.size()) < kLinesPerOrder) {
            const int inv = stocked[rng.bounded(int(stocked.size()))];
            if (std::find(taken.begin(), taken.end(), inv) != taken.end()) continue;
            taken.push_back(inv);
            line.SetParam(QStringLiteral("O"), id);
            line.SetParam(QStringLiteral("I"), inv);
            line.SetParam(QStringLiteral("C"), 1 + rng.bounded(3));
            line.Execute();
        }
    }
    total.Execute();
    tr.CommitRetaining();
    return unsent;
}

// What the order page's grid shows at first: the cells of the rows in view.
qint64 paintVisible(const QAbstractItemModel& model, int rows = 30)
{
    qint64 n = 0;
    const int last = std::min(rows, model.rowCount());
    for (int r = 0; r < last; ++r)
        for (int c = 0; c < model.columnCount(); ++c) n += model.data(model.index(r, c)).toString().size();
    return n;
}

// The order page without widgets: the search text and the scrolled grid.
class PageView : public PriceSearchView {
public:
    QString SearchText() const override { return text; }
    void SetSearchText(const QString& t) override
    {
        if (t == text) return;
        text = t;
        if (entry) entry->SearchTextChanged();
    }
    void Beep() override {}
    void ShowScrolledToRow(int) override {}
    OrderKeyEntry* entry = nullptr;
    QString text;
};

struct StepResult {
    double ms = 0;
    double minMs = 0, maxMs = 0;
    double ratio = 0;  // median of the step's runs over the baseline run taken just before each
    int runs = 0;
    int rows = -1;
};

// The baseline fetch, timed once (set while a size is measured). Each run of a step is paired
// with a baseline run just before it, so a step's ratio does not move with the machine's
// speed over the minutes a size takes (this machine's speed drifts by up to half between
// steps while each step's own runs stay within a few percent).
std::function<double()> g_baselineRun;

// Median of several runs; `prepare` runs untimed before each run. One run only when the first
// is slower than kSlowRunMs, three when it is slower than a tenth of that.
StepResult measure(const std::function<void()>& prepare, const std::function<int()>& run, int wanted = 5)
{
    StepResult result;
    std::vector<double> samples, ratios;
    for (int i = 0; i < wanted; ++i) {
        const double base = g_baselineRun ? g_baselineRun() : 0;
        if (prepare) prepare();
        int rows = -1;
        samples.push_back(TimeMs([&] { rows = run(); }));
        if (base > 0) ratios.push_back(samples.back() / base);
        result.rows = rows;
        if (i == 0 && samples[0] > kSlowRunMs) break;
        if (i == 0 && samples[0] > kSlowRunMs / 10) wanted = std::min(wanted, 3);
    }
    result.ms = Percentile(samples, 0.5);
    result.minMs = *std::min_element(samples.begin(), samples.end());
    result.maxMs = *std::max_element(samples.begin(), samples.end());
    result.ratio = ratios.empty() ? 0 : Percentile(ratios, 0.5);
    result.runs = int(samples.size());
    return result;
}

struct SizeResult {
    double baselineMs = 0;
    std::map<std::string, StepResult> steps;
    std::vector<std::string> order;
};

// The name padded by characters, not bytes (the names hold Cyrillic letters).
std::string padded(const std::string& name)
{
    return QString::fromStdString(name).leftJustified(22).toStdString();
}

void printStep(const std::string& name, const StepResult& s)
{
    std::printf("  %s %10.1f ms  [%7.1f..%7.1f]  (%d run%s, %6d rows)  ratio %7.2f   %s\n",
                padded(name).c_str(), s.ms, s.minMs, s.maxMs, s.runs, s.runs == 1 ? " " : "s", s.rows,
                s.ratio, s.ratio <= 1.5 ? "ok (target <= 1.5x baseline)" : "OVER (target <= 1.5x baseline)");
    std::fflush(stdout);
}

SizeResult benchSize(const Size& size, const QString& work)
{
    SizeResult out;
    testsupport::TempProgramFolder home;
    BenchServer::PointAtNewDatabase();
    QElapsedTimer setup;
    setup.start();
    const QString archive = writeArchive(work, size);
    const fb::ConnectParams params = DatabaseConnectParams();
    CreateDatabase(params);

    TdmlMain dm;
    const double importMs = TimeMs([&] { importArchive(dm, archive); });
    const std::vector<int> unsent = addOrders(dm);
    const int priceRows =
        fb::Statement(dm.tranOrvikClient, QStringLiteral("SELECT COUNT(*) FROM TBLINVITEMS"))
            .FetchAll()
            .value(0)
            .value(0)
            .toInt();
    std::printf("\n%d positions, %d makers: %d price rows; import %.1f s, set-up %.1f s in all\n",
                size.positions, size.makers, priceRows, importMs / 1000, setup.elapsed() / 1000.0);
    std::fflush(stdout);

    LineOrderUi ui({}, {});
    OrderItemRules rules(dm, ui);
    OrderLifecycle lifecycle(dm, rules, ui);
    lifecycle.Quiet = true;
    PageView view;
    OrderKeyEntry entry(dm, rules, view);
    view.entry = &entry;
    InstallDrugSearchFields(dm);

    // The window's grids.
    GridModel orders(GridColumns::Orders()), detail(GridColumns::OrderDetail()),
        price(GridColumns::PriceList()), fix(GridColumns::FixOrder());
    orders.setDataset(&dm.qryOrders);
    detail.setDataset(&dm.qryOrderDetail);
    price.setDataset(&dm.qryOImLst);
    fix.setDataset(&dm.qryFixOrder);
    GridModel search(GridColumns::PriceList());
    search.setDataset(&dm.qryDrugSearch);

    // Baseline: the joined price list, sorted by the titles, fetched into a client copy.
    Query plain(
        dm.tranOrvikClient, QStringLiteral("plain"),
        QStringLiteral("SELECT I.INVITEMID, D.DRUGTITLE || ' ' || F.OUTFORMTITLE AS TITLE, M.MAKERTITLE, "
                       "I.DRUGOCOSTR, I.REMSTOCK, I.REMEXTRA, I.NDS, I.OUTDATEMIN, I.ISLIMITLIFE, I.PACK "
                       "FROM TBLINVITEMS I JOIN TBLDRUGS D ON D.DRUGID = I.DRUGID "
                       "JOIN TBLOUTFORMS F ON F.OUTFORMID = I.OUTFORMID "
                       "JOIN TBLMAKERS M ON M.MAKERID = I.MAKERID "
                       "ORDER BY D.DRUGTITLE, F.OUTFORMTITLE, M.MAKERTITLE"));
    plain.Open();  // warms the caches
    plain.Close();
    const StepResult base = measure([&] { plain.Close(); },
                                    [&] {
                                        plain.Open();
                                        return plain.RecordCount();
                                    });
    plain.Close();
    out.baselineMs = base.ms;
    g_baselineRun = [&plain] {
        plain.Close();
        const double ms = TimeMs([&] { plain.Open(); });
        plain.Close();
        return ms;
    };
    std::printf("  %-22s %10.1f ms  [%7.1f..%7.1f]  (%d runs, %6d rows)\n", "baseline: plain fetch", base.ms,
                base.minMs, base.maxMs, base.runs, base.rows);

    auto add = [&](const std::string& name, const StepResult& s) {
        out.steps[name] = s;
        out.order.push_back(name);
        printStep(name, s);
    };
    auto priceRowsShown = [&] {
        paintVisible(price);
        return dm.qryOImLst.Active() ? dm.qryOImLst.RecordCount() : 0;
    };

    // The window reads, with every open, the other orders' lines that mark positions as already
    // ordered (one statement), as its PriceViewReopened does.
    AlreadyOrdered marks;
    const auto readMarks = [&] {
        marks.Load(dm, dm.CurrentOrderID, ReadOrderingSettings(dm).orderedDays, Clock::today());
    };
    add("OpenOrder(-1)", measure({}, [&] {
            lifecycle.OpenOrder(-1);
            readMarks();
            return priceRowsShown();
        }));
    add("  of which marks", measure({}, [&] {
            readMarks();
            return int(marks.Positions().size());
        }));
    // The maker list alone, which OpenOrder opens on the way.
    add("  of which maker list", measure({}, [&] {
            dm.qryMakerList.Close();
            dm.qryMakerList.Open();
            return dm.qryMakerList.RecordCount();
        }));
    // The price grid alone, reopened with the open order's parameters.
    add("  of which price grid", measure({}, [&] {
            dm.qryOImLst.Close();
            dm.qryOImLst.Open();
            return priceRowsShown();
        }));
    add("OpenOrder(0)", measure({}, [&] {
            lifecycle.OpenOrder(0);
            readMarks();
            return priceRowsShown();
        }));
    add("filter НДС 10%", measure([&] { entry.ApplyPriceFilter(PriceFilter::All); },
                                  [&] {
                                      entry.ApplyPriceFilter(PriceFilter::Nds10);
                                      return priceRowsShown();
                                  }));
    entry.ApplyPriceFilter(PriceFilter::All);
    const int busyMaker =
        fb::Statement(dm.tranOrvikClient,
                      QStringLiteral("SELECT FIRST 1 MAKERID FROM TBLINVITEMS GROUP BY MAKERID "
                                     "ORDER BY COUNT(*) DESC"))
            .FetchAll()
            .value(0)
            .value(0)
            .toInt();
    add("maker change", measure([&] { entry.ApplyMaker(0); },
                                [&] {
                                    entry.ApplyMaker(busyMaker);
                                    return priceRowsShown();
                                }));
    entry.ApplyMaker(0);
    add("search dialog (\"%\")", measure([&] { dm.qryDrugSearch.Close(); },
                                         [&] {
                                             entry.BeginDrugSearch();
                                             paintVisible(search);
                                             return dm.qryDrugSearch.RecordCount();
                                         }));
    // The dialog's query alone, reopened with the parameters the dialog gave it.
    add("  of which search query", measure({}, [&] {
            dm.qryDrugSearch.Close();
            dm.qryDrugSearch.Open();
            return dm.qryDrugSearch.RecordCount();
        }));
    add("search fragment %АМО%", measure({}, [&] {
            // The dialog's timer: the same query with the typed fragment.
            dm.qryDrugSearch.Close();
            dm.qryDrugSearch.SetParam(QStringLiteral("Title"), DrugSearchPattern(QStringLiteral("АМО")));
            dm.qryDrugSearch.Open();
            paintVisible(search);
            return dm.qryDrugSearch.RecordCount();
        }));
    entry.EndDrugSearch(false);
    add("order list page", measure({}, [&] {
            lifecycle.CloseOrderViews();
            dm.qryOrders.Close();
            dm.qryOrders.Open();
            dm.qryOrders.Locate(QStringLiteral("ORDERID"), unsent.front());
            paintVisible(orders);
            rules.OrderDetailRefresh();
            paintVisible(detail);
            return dm.qryOrderDetail.RecordCount();
        }));
    // The changes page: the prices of an unsent order's positions moved since it was written.
    bool up = true;
    fb::Statement move(
        dm.tranOrvikClient,
        QStringLiteral("UPDATE TBLINVITEMS SET DRUGOCOSTR = DRUGOCOSTR * :F WHERE INVITEMID IN "
                       "(SELECT INVITEMID FROM TBLORDERITEMS WHERE ORDERID = :O)"));
    const int changed = unsent.back();
    add("changes page", measure(
                            [&] {
                                lifecycle.CloseOrderViews();
                                move.SetParam(QStringLiteral("F"), up ? 1.1 : 1 / 1.1);
                                move.SetParam(QStringLiteral("O"), changed);
                                move.Execute();
                                dm.tranOrvikClient.CommitRetaining();
                                up = !up;
                            },
                            [&] {
                                lifecycle.OpenOrder(changed);
                                paintVisible(fix);
                                return dm.qryFixOrder.RecordCount();
                            }));
    if (out.steps["changes page"].rows <= 0)
        std::printf("  warning: the changes page showed no correction\n");
    // The 150 ms answer is the target at the distributor's size (30,000); larger lists are
    // measured for their growth.
    if (size.positions <= 30000)
        std::printf("  search fragment within 150 ms: %s\n",
                    out.steps["search fragment %АМО%"].ms <= 150 ? "ok" : "OVER");
    lifecycle.CloseOrderViews();
    g_baselineRun = nullptr;
    return out;
}

// (a) a database made by `orvik create-database`, (b) the field version-8 database upgraded by
// the program; the same archive imported into each, twice (new rows, then all rows matched).
// The field database holds a list of 300 positions, so its first import also records what the
// new list changed (30,000 new positions); a new database's first list has nothing to be
// compared with. So (a) is measured twice: empty, and holding a list of 300 positions received
// first (untimed), which is the same job as (b)'s; the target compares (b) with the latter.
// Three rounds, each on fresh databases in turn; the ratios are the medians of each round's.
void benchUpgradedImport(const QString& work)
{
    std::printf(
        "\nimport of the 30,000-position archive: (a) new database, (b) field version-8 database "
        "upgraded; 3 rounds\n");
    const QString archive = writeArchive(work, {30000, 2000});
    const QString previous = writeArchive(work, {300, 30});
    using Pair = std::array<double, 2>;  // first import, second import
    auto onNewDatabase = [&](bool withPrevious) -> std::optional<Pair> {
        testsupport::TempProgramFolder home;
        QString error;
        if (!runOrvik({QStringLiteral("--home"), home.path(), QStringLiteral("create-database")}, error)) {
            std::printf("  (a) orvik create-database failed: %s\n", qPrintable(error));
            return std::nullopt;
        }
        TdmlMain dm;
        if (withPrevious) importArchive(dm, previous);
        Pair ms{};
        for (double& t : ms) t = TimeMs([&] { importArchive(dm, archive); });
        return ms;
    };
    auto onFieldDatabase = [&]() -> std::optional<Pair> {
        testsupport::TempProgramFolder home;
        testsupport::InstallIsqlDatabase(home, testsupport::fielddb::Version8());
        QString message;
        TdmlMain dm([&message](const QString& m) { message = m; });
        if (dm.UpgradeFailed()) {
            std::printf("  (b) UPGRADE FAILED, the field database was not measured:\n      %s\n",
                        qPrintable(message.simplified()));
            return std::nullopt;
        }
        Pair ms{};
        for (double& t : ms) t = TimeMs([&] { importArchive(dm, archive); });
        return ms;
    };
    std::vector<double> empty[2], a[2], b[2], ratio[2], ratioEmpty[2];
    for (int round = 0; round < 3; ++round) {
        const std::optional<Pair> e = onNewDatabase(false), p = onNewDatabase(true), f = onFieldDatabase();
        if (!e || !p || !f) return;
        for (int i = 0; i < 2; ++i) {
            empty[i].push_back((*e)[i]);
            a[i].push_back((*p)[i]);
            b[i].push_back((*f)[i]);
            ratio[i].push_back((*f)[i] / (*p)[i]);
            ratioEmpty[i].push_back((*f)[i] / (*e)[i]);
        }
    }
    auto line = [](const char* name, std::vector<double>(&ms)[2]) {
        std::printf("  %-36s first import %6.2f s   second import %6.2f s\n", name,
                    Percentile(ms[0], 0.5) / 1000, Percentile(ms[1], 0.5) / 1000);
    };
    line("(a) new database, empty:", empty);
    line("(a) new database, 300 positions:", a);
    line("(b) upgraded database, 300 positions:", b);
    for (int i = 0; i < 2; ++i) {
        const double r = Percentile(ratio[i], 0.5);
        std::printf("  ratio b/a, %s import: %.2f   %s   (over the empty new database: %.2f)\n",
                    i == 0 ? "first" : "second", r, r <= 1.2 ? "ok (target <= 1.2)" : "OVER (target <= 1.2)",
                    Percentile(ratioEmpty[i], 0.5));
    }
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    BenchServer::TakeFlag(argc, argv);
    std::printf("database: %s\n", qPrintable(BenchServer::Where()));
    std::vector<Size> sizes;
    // The import part works on program folders' own files and `orvik`: embedded only.
    bool withImport = !BenchServer::Active();
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg == QLatin1String("--no-import")) {
            withImport = false;
            continue;
        }
        const QStringList parts = arg.split(QLatin1Char(':'));
        sizes.push_back({parts.value(0).toInt(), parts.value(1).toInt()});
    }
    if (sizes.empty()) sizes = {{30000, 2000}, {100000, 5000}};
    QTemporaryDir work;
    const QString folder = work.path() + QLatin1Char('/');

    std::vector<SizeResult> results;
    try {
        for (const Size& size : sizes) results.push_back(benchSize(size, folder));
    } catch (const OrvikError& e) {
        std::printf("failed: %s\n", qPrintable(e.message()));
        return 1;
    } catch (const std::exception& e) {
        std::printf("failed: %s\n", e.what());
        return 1;
    }
    // Growth: a step's own time, and its ratio's growth, i.e. its growth over the baseline's
    // (the plain fetch of the same rows does not grow linearly on a real machine either: the
    // sort and the caches). A step grows linearly when either is within the target.
    for (size_t i = 1; i < results.size(); ++i) {
        const double expected = double(sizes[i].positions) / sizes[i - 1].positions;
        const double limit = expected * 4 / 3.33;
        std::printf(
            "\ngrowth %d -> %d positions (linear: %.1fx, target within %.1fx, or within 1.2x the "
            "baseline's growth)\n",
            sizes[i - 1].positions, sizes[i].positions, expected, limit);
        std::printf("  %-22s %8.2fx\n", "baseline", results[i].baselineMs / results[i - 1].baselineMs);
        for (const std::string& name : results[i].order) {
            const StepResult& now = results[i].steps[name];
            const StepResult& before = results[i - 1].steps[name];
            const double g = now.ms / before.ms;
            const double relative = now.ratio / before.ratio;
            std::printf("  %s %8.2fx   over the baseline's %5.2fx   %s\n", padded(name).c_str(), g, relative,
                        g <= limit || relative <= 1.2 ? "ok" : "OVER");
        }
    }
    if (withImport) {
        try {
            benchUpgradedImport(folder);
        } catch (const OrvikError& e) {
            std::printf("import benchmark failed: %s\n", qPrintable(e.message()));
        } catch (const std::exception& e) {
            std::printf("import benchmark failed: %s\n", e.what());
        }
    }
    return 0;
}
