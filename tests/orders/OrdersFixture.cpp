/*
 * Builds the database each order test runs on. A template is created and seeded once per process,
 * and every fixture copies it into its own program folder before the fixed clock, data module,
 * rules and lifecycle are set up on that copy. Helpers write through the program's own transaction
 * and commit retaining. They read back through a separate connection, so a test sees only what was
 * really committed. addBulkHistory fills the copy with a large buying history, using server-side
 * blocks.
 */
#include "OrdersFixture.h"

#include "common/DelphiDate.h"
#include "database/DatabaseFile.h"
#include "database/fb/FbDatabase.h"
#include "database/fb/FbStatement.h"

#include <QFile>
#include <QTemporaryDir>
#include <stdexcept>

namespace orderstest {

namespace {

// The six price rows cover the edge cases the tests rely on: a null expiry date, stock only in
// REMEXTRA, short shelf life rows, an ISLIFEDRUG code of 2, NDS 0 and three-decimal prices for
// rounding. The settings row gets the same day and millisecond pair that the constructor puts into
// PriceListDate.
const char* const kSeed[] = {
    "INSERT INTO TBLDRUGS (DRUGID, DRUGTITLE, ISLIFEDRUG) VALUES (1, 'АНАЛЬГИН', 0)",
    "INSERT INTO TBLDRUGS (DRUGID, DRUGTITLE, ISLIFEDRUG) VALUES (2, 'АСПИРИН', 1)",
    "INSERT INTO TBLDRUGS (DRUGID, DRUGTITLE, ISLIFEDRUG) VALUES (3, 'БРОМГЕКСИН', 0)",
    "INSERT INTO TBLDRUGS (DRUGID, DRUGTITLE, ISLIFEDRUG) VALUES (4, 'ВАЛИДОЛ', 0)",
    "INSERT INTO TBLOUTFORMS (OUTFORMID, OUTFORMTITLE) VALUES (1, 'табл. №10')",
    "INSERT INTO TBLOUTFORMS (OUTFORMID, OUTFORMTITLE) VALUES (2, 'сироп 100мл')",
    "INSERT INTO TBLMAKERS (MAKERID, MAKERTITLE) VALUES (1, 'Фармстандарт')",
    "INSERT INTO TBLMAKERS (MAKERID, MAKERTITLE) VALUES (2, 'Байер')",
    "INSERT INTO TBLINVITEMS (INVITEMID, DRUGID, OUTFORMID, MAKERID, DRUGOCOSTR, NDS, REMSTOCK, REMEXTRA, "
    "OUTDATEMIN, ISLIMITLIFE, PACK, ISLIFEDRUG, MARGINPERCENT) VALUES "
    "(101, 1, 1, 1, 10.00, 10, 100, 0, '2011-03-15', 0, '10', 0, 12.5)",
    "INSERT INTO TBLINVITEMS (INVITEMID, DRUGID, OUTFORMID, MAKERID, DRUGOCOSTR, NDS, REMSTOCK, REMEXTRA, "
    "OUTDATEMIN, ISLIMITLIFE, PACK, ISLIFEDRUG, MARGINPERCENT) VALUES "
    "(102, 2, 1, 2, 12.346, 18, 5, 0, NULL, 0, '20', 1, 0)",
    "INSERT INTO TBLINVITEMS (INVITEMID, DRUGID, OUTFORMID, MAKERID, DRUGOCOSTR, NDS, REMSTOCK, REMEXTRA, "
    "OUTDATEMIN, ISLIMITLIFE, PACK, ISLIFEDRUG, MARGINPERCENT) VALUES "
    "(103, 3, 2, 1, 50.00, 10, 0, 20, '2012-01-01', 0, '1', 0, 0)",
    "INSERT INTO TBLINVITEMS (INVITEMID, DRUGID, OUTFORMID, MAKERID, DRUGOCOSTR, NDS, REMSTOCK, REMEXTRA, "
    "OUTDATEMIN, ISLIMITLIFE, PACK, ISLIFEDRUG, MARGINPERCENT) VALUES "
    "(104, 1, 1, 1, 8.00, 10, 10, 0, '2010-12-31', 1, '10', 2, 0)",
    "INSERT INTO TBLINVITEMS (INVITEMID, DRUGID, OUTFORMID, MAKERID, DRUGOCOSTR, NDS, REMSTOCK, REMEXTRA, "
    "OUTDATEMIN, ISLIMITLIFE, PACK, ISLIFEDRUG, MARGINPERCENT) VALUES "
    "(105, 4, 1, 2, 12.344, 0, 3, 7, NULL, 0, '1', 0, 0)",
    "INSERT INTO TBLINVITEMS (INVITEMID, DRUGID, OUTFORMID, MAKERID, DRUGOCOSTR, NDS, REMSTOCK, REMEXTRA, "
    "OUTDATEMIN, ISLIMITLIFE, PACK, ISLIFEDRUG, MARGINPERCENT) VALUES "
    "(106, 1, 1, 1, 7.50, 10, 4, 0, '2011-01-15', 1, '10', 0, 0)",
    // Price list of 05.12.2010 10:00; an access code of the right length.
    "UPDATE TBLSETTINGS SET LASTUPDATEDATE = 734111, LASTUPDATETIME = 36000000, "
    "CLIENT_CODE = '123-456-789-012-345-678-901-234-567-890'",
};

// The static path caches the result: the first call creates and seeds the template, and later
// calls return it at once. The static QTemporaryDir keeps the file alive until the program ends.
QString templateDatabase()
{
    static QTemporaryDir dir;
    static QString path;
    if (!path.isEmpty()) return path;
    fb::ConnectParams params = DatabaseConnectParams();
    params.databaseName = dir.path() + QStringLiteral("/template.gdb");
    CreateDatabase(params);
    fb::Database database(params);
    database.Open();
    {
        // All seed statements run in one transaction and are committed together.
        fb::Transaction transaction(database);
        for (const char* sql : kSeed) {
            fb::Statement statement(transaction, QString::fromUtf8(sql));
            statement.Execute();
        }
        transaction.Commit();
    }
    // The connection is closed before the path is cached, so every later copy is taken from a
    // closed file.
    database.Close();
    path = params.databaseName;
    return path;
}

}  // namespace

QDateTime testNow()
{
    // Two hours after the 10:00 price list, so the seeded list is fresh in every fixture.
    return QDateTime(QDate(2010, 12, 5), QTime(12, 0));
}

OrdersFixture::OrdersFixture()
{
    // Each fixture copies the template, which fails if the target already exists. The permissions
    // are set so the copy is writable whatever it inherited from the template.
    const QString target = home.file(QStringLiteral("Data/DB.gdb"));
    if (!QFile::copy(templateDatabase(), target)) throw std::runtime_error("cannot copy the test database");
    QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // The clock is fixed and the file exists before the data module is created.
    clock = std::make_unique<testsupport::ClockOverride>(testNow());
    dm = std::make_unique<TdmlMain>();
    dm->PriceListDate = TimeStampToDateTime(734111, 36000000);
    // Rules and lifecycle hold references to dm and ui, so they are built after them and reset
    // before dm in releaseDatabase.
    rules = std::make_unique<OrderItemRules>(*dm, ui);
    lifecycle = std::make_unique<OrderLifecycle>(*dm, *rules, ui);
}

OrdersFixture::~OrdersFixture()
{
    releaseDatabase();
}

// Resets in reverse order of construction, so nothing still refers to the data module when it
// goes.
void OrdersFixture::releaseDatabase()
{
    lifecycle.reset();
    rules.reset();
    dm.reset();
}

void OrdersFixture::exec(const QString& sql)
{
    // CommitRetaining makes the statement visible to other connections while keeping
    // tranOrvikClient open for the data module's datasets.
    fb::Statement statement(dm->tranOrvikClient, sql);
    statement.Execute();
    dm->tranOrvikClient.CommitRetaining();
}

QList<QVariantList> OrdersFixture::committed(const QString& sql)
{
    // A second connection with its own transaction sees only committed rows, never pending work in
    // tranOrvikClient.
    fb::Database other(DatabaseConnectParams());
    other.Open();
    QList<QVariantList> rows;
    {
        fb::Transaction transaction(other);
        fb::Statement statement(transaction, sql);
        rows = statement.FetchAll();
        transaction.Commit();
    }
    other.Close();
    return rows;
}

QVariant OrdersFixture::committedValue(const QString& sql)
{
    const QList<QVariantList> rows = committed(sql);
    // An empty result or an empty first row gives a null QVariant.
    return rows.isEmpty() || rows.first().isEmpty() ? QVariant() : rows.first().first();
}

int OrdersFixture::addOrder(int isSent, int isFullPrice, const QList<std::tuple<int, int, double>>& items,
                            const QString& description, const QDate& date)
{
    // The header gets fixed number, payment and a zero sum; RETURNING hands back the generated
    // ORDERID used for the item rows.
    fb::Statement insert(
        dm->tranOrvikClient,
        QStringLiteral("INSERT INTO TBLORDERS (ORDERDATE, ORDERNO, PAYTYPE, PAYDELAY, SUMMAR, ISSENT, "
                       "DESCRIPTION, ISFULLPRICE) VALUES (:D, 'НЗ', 1, 0, 0, :S, :T, :F) "
                       "RETURNING ORDERID"));
    insert.SetParam(QStringLiteral("D"), QDateTime(date, QTime(0, 0)));
    insert.SetParam(QStringLiteral("S"), isSent);
    // A null description is written as SQL NULL, while an empty but non-null string stays an empty
    // string.
    insert.SetParam(QStringLiteral("T"), description.isNull() ? QVariant() : QVariant(description));
    insert.SetParam(QStringLiteral("F"), isFullPrice);
    const int id = insert.Execute().value(0).toInt();
    for (const auto& [invItem, count, price] : items) {
        fb::Statement line(
            dm->tranOrvikClient,
            QStringLiteral("INSERT INTO TBLORDERITEMS (ORDERID, INVITEMID, DRUGCOUNT, DRUGOCOSTR) "
                           "VALUES (:O, :I, :C, :P)"));
        line.SetParam(QStringLiteral("O"), id);
        line.SetParam(QStringLiteral("I"), invItem);
        line.SetParam(QStringLiteral("C"), count);
        line.SetParam(QStringLiteral("P"), price);
        line.Execute();
    }
    // One commit after all lines, so other connections see the order together with its items.
    dm->tranOrvikClient.CommitRetaining();
    return id;
}

void OrdersFixture::selectRow(int invItemId)
{
    // Locate only finds rows the current price view holds, so a filtered-out row throws instead of
    // leaving the cursor elsewhere.
    if (!dm->qryOImLst.Locate(QStringLiteral("INVITEMID"), invItemId))
        throw std::runtime_error("price row not shown: " + std::to_string(invItemId));
}

void addBulkHistory(OrdersFixture& f, const QDate& lastDay)
{
    // The block statements are passed with RawText, since their :I, :J and :K name the block's own
    // variables, not statement parameters.
    const auto raw = [&f](const QString& sql) {
        fb::Statement(f.dm->tranOrvikClient, sql, fb::Statement::RawText).Execute();
        f.dm->tranOrvikClient.CommitRetaining();
    };
    // Makes 30,000 drugs and positions with ids from kBulkFirst; for i = 51 that is id 1051, maker
    // 2, price 101 and stock 52.
    raw(QStringLiteral(
            "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < 30000) DO BEGIN "
            "INSERT INTO TBLDRUGS (DRUGID, DRUGTITLE, ISLIFEDRUG) VALUES (%1 + :I, 'ПРЕПАРАТ ' || :I, 0); "
            "INSERT INTO TBLINVITEMS (INVITEMID, DRUGID, OUTFORMID, MAKERID, DRUGOCOSTR, NDS, REMSTOCK, "
            "REMEXTRA, ISLIMITLIFE, PACK) VALUES (%1 + :I, %1 + :I, 1, 1 + MOD(:I, 2), 100 + MOD(:I, 50), "
            "10, 1 + MOD(:I, 90), 0, 0, '10'); "
            "I = I + 1; END END")
            .arg(kBulkFirst));
    // Order j is dated 84 − (j − 1) × 84 / 300 days before lastDay in integer arithmetic: j = 1
    // gives 84 days and j = 300 gives 84 − 83 = 1 day. Its 30 items use the same formulas as
    // bulkItem and the count 1 + (j + k) mod 4.
    raw(QStringLiteral(
            "EXECUTE BLOCK AS DECLARE J INTEGER = 1; DECLARE K INTEGER; BEGIN WHILE (J <= %1) DO BEGIN "
            "INSERT INTO TBLORDERS (ORDERID, ORDERDATE, ORDERNO, PAYTYPE, PAYDELAY, SUMMAR, ISSENT, "
            "ISFULLPRICE) VALUES (:J, DATEADD(-(84 - (:J - 1) * 84 / %1) DAY TO DATE '%3'), :J, 1, 0, "
            "0, 1, 1); "
            "K = 0; WHILE (K < 30) DO BEGIN "
            "INSERT INTO TBLORDERITEMS (ORDERID, INVITEMID, DRUGCOUNT, DRUGOCOSTR) VALUES (:J, "
            "%2 + MOD(:J * 97 + :K * 991, 30000), 1 + MOD(:J + :K, 4), 100); K = K + 1; END "
            "J = J + 1; END END")
            .arg(kBulkOrders)
            .arg(kBulkFirst)
            .arg(lastDay.toString(Qt::ISODate)));
    // The generator is moved past the 300 explicit ids, so addOrder's later orders get ids above
    // them.
    raw(QStringLiteral("SET GENERATOR GEN_ORDERID TO %1").arg(kBulkOrders));
    f.dm->PlaceTitles();
    f.dm->tranOrvikClient.CommitRetaining();
}

}  // namespace orderstest
