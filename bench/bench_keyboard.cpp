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
//   bench_keyboard [POSITIONS]      default: 30000

#include "TestSupport.h"
#include "database/DatabaseFile.h"
#include "database/DatasetModel.h"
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

const char* const kSyllables[] = {"АН", "ТА", "РО",  "МЕ", "ЛИ",  "КС", "ВА", "ДО", "ФЕ", "НИ",
                                  "ЗО", "ЦИ", "ПРО", "ГЕ", "БРО", "ЮС", "Ё",  "ми", "ль"};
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
    QRandomGenerator rng(8);
    const int drugs = std::max(1, positions * 2 / 5), forms = std::max(1, positions / 2),
              makers = std::max(1, positions / 15);
    fb::Database db(params);
    db.Open();
    fb::Transaction tr(db);
    {
        fb::Statement s(tr, QStringLiteral("INSERT INTO TBLDRUGS VALUES (:ID, :T, 0)"));
        for (int i = 1; i <= drugs; ++i) {
            s.SetParam(QStringLiteral("ID"), i);
            s.SetParam(QStringLiteral("T"), word(rng, 3 + i % 3) + QStringLiteral(" ") + QString::number(i));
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
            tr, QStringLiteral("INSERT INTO TBLINVITEMS (DRUGID, OUTFORMID, MAKERID, DRUGOCOSTR, NDS, "
                               "REMSTOCK, REMEXTRA, OUTDATEMIN, ISLIMITLIFE, PACK, ISLIFEDRUG, "
                               "MARGINPERCENT) VALUES (:D, :F, :M, :P, :N, :R, :E, :O, :L, '10', :V, 10)"));
        for (int i = 0; i < positions; ++i) {
            s.SetParam(QStringLiteral("D"), 1 + rng.bounded(drugs));
            s.SetParam(QStringLiteral("F"), 1 + rng.bounded(forms));
            s.SetParam(QStringLiteral("M"), 1 + rng.bounded(makers));
            s.SetParam(QStringLiteral("P"), 1.0 + rng.bounded(200000) / 100.0);
            s.SetParam(QStringLiteral("N"), (i % 3) == 0 ? 18 : (i % 3) == 1 ? 10 : 0);
            s.SetParam(QStringLiteral("R"), 100 + rng.bounded(500));
            s.SetParam(QStringLiteral("E"), rng.bounded(100));
            s.SetParam(QStringLiteral("O"), QDate(2027, 1, 1).addDays(rng.bounded(900)));
            s.SetParam(QStringLiteral("L"), i % 20 == 0 ? 1 : 0);
            s.SetParam(QStringLiteral("V"), i % 7 == 0 ? 1 : 0);
            s.Execute();
        }
    }
    {
        fb::Statement s(tr,
                        QStringLiteral("UPDATE TBLSETTINGS SET LASTUPDATEDATE = 739000, LASTUPDATETIME = 0"));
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
        prepare.push_back(timeMs([&] { fresh.FirstRowStartingWith(QStringLiteral("А")); }));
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
            search.push_back(timeMs([&] { entry.KeyPress(c, true); }));
            scan.push_back(timeMs([&] { plainScan(lst, titleField, typed); }));
        }
        const int beeps = view.beeps;
        refused.push_back(timeMs([&] { entry.KeyPress(QChar(u'Ъ'), true); }));
        if (view.beeps != beeps + 1) std::printf("warning: a letter leading nowhere was not refused\n");
    }
    std::printf(
        "search keystroke (%zu typed, %d rows): p50 %.3f ms  p95 %.3f ms  max %.3f ms   "
        "baseline plain scan p50 %.3f ms  p95 %.3f ms   ratio p95 %.3f   (target < 5 ms)\n",
        search.size(), rows, percentile(search, 0.5), percentile(search, 0.95), percentile(search, 1.0),
        percentile(scan, 0.5), percentile(scan, 0.95), percentile(search, 0.95) / percentile(scan, 0.95));
    std::printf("  refused letter (beep, shortened, searched again): p50 %.3f ms  p95 %.3f ms\n",
                percentile(refused, 0.5), percentile(refused, 0.95));
    std::vector<double> open;
    for (int i = 0; i < 3; ++i) {
        lst.Close();
        open.push_back(timeMs([&] { lst.Open(); }));
    }
    std::printf(
        "  titles prepared once per open of the price view: %.1f ms (of %.1f ms for the whole open)\n",
        percentile(prepare, 0.5), percentile(open, 0.5));

    // Quantity digits: a first digit on a row without a quantity, a second digit, then a first
    // digit on a row that has one (the old quantity is removed, then the digit written).
    view.SetSearchText(QString());
    std::vector<double> first, second, retyped, direct, roundTrip;
    Query probe(dm.tranOrvikClient, QStringLiteral("probe"),
                QStringLiteral("SELECT REMSTOCK FROM TBLINVITEMS WHERE INVITEMID = :ID"));
    for (int i = 0; i < 120; ++i) {
        lst.MoveTo(rng.bounded(rows));
        first.push_back(timeMs([&] { entry.KeyPress(QChar(u'1'), true); }));
        second.push_back(timeMs([&] { entry.KeyPress(QChar(u'2'), true); }));
        lst.MoveTo(lst.Row());  // the cursor moves: the number is over
        retyped.push_back(timeMs([&] { entry.KeyPress(QChar(u'3'), true); }));
        // The same write by the item rules alone, without the key handling around it.
        direct.push_back(timeMs([&] { rules.SetRowQuantity(4); }));
        roundTrip.push_back(timeMs([&] {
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
        all.size(), percentile(all, 0.5), percentile(all, 0.95), percentile(all, 1.0),
        percentile(direct, 0.5), percentile(direct, 0.95), percentile(all, 0.95) / percentile(direct, 0.95));
    std::printf(
        "  first digit p95 %.2f ms, next digit p95 %.2f ms, first digit over an old quantity p95 %.2f ms "
        "(two writes)\n",
        percentile(first, 0.95), percentile(second, 0.95), percentile(retyped, 0.95));
    std::printf("  bare round trip (one-row select + commit-retaining): p50 %.3f ms\n",
                percentile(roundTrip, 0.5));
    return 0;
}
