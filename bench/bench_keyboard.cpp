// Keyboard entry on a large price list, measured through the order page's key rules:
//   search keystroke  one search character typed into the grid: append, upper-case, locate the
//                     first title with that prefix in the client copy, move the cursor, scroll
//                     the grid model (row shown with the rows after it), margin price
//                     baseline: the same locate as a plain scan that upper-cases every title
//                     per keystroke (what a search without a prepared column costs)
//   quantity digit    one digit typed on a row: stock check, price from SP_GETCOST, write with
//                     SP_OIMUPDRECORD, commit-retaining, order total, the grid model told
//                     baseline: a bare round trip (one-row select + commit-retaining)
// The grid itself is a DatasetModel (what the window's grid listens to); painting is not part
// of this figure. Each figure is printed next to its baseline, measured in the same run.
//
//   bench_keyboard [POSITIONS] [--server]      default: 30000; --server: on a Firebird server

#include "BenchCatalogue.h"
#include "BenchServer.h"
#include "TestSupport.h"
#include "database/DatabaseFile.h"
#include "database/DatasetModel.h"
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

// The order page without widgets: the search text, and the grid model scrolled by row.
class BenchView : public PriceSearchView {
public:
    explicit BenchView(DatasetModel& model) : model_(model) {}
    QString SearchText() const override { return text; }
    void SetSearchText(const QString& t) override
    {
        if (t == text) return;
        text = t;
        if (entry) entry->SearchTextChanged();
    }
    void Beep() override { ++beeps; }
    void ShowScrolledToRow(int row) override
    {
        // What the grid asks of its model to bring the rows into view: their cells.
        const int last = std::min(row + 30, model_.rowCount() - 1);
        for (int r = row; r <= last; ++r)
            for (int c = 0; c < model_.columnCount(); ++c)
                touched += model_.index(r, c).data().toString().size();
    }
    OrderKeyEntry* entry = nullptr;
    QString text;
    int beeps = 0;
    qint64 touched = 0;

private:
    DatasetModel& model_;
};

