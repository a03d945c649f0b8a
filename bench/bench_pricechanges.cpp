// The cost of recording what a receive changes in the price list. A catalogue of 30,000
// positions (12,000 drugs, 15,000 forms, 2,000 makers) is received, then a later list of it in
// which about one position in ten changed (dearer, cheaper, gone, new, back in stock, out of
// stock) is received on copies of that database, alternately without the recording (the
// baseline) and with it. Target: the import with the recording takes at most 20 % longer.
//
//   bench_pricechanges [POSITIONS] [ROUNDS]      defaults: 30000 3

#include "common/OperationUi.h"
#include "database/DatabaseFile.h"
#include "database/datMain.h"
#include "reception/DataModuleReceptionDb.h"
#include "reception/PriceChanges.h"
#include "reception/PriceImport.h"
#include "reception/ReferenceLists.h"

#include "CatalogueGenerator.h"
#include "TestSupport.h"
#include "ZipWriter.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

struct QuietUi : OperationUi {
    void AddLogLine(const QString&) override {}
    void AppendToLastLogLine(const QString&) override {}
    int Ask(const QString&, const QString&, int, MsgIcon) override { return mbOK; }
};

QString writeArchive(const QString& path, const distributor::Catalogue& c)
{
    distributor::writeZip(path, distributor::data2Members(c, 21));
    return path;
}

// The later list: of every 100 positions 4 dearer, 3 cheaper, 1 gone, 1 new, 1 out of stock and
// 1 back in stock (those had none in the first list).
void vary(distributor::Catalogue& first, distributor::Catalogue& later)
{
    later = first;
    const int makers = int(first.makerTitles.size());
    std::vector<distributor::PriceRecord> added;
    for (size_t i = 0; i < first.records.size(); ++i) {
        distributor::PriceRecord& was = first.records[i];
        distributor::PriceRecord& now = later.records[i];
        switch (i % 100) {
            case 1:
            case 2:
            case 3:
            case 4:
                now.DrugOCostR = std::round(now.DrugOCostR * 112) / 100;
                break;
            case 5:
            case 6:
            case 7:
                now.DrugOCostR = std::round(now.DrugOCostR * 85) / 100;
                break;
            case 8:
                now.GoodsID = -1;
                break;  // gone
            case 9: {
                distributor::PriceRecord fresh = now;
                fresh.MakerID = 1 + (fresh.MakerID + makers / 2) % makers;
                fresh.IsLimitLife = 0;
                added.push_back(fresh);
                break;
            }
            case 10:
                now.RemStock = now.RemExtra = 0;
                break;
            case 11:
                was.RemStock = was.RemExtra = 0;
                later.records[i].RemStock = 5;
                break;
            default:
                break;
        }
    }
    later.records.erase(std::remove_if(later.records.begin(), later.records.end(),
                                       [](const distributor::PriceRecord& r) { return r.GoodsID == -1; }),
                        later.records.end());
    later.records.insert(later.records.end(), added.begin(), added.end());
}

struct Timing {
    double whole = 0, record = 0, merge = 0;
};

// One import of the archive, as the receive runs it, with or without the recording.
Timing importOnce(const QString& archive, bool record)
{
    QuietUi ui;
    TdmlMain dm;
    DataModuleReceptionDb db(dm);
    Timing t;
    QElapsedTimer total, step;
    total.start();
    LoadDrugList(archive, ui, db);
    LoadOutFormList(archive, ui, db);
    LoadMakerList(archive, ui, db);
    LoadPriceData(archive, nullptr, ui, db);
    step.start();
    std::optional<int> receive;
    if (record) receive = RecordPriceChanges(db, QDateTime::currentDateTime());
    t.record = double(step.nsecsElapsed()) / 1e6;
    step.start();
    dm.SP_PRICEIMPORT.ExecSQL();
    t.merge = double(step.nsecsElapsed()) / 1e6;
    step.start();
    if (receive) CompletePriceChanges(db, *receive);
    t.record += double(step.nsecsElapsed()) / 1e6;
    dm.PlaceTitles();
    dm.qryClearTmpPrice.ExecSQL();
    dm.qryGenTmpInvItemsSetZero.ExecSQL();
    db.CommitRetaining();
    t.whole = double(total.nsecsElapsed()) / 1e6;
    if (record && receive) {
        const auto r = FindPriceReceive(dm, *receive);
        static bool shown = false;
        if (r && !shown) {
            std::printf("  recorded: new %d, gone %d, up %d, down %d, back %d, out %d\n", r->newCount,
                        r->goneCount, r->upCount, r->downCount, r->backCount, r->outCount);
            shown = true;
        }
    }
    return t;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int positions = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 30000;
    const int rounds = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 3;

    distributor::CatalogueOptions options;
    options.positions = positions;
    options.drugs = positions * 2 / 5;
    options.forms = positions / 2;
    options.makers = std::max(1, positions / 15);
    distributor::Catalogue first = distributor::buildCatalogue(options), later;
    vary(first, later);

    QTemporaryDir files;
    testsupport::TempProgramFolder home;
    const QString firstArchive = writeArchive(files.filePath(QStringLiteral("first.zip")), first);
    const QString laterArchive = writeArchive(files.filePath(QStringLiteral("later.zip")), later);
    const QString dbFile = home.file(QStringLiteral("Data/DB.gdb"));
    const QString base = files.filePath(QStringLiteral("base.gdb"));
    CreateDatabase(DatabaseConnectParams());
    importOnce(firstArchive, false);
    QFile::copy(dbFile, base);

    std::printf("price-list changes: %d positions (%d drugs, %d forms, %d makers), later list %zu records\n",
                positions, options.drugs, options.forms, options.makers, later.records.size());
    std::vector<double> without, with, recording, merging, roundRatio, roundShare;
    for (int round = 1; round <= rounds; ++round) {
        // Each round in the other order, so that a slow drift of the machine weighs on both.
        const bool order[2] = {round % 2 == 0, round % 2 != 0};
        for (bool record : order) {
            QFile::remove(dbFile);
            QFile::copy(base, dbFile);
            QFile::setPermissions(dbFile, QFile::ReadOwner | QFile::WriteOwner);
            const Timing t = importOnce(laterArchive, record);
            (record ? with : without).push_back(t.whole);
            if (record) recording.push_back(t.record);
            merging.push_back(t.merge);
            std::printf(
                "  round %d %-18s import %7.0f ms (merge %5.0f ms%s)\n", round,
                record ? "with recording:" : "without recording:", t.whole, t.merge,
                record ? QStringLiteral(", recording %1 ms").arg(t.record, 0, 'f', 0).toUtf8().constData()
                       : "");
            std::fflush(stdout);
        }
        // The two runs of a round are next to each other in time: their ratio is the least noisy.
        roundRatio.push_back(with.back() / without.back());
        roundShare.push_back(recording.back() / without.back());
        std::printf("  round %d: with / without %.3f, recording / import without it %.3f\n", round,
                    roundRatio.back(), roundShare.back());
    }
    const double w = median(without), r = median(with), rec = median(recording);
    const double ratio = median(roundRatio), share = median(roundShare);
    std::printf(
        "medians of all runs: import without recording %.0f ms, with %.0f ms, recording itself %.0f ms\n", w,
        r, rec);
    std::printf(
        "medians of the rounds: with / without %.3f (cost %+.1f %%), recording / import without it %.3f "
        "(target: cost <= 20 %%) %s\n",
        ratio, (ratio - 1) * 100, share, share <= 0.2 ? "(target met)" : "(target missed)");
    return 0;
}
