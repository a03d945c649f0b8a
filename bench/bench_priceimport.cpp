// Price merge benchmark: SP_PRICEIMPORT over a 60,000-row price list and 60,000 staged rows,
// against the time of staging those rows through qryTmpPriceInsert in the same run.
// Target: the merge costs no more than the staging insert (ratio <= 1).
#include "TestSupport.h"
#include "database/DatabaseFile.h"
#include "database/datMain.h"

#include <QDate>
#include <QElapsedTimer>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace {

// Size of both the price list and the staged list. qEnvironmentVariableIntValue gives 0 when
// BENCH_ROWS is not a number.
const int kRows =
    qEnvironmentVariableIsSet("BENCH_ROWS") ? qEnvironmentVariableIntValue("BENCH_ROWS") : 60000;

// One price position, keyed by drug, form and maker ids. dateMin is valid only where limitLife is
// 1.
struct Position {
    int drug, form, maker, limitLife;
    QDate dateMin;
};

// Gives index i the same ids that fillPriceList's SQL block writes for row I, so staged rows with
// i < kRows land on existing positions. For example, i = 20 gives drug 21, form 21, maker 21,
// limitLife 1 and dateMin 2027-01-21.
Position positionOf(int i)
{
    // Every tenth position is a short-life one.
    return {1 + i, 1 + i % 97, 1 + i % 211, i % 10 == 0 ? 1 : 0,
            i % 10 == 0 ? QDate(2027, 1, 1).addDays(i % 300) : QDate()};
}

void fillPriceList(TdmlMain& dm)
{
    fb::Statement(
        dm.tranOrvikClient,
        QStringLiteral(
            "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < %1) DO BEGIN "
            "INSERT INTO TBLINVITEMS (DRUGID, OUTFORMID, MAKERID, DRUGOCOSTR, NDS, REMSTOCK, REMEXTRA, "
            "OUTDATEMIN, OUTDATEMAX, ISLIMITLIFE, PACK, GOODSID) VALUES (:I + 1, MOD(:I, 97) + 1, "
            "MOD(:I, 211) + 1, 10 + MOD(:I, 500), 10, 5, 1, "
            "IIF(MOD(:I, 10) = 0, DATEADD(MOD(:I, 300) DAY TO DATE '2027-01-01'), NULL), NULL, "
            "IIF(MOD(:I, 10) = 0, 1, 0), '10', :I); I = I + 1; END END")
            .arg(kRows),
        fb::Statement::RawText)
        .Execute();
    // Some unsent orders whose lines follow the new prices.
    fb::Statement(
        dm.tranOrvikClient,
        QStringLiteral(
            "EXECUTE BLOCK AS DECLARE O INTEGER = 0; DECLARE L INTEGER; DECLARE ID INTEGER; BEGIN "
            "WHILE (O < 5) DO BEGIN "
            "INSERT INTO TBLORDERS (ORDERDATE, ORDERNO, PAYTYPE, PAYDELAY, SUMMAR, ISSENT, ISFULLPRICE) "
            "VALUES (CURRENT_TIMESTAMP, 'НЗ', 1, 0, 0, 0, 1) RETURNING ORDERID INTO :ID; L = 0; "
            "WHILE (L < 200) DO BEGIN INSERT INTO TBLORDERITEMS (ORDERID, INVITEMID, DRUGCOUNT, DRUGOCOSTR) "
            "VALUES (:ID, :O * 1000 + :L + 1, 1, 1); L = L + 1; END O = O + 1; END END"),
        fb::Statement::RawText)
        .Execute();
    // Commits the filled list but keeps the transaction open for the rounds that follow on the
    // same dm.
    dm.tranOrvikClient.CommitRetaining();
}