// Locating by upper-casing every title on every keystroke.
int plainScan(Dataset& ds, int titleField, const QString& prefix)
{
    const QString t = prefix.toUpper();
    for (int row = 0; row < ds.RecordCount(); ++row)
        if (ds.ValueAt(row, titleField).toString().toUpper().startsWith(t)) return row;
    return -1;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    BenchServer::TakeFlag(argc, argv);
    const int positions = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 30000;
    testsupport::TempProgramFolder home;
    BenchServer::PointAtNewDatabase();
    std::printf("database: %s\n", qPrintable(BenchServer::Where()));
    const fb::ConnectParams params = DatabaseConnectParams();
    QElapsedTimer fillTimer;
    fillTimer.start();
    CreateDatabase(params);
    FillBenchCatalogue(params, positions,
                       BenchCatalogueOptions{.seed = 8, .mixedCaseTitles = true, .minStock = 100});
    std::printf("price list: %d positions (filled in %.1f s)\n", positions, fillTimer.elapsed() / 1000.0);

    TdmlMain dm;
    LineOrderUi ui({}, {});
    OrderItemRules rules(dm, ui);
    OrderLifecycle lifecycle(dm, rules, ui);
    lifecycle.Quiet = true;
    DatasetModel model(dm.qryOImLst, {{QStringLiteral("TITLE"), QString()},
                                      {QStringLiteral("MAKERTITLE"), QString()},
                                      {QStringLiteral("REMAINDER"), QString()},
                                      {QStringLiteral("IDRUGOCOSTR"), QString()},
                                      {QStringLiteral("DRUGCOUNT"), QString()},
                                      {QStringLiteral("TOTALCOST"), QString()}});
    BenchView view(model);
    OrderKeyEntry entry(dm, rules, view);
    view.entry = &entry;
    lifecycle.OpenOrder(-1);
    Query& lst = dm.qryOImLst;
    const int rows = lst.RecordCount();
    const int titleField = lst.FieldIndex(QStringLiteral("TITLE"));

    // Preparing the titles, which opening the price view does once.
    std::vector<double> prepare;
    for (int i = 0; i < 5; ++i) {
        TitlePrefixIndex fresh(lst);
        prepare.push_back(TimeMs([&] { fresh.FirstRowStartingWith(QStringLiteral("А")); }));
    }

    // Search keystrokes: the first letters of titles picked over the whole list, typed one by
    // one in lower case, and one letter that leads nowhere at the end of each word.
    QRandomGenerator rng(5);
    std::vector<double> search, refused, scan;
    for (int word = 0; word < 300; ++word) {
        view.SetSearchText(QString());
        const QString title = lst.ValueAt(rng.bounded(rows), titleField).toString().toLower();
        const QString letters = title.left(std::min<qsizetype>(
            8, title.indexOf(QLatin1Char(' ')) > 0 ? title.indexOf(QLatin1Char(' ')) : title.size()));
        QString typed;
        for (QChar c : letters) {
            if (ClassifyTypedChar(c) != TypedCharKind::Search) break;
            typed += c;
            search.push_back(TimeMs([&] { entry.KeyPress(c, true); }));
            scan.push_back(TimeMs([&] { plainScan(lst, titleField, typed); }));
        }
        const int beeps = view.beeps;
        refused.push_back(TimeMs([&] { entry.KeyPress(QChar(u'Ъ'), true); }));
        if (view.beeps != beeps + 1) std::printf("warning: a letter leading nowhere was not refused\n");
    }
    std::printf(
        "search keystroke (%zu typed, %d rows): p50 %.3f ms  p95 %.3f ms  max %.3f ms   "
        "baseline plain scan p50 %.3f ms  p95 %.3f ms   ratio p95 %.3f   (target < 5 ms)\n",
        search.size(), rows, Percentile(search, 0.5), Percentile(search, 0.95), Percentile(search, 1.0),
        Percentile(scan, 0.5), Percentile(scan, 0.95), Percentile(search, 0.95) / Percentile(scan, 0.95));
    std::printf("  refused letter (beep, shortened, searched again): p50 %.3f ms  p95 %.3f ms\n",
                Percentile(refused, 0.5), Percentile(refused, 0.95));
    std::vector<double> open;
    for (int i = 0; i < 3; ++i) {
        lst.Close();
        open.push_back(TimeMs([&] { lst.Open(); }));
    }
    std::printf(
        "  titles prepared once per open of the price view: %.1f ms (of %.1f ms for the whole open)\n",
        Percentile(prepare, 0.5), Percentile(open, 0.5));

    // Quantity digits: a first digit on a row without a quantity, a second digit, then a first
    // digit on a row that has one (the old quantity is removed, then the digit written).
    view.SetSearchText(QString());
    std::vector<double> first, second, retyped, direct, roundTrip;
    Query probe(dm.tranOrvikClient, QStringLiteral("probe"),
                QStringLiteral("SELECT REMSTOCK FROM TBLINVITEMS WHERE INVITEMID = :ID"));
    for (int i = 0; i < 120; ++i) {
        lst.MoveTo(rng.bounded(rows));
        first.push_back(TimeMs([&] { entry.KeyPress(QChar(u'1'), true); }));
        second.push_back(TimeMs([&] { entry.KeyPress(QChar(u'2'), true); }));
        lst.MoveTo(lst.Row());  // the cursor moves: the number is over
        retyped.push_back(TimeMs([&] { entry.KeyPress(QChar(u'3'), true); }));
        // The same write by the item rules alone, without the key handling around it.
        direct.push_back(TimeMs([&] { rules.SetRowQuantity(4); }));
        roundTrip.push_back(TimeMs([&] {
            probe.Close();
            probe.SetParam(QStringLiteral("ID"), lst.FieldByName(QStringLiteral("INVITEMID")).Value());
            probe.Open();
            dm.tranOrvikClient.CommitRetaining();
        }));
    }
    std::vector<double> all = first;
    all.insert(all.end(), second.begin(), second.end());
    all.insert(all.end(), retyped.begin(), retyped.end());
    std::printf(
        "quantity digit (%zu typed): p50 %.2f ms  p95 %.2f ms  max %.2f ms   baseline item rules alone "
        "p50 %.2f ms  p95 %.2f ms   ratio p95 %.2f   (target p95 < 15 ms)\n",
        all.size(), Percentile(all, 0.5), Percentile(all, 0.95), Percentile(all, 1.0),
        Percentile(direct, 0.5), Percentile(direct, 0.95), Percentile(all, 0.95) / Percentile(direct, 0.95));
    std::printf(
        "  first digit p95 %.2f ms, next digit p95 %.2f ms, first digit over an old quantity p95 %.2f ms "
        "(two writes)\n",
        Percentile(first, 0.95), Percentile(second, 0.95), Percentile(retyped, 0.95));
    std::printf("  bare round trip (one-row select + commit-retaining): p50 %.3f ms\n",
                Percentile(roundTrip, 0.5));
    return 0;
}
