// A pharmacy's working day in one process, at real size, watching the program's memory and the
// time of each kind of step. The day is cut into hours; each hour receives the distributor's
// changing list of 30,000 positions through the distributor simulator (as "Получить" does),
// types orders key by key through the order page's key rules (search letters, then quantity
// digits, 30 lines an order), sends them to the simulator and exports the price list in each of
// the four formats. The window's widgets are not part of it: what runs is the core the window
// and `orvik` both run, with the engine configuration the packaged program folder carries
// (SOAK_MACHINE_ENGINE=1: the machine's as installed).
//
// A virtual machine's pace moves by a third and more over minutes, the same for every step. So
// each hour also times a fixed piece of work, a plain prepared check-then-insert loop into a
// scratch database, before and after the hour's steps, and each step's time is taken against
// that hour's pace. After each hour it prints the resident memory and the time of each step.
// The run fails (exit 1) when the resident memory grows by more than 10 % from the end of the
// second hour on, or when a step's time against the pace drifts by more than 20 %: the median
// of the last three hours against the median of the first three (a single hour's figure moves
// with whatever else the machine did in it; each is printed too).
//
//   bench_soak [HOURS] [POSITIONS]        defaults: 10 hours (10 receives, 20 orders), 30000

#include "BenchCatalogue.h"
#include "BenchEngine.h"
#include "CatalogueGenerator.h"
#include "SimulatorProcess.h"
#include "TestSupport.h"
#include "ZipWriter.h"
#include "common/OrvikError.h"
#include "database/DatabaseFile.h"
#include "database/DatasetModel.h"
#include "database/datMain.h"
#include "database/fb/FbStatement.h"
#include "exchange/AutoExport.h"
#include "exchange/ExportWriter.h"
#include "exchange/uExport.h"
#include "orders/LineOrderUi.h"
#include "orders/OrderItemRules.h"
#include "orders/OrderKeyEntry.h"
#include "orders/OrderLifecycle.h"
#include "orders/OrderSend.h"
#include "orders/SettingsOrderModem.h"
#include "reception/DataModuleReceptionDb.h"
#include "reception/LineLogUi.h"
#include "reception/ReceiveOperation.h"
#include "reception/ReceptionSession.h"
#include "transport/HttpRecords.h"
#include "update/UpdateCheck.h"
#include "update/UpdateWindow.h"

#include "AccessCodeEncoder.h"

#include <unistd.h>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <cstdio>
#include <map>
#include <vector>

namespace {

// Lines of the pace loop: about a third of a second on the machine the figures were taken on.
constexpr int kPaceLines = 30000;

qint64 residentKiB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * (::sysconf(_SC_PAGESIZE) / 1024) : -1;
}