// The staged list: 80% of the old positions again (updates), 10% new positions, and for
// every short-life position among them a second row with a later expiry date; the rest of
// the old list has vanished.
double stageRows(TdmlMain& dm)
{
    Query& insert = dm.qryTmpPriceInsert;
    // Both preparatory queries run before the timer starts, so the staging time covers only the
    // inserts.
    dm.qryClearTmpPrice.ExecSQL();
    dm.qryGenTmpInvItemsSetZero.ExecSQL();
    QElapsedTimer timer;
    timer.start();
    int staged = 0;
    // Sets every parameter of the insert for each row. MakerCost is derived from the price: a
    // price of 11 gives 8.8.
    auto put = [&](const Position& p, double price, const QDate& dateMin) {
        insert.SetParam(QStringLiteral("DrugID"), p.drug);
        insert.SetParam(QStringLiteral("OutFormID"), p.form);
        insert.SetParam(QStringLiteral("MakerID"), p.maker);
        insert.SetParam(QStringLiteral("DrugOCostR"), price);
        insert.SetParam(QStringLiteral("RemStock"), 7);
        insert.SetParam(QStringLiteral("RemExtra"), 2);
        insert.SetParam(QStringLiteral("OutDateMin"), dateMin.isValid() ? QVariant(dateMin) : QVariant());
        insert.SetParam(QStringLiteral("OutDateMax"), QVariant());
        insert.SetParam(QStringLiteral("Pack"), QStringLiteral("20"));
        insert.SetParam(QStringLiteral("NDS"), 10);
        insert.SetParam(QStringLiteral("IsLimitLife"), p.limitLife);
        insert.SetParam(QStringLiteral("GoodsID"), p.drug);
        insert.SetParam(QStringLiteral("IsLifeDrug"), 0);
        insert.SetParam(QStringLiteral("MarginPercent"), 12.5);
        insert.SetParam(QStringLiteral("MakerCost"), price * 0.8);
        insert.SetParam(QStringLiteral("ReestrCost"), QVariant());
        insert.SetParam(QStringLiteral("CurrencyID"), QVariant());
        insert.SetParam(QStringLiteral("ReestrCostR"), QVariant());
        insert.ExecSQL();
        ++staged;
    };
    // The loop stops on the staged count, not on i, so exactly kRows rows are staged. Each run of
    // ten indexes gives 10 rows: indexes 0–7 update old positions, index 0 adds a dated duplicate,
    // index 8 adds a new position, and index 9 is skipped.
    for (int i = 0; staged < kRows; ++i) {
        if (i % 10 == 9) continue;  // vanished
        const bool fresh = i % 10 == 8;
        // kRows + i gives a drug id above kRows, which the old list does not hold. With kRows =
        // 60000, (kRows + i) % 10 is 8, so new positions are never short-life.
        const Position p = positionOf(fresh ? kRows + i : i);
        put(p, 11 + i % 400, p.dateMin);
        // Checks the count again so the duplicate cannot push the total past kRows.
        if (p.limitLife && staged < kRows)
            put(p, 9 + i % 400, p.dateMin.addDays(45));  // short-life duplicate with another date
    }
    // Converts nanoseconds to milliseconds.
    return double(timer.nsecsElapsed()) / 1e6;
}

// Times only SP_PRICEIMPORT. Clearing the staging table and committing fall outside the measured
// span.
double merge(TdmlMain& dm)
{
    QElapsedTimer timer;
    timer.start();
    dm.SP_PRICEIMPORT.ExecSQL();
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    dm.qryClearTmpPrice.ExecSQL();
    dm.tranOrvikClient.CommitRetaining();
    return ms;
}

// Each mode gets its own temporary program folder and a newly created database, so the second mode
// starts from the same state as the first.
void runMode(const char* title, std::optional<bool> forcedWrites)
{
    testsupport::TempProgramFolder folder;
    fb::ConnectParams params = DatabaseConnectParams();
    params.forcedWrites = forcedWrites;
    CreateDatabase(params);
    TdmlMain dm(params);
    // A failed upgrade leaves no schema to measure, so the run ends with its message.
    if (dm.UpgradeFailed()) {
        std::fprintf(stderr, "%s\n", dm.UpgradeMessage().toUtf8().constData());
        std::exit(1);
    }
    fillPriceList(dm);
    std::printf("%s\n", title);
    // Round 1 merges into the list fillPriceList built. Round 2 stages the same rows again and
    // merges them into the list round 1 left.
    for (int round = 1; round <= 2; ++round) {
        const double staging = stageRows(dm);
        // A ratio at or below 1 meets the target. For example, staging 800 ms and merging 600 ms
        // gives 0.75, which is reported as target met.
        const double merging = merge(dm);
        std::printf(
            "  import %d: staging %d rows %.0f ms, SP_PRICEIMPORT %.0f ms, ratio merge/staging %.2f %s\n",
            round, kRows, staging, merging, merging / staging,
            merging <= staging ? "(target met)" : "(target missed)");
        std::fflush(stdout);
    }
    // The final count shows the net effect of the merges on the price list.
    fb::Statement count(dm.tranOrvikClient, QStringLiteral("SELECT COUNT(*) FROM TBLINVITEMS"));
    std::printf("  price rows after the imports: %lld\n", count.FetchAll().first().first().toLongLong());
}

}  // namespace

int main()
{
    // BENCH_ROWS changes the size for a quick look.
    runMode("synchronous writes on (a new program database):", std::nullopt);
    // False switches synchronous writes off in the connect params of the second database.
    runMode("synchronous writes off:", false);
    return 0;
}