// The engine's own account of the database: how far garbage collection is held back (the
// oldest active and oldest snapshot against the next transaction) and, per table, the reads
// of back versions and the index reads since the start, which show where time goes when a
// step slows down over the day.
QString engineState(fb::Database& database)
{
    fb::Transaction tr(database);
    QString out;
    {
        fb::Statement st(tr, QStringLiteral("SELECT MON$OLDEST_TRANSACTION, MON$OLDEST_ACTIVE, "
                                            "MON$OLDEST_SNAPSHOT, MON$NEXT_TRANSACTION, MON$PAGES "
                                            "FROM MON$DATABASE"));
        const QList<QVariantList> rows = st.FetchAll();
        if (!rows.isEmpty())
            out += QStringLiteral(
                       "  transactions: oldest %1, oldest active %2, oldest snapshot %3, next %4; "
                       "pages %5\n")
                       .arg(rows[0][0].toString(), rows[0][1].toString(), rows[0][2].toString(),
                            rows[0][3].toString(), rows[0][4].toString());
    }
    {
        fb::Statement st(
            tr, QStringLiteral("SELECT MON$TRANSACTION_ID, MON$ATTACHMENT_ID, MON$TIMESTAMP, "
                               "MON$TOP_TRANSACTION, MON$OLDEST_TRANSACTION, MON$OLDEST_ACTIVE, "
                               "MON$ISOLATION_MODE, MON$READ_ONLY FROM MON$TRANSACTIONS ORDER BY 1"));
        for (const QVariantList& r : st.FetchAll()) {
            QStringList cells;
            for (const QVariant& v : r) cells << v.toString();
            out += QStringLiteral("  transaction: ") + cells.join(QLatin1Char(' ')) + QLatin1Char('\n');
        }
    }
    fb::Statement st(
        tr, QStringLiteral(
                "SELECT TRIM(t.MON$TABLE_NAME), r.MON$RECORD_IDX_READS, r.MON$RECORD_SEQ_READS, "
                "r.MON$BACKVERSION_READS, r.MON$RECORD_PURGES, r.MON$RECORD_EXPUNGES, "
                "r.MON$RECORD_UPDATES, r.MON$RECORD_INSERTS, r.MON$RECORD_DELETES "
                "FROM MON$TABLE_STATS t JOIN MON$RECORD_STATS r ON r.MON$STAT_ID = t.MON$RECORD_STAT_ID "
                "WHERE t.MON$STAT_GROUP = 0 AND t.MON$TABLE_NAME NOT STARTING WITH 'RDB$' "
                "AND t.MON$TABLE_NAME NOT STARTING WITH 'MON$' ORDER BY 1"));
    for (const QVariantList& r : st.FetchAll())
        out += QStringLiteral("  %1: idx %2 seq %3 backver %4 purge %5 expunge %6 upd %7 ins %8 del %9\n")
                   .arg(r[0].toString(), -22)
                   .arg(r[1].toLongLong())
                   .arg(r[2].toLongLong())
                   .arg(r[3].toLongLong())
                   .arg(r[4].toLongLong())
                   .arg(r[5].toLongLong())
                   .arg(r[6].toLongLong())
                   .arg(r[7].toLongLong())
                   .arg(r[8].toLongLong());
    tr.Commit();
    return out;
}

class QuietUpdateWindow : public UpdateWindow {
public:
    void Pause(int) override {}
};

class SearchView : public PriceSearchView {
public:
    explicit SearchView(DatasetModel& model) : model_(model) {}
    QString SearchText() const override { return text; }
    void SetSearchText(const QString& t) override
    {
        if (t == text) return;
        text = t;
        if (entry) entry->SearchTextChanged();
    }
    void Beep() override {}
    void ShowScrolledToRow(int row) override
    {
        const int last = std::min(row + 30, model_.rowCount() - 1);
        for (int r = row; r <= last; ++r)
            for (int c = 0; c < model_.columnCount(); ++c)
                touched += model_.index(r, c).data().toString().size();
    }
    OrderKeyEntry* entry = nullptr;
    QString text;
    qint64 touched = 0;

private:
    DatasetModel& model_;
};

class SendUi : public LineOrderUi {
public:
    SendUi() : LineOrderUi({}, [this](const QString& m) { message = m; }) {}
    QString message;
};

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int hours = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 10;
    const int positions = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 30000;
    QTemporaryDir engine;
    if (!qEnvironmentVariableIsSet("SOAK_MACHINE_ENGINE"))
        UsePackagedEngine(PackagedEngineRoot(engine.path()));
    testsupport::TempProgramFolder home;
    CreateDatabase(DatabaseConnectParams());

    QTemporaryDir root;
    distributor::GeneratorOptions tree;
    tree.outDir = root.path();
    tree.catalogue.positions = positions;
    distributor::CustomerSpec customer{QStringLiteral("0042"), QStringLiteral("secret12"), false,
                                       QStringLiteral("0"), 0};
    tree.customers = {customer};
    distributor::generateTree(tree);
    testsupport::SimulatorProcess server(root.path());
    if (!server.running()) {
        std::printf("the simulator did not start: %s\n", server.startError().constData());
        return 2;
    }
    qputenv("ORVIK_SERVER", server.address().toUtf8());
    distributor::Catalogue list = distributor::buildCatalogue(tree.catalogue);
    const QString published = root.path() + QStringLiteral("/ORVIK/DATA/COMMON/data2.zip");

    TdmlMain dm;
    {
        fb::Statement code(dm.tranOrvikClient, QStringLiteral("UPDATE TBLSETTINGS SET CLIENT_CODE = :C"));
        code.SetParam(QStringLiteral("C"),
                      *distributor::encodeAccessCode(customer.httpId, customer.password));
        code.Execute();
        dm.tranOrvikClient.CommitRetaining();
    }
    PrepareReceptionSession(dm, [](const QString& m) { std::printf("session: %s\n", qPrintable(m)); });
    // The receive's log lines with the time each came out (a line comes out when the next
    // begins, so the time from the line before is the line's own step).
    QElapsedTimer logClock;
    std::vector<std::pair<QString, qint64>> logTimes;
    LineLogUi log([&](const QString& line) { logTimes.emplace_back(line, logClock.elapsed()); });
    DataModuleReceptionDb db(dm);
    std::unique_ptr<ModemLink> modem = MakeReceptionModem(dm, log);
    UpdateCheck updates(
        db, log, [] { return std::make_unique<QuietUpdateWindow>(); }, RenewCaller::CommandLine);
    WaitingExportUi exportUi;
    AutoExport autoExport(dm, exportUi);

    SendUi ui;
    OrderItemRules rules(dm, ui);
    OrderLifecycle lifecycle(dm, rules, ui);
    lifecycle.Quiet = true;
    DatasetModel model(dm.qryOImLst, {{QStringLiteral("TITLE"), QString()},
                                      {QStringLiteral("MAKERTITLE"), QString()},
                                      {QStringLiteral("REMAINDER"), QString()},
                                      {QStringLiteral("IDRUGOCOSTR"), QString()},
                                      {QStringLiteral("DRUGCOUNT"), QString()},
                                      {QStringLiteral("TOTALCOST"), QString()}});
    SearchView view(model);
    OrderKeyEntry entry(dm, rules, view);
    view.entry = &entry;
    QRandomGenerator rng(17);

    const auto receive = [&] {
        logTimes.clear();
        logClock.start();
        ReceiveOperation operation(db, log, *modem, updates, autoExport, CurrentConnectInfo(),
                                   AuthInfo.get());
        operation.Run();
        log.Flush();
    };
    // One order of 30 lines typed as a clerk types them: a few letters of a title, then the
    // quantity's digits, then the next title.
    const auto typeOrder = [&] {
        lifecycle.OpenOrder(-1);
        Query& lst = dm.qryOImLst;
        const int titleField = lst.FieldIndex(QStringLiteral("TITLE"));
        for (int line = 0; line < 30; ++line) {
            view.SetSearchText(QString());
            const QString title =
                lst.ValueAt(rng.bounded(lst.RecordCount()), titleField).toString().toLower();
            for (QChar c : title.left(5)) {
                if (ClassifyTypedChar(c) != TypedCharKind::Search) break;
                entry.KeyPress(c, true);
            }
            entry.KeyPress(QChar(u'1' + rng.bounded(9)), true);
            entry.KeyPress(QChar(u'0'), true);
            lst.MoveTo(lst.Row());  // the cursor moves on: the number is over
        }
        return dm.CurrentOrderID;
    };
    const auto send = [&](int orderId) {
        Query& orders = dm.qryOrders;
        orders.Close();
        orders.Open();
        if (!orders.Locate(QStringLiteral("ORDERID"), orderId)) throw OrvikError(QStringLiteral("no order"));
        NoOrderModem none;
        if (!SendOrder(dm, lifecycle, ui, none, CurrentConnectInfo(), AuthInfo.get()))
            throw OrvikError(QStringLiteral("not sent: ") + ui.message);
    };
    const int formats[] = {ExportXls, ExportDbf, ExportCsv, ExportXlsx};

    std::map<std::string, std::vector<double>> times;  // per kind of step, an hour's time / its pace
    std::vector<qint64> resident;
    std::printf("a day of %d hours on %d positions; resident memory at start %lld KiB\n", hours, positions,
                static_cast<long long>(residentKiB()));
    try {
        // The morning: yesterday's list is there already.
        receive();
        std::printf("yesterday's list received; resident memory %lld KiB\n",
                    static_cast<long long>(residentKiB()));
        for (int hour = 1; hour <= hours; ++hour) {
            list = distributor::dailyVariant(list);
            distributor::writeZip(published, distributor::data2Members(list, 23));
            const QString paceFile = root.filePath(QStringLiteral("pace.fdb"));
            const double paceBefore = PlainInsertLoopMs(paceFile, kPaceLines);
            std::map<std::string, double> hourTimes;
            hourTimes["receive"] = TimeMs(receive);
            double typing = 0, sending = 0;
            for (int n = 0; n < 2; ++n) {
                int orderId = 0;
                typing += TimeMs([&] { orderId = typeOrder(); });
                sending += TimeMs([&] { send(orderId); });
            }
            hourTimes["order typed (30 lines)"] = typing / 2;
            hourTimes["order sent"] = sending / 2;
            for (const int format : formats) {
                const QString file = home.file(QStringLiteral("Out/price") + ExportExtension(format));
                hourTimes[std::string("export ") + qPrintable(ExportExtension(format))] =
                    TimeMs([&] { ExportPrice(dm, exportUi, format, file); });
            }
            const double pace = (paceBefore + PlainInsertLoopMs(paceFile, kPaceLines)) / 2;
            resident.push_back(residentKiB());
            QString line = QStringLiteral("hour %1: resident %2 KiB  pace %3 ms")
                               .arg(hour, 2)
                               .arg(resident.back())
                               .arg(pace, 0, 'f', 0);
            for (const auto& [kind, ms] : hourTimes) {
                times[kind].push_back(ms / pace);
                line += QStringLiteral("  %1 %2 ms")
                            .arg(QString::fromStdString(kind).section(QLatin1Char(' '), 0, 1))
                            .arg(ms, 0, 'f', 0);
            }
            std::printf("%s\n", qPrintable(line));
            if (qEnvironmentVariableIsSet("SOAK_ENGINE_STATE")) {
                std::printf("%s", qPrintable(engineState(dm.dbsOrvikClient)));
                qint64 before = 0;
                for (const auto& [line, at] : logTimes) {
                    if (at - before >= 100)
                        std::printf("  receive step %6lld ms: %s\n", static_cast<long long>(at - before),
                                    qPrintable(line.simplified().left(70)));
                    before = at;
                }
            }
            std::fflush(stdout);
        }
    } catch (const std::exception& e) {
        std::printf("the day stopped: %s\n", qPrintable(ErrorText(e)));
        return 2;
    }

    bool failed = false;
    if (resident.size() >= 2) {
        const qint64 second = resident[1];
        qint64 peak = second;
        for (std::size_t i = 1; i < resident.size(); ++i) peak = std::max(peak, resident[i]);
        const double growth = 100.0 * double(peak - second) / double(second);
        std::printf("resident memory from the second hour: %lld -> peak %lld KiB (%+.1f %%, limit +10 %%)\n",
                    static_cast<long long>(second), static_cast<long long>(peak), growth);
        failed = failed || growth > 10.0;
    }
    // Each step against the hour's pace: the last three hours against the first three.
    for (const auto& [kind, figures] : times) {
        const std::size_t n = std::min<std::size_t>(3, figures.size());
        const double first = Percentile({figures.begin(), figures.begin() + long(n)}, 0.5);
        const double last = Percentile({figures.end() - long(n), figures.end()}, 0.5);
        double worst = 0;
        for (double t : figures) worst = std::max(worst, std::abs(t - first) / first * 100.0);
        const double drift = (last - first) / first * 100.0;
        const bool tooMuch = figures.size() > n && std::abs(drift) > 20.0;
        std::printf(
            "%-24s x pace: first hours %.2f, last hours %.2f, drift %+.1f %% (limit 20 %%); largest single "
            "hour "
            "%.1f %%%s\n",
            kind.c_str(), first, last, drift, worst, tooMuch ? "  <- too much" : "");
        failed = failed || tooMuch;
    }
    std::printf("%s\n", failed ? "FAILED" : "passed");
    return failed ? 1 : 0;
}
