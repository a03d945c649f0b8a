/*
 * Gives price-export tests a Firebird database seeded from kSeed. The seeded file is built once
 * per process as a template; each test copies it into its home as Data/DB.gdb and then creates a
 * fresh TdmlMain. exec() runs SQL on the data module's transaction so that later exports see it,
 * and exportTo() sets the full-price mode and expects ExportPrice to return ExportOK. runPython
 * reads an exported file through an external script's JSON output, and FillLargePriceList adds
 * many generated rows in one server-side block.
 */
#include "ExportFixture.h"

#include "database/DatabaseFile.h"
#include "database/fb/FbDatabase.h"
#include "database/fb/FbStatement.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <stdexcept>

namespace exporttest {

namespace {

// The values cover the export's corner cases: titles starting in upper case, lower case and Ё, a
// NULL GOODSID, an ISLIMITLIFE of 1, zero REMSTOCK, a title with a semicolon and double quotes, a
// row without PACK, rows without OUTDATEMIN, and a negative MARGINPERCENT.
const char* const kSeed[] = {
    "INSERT INTO TBLDRUGS (DRUGID, DRUGTITLE, ISLIFEDRUG) VALUES (1, 'ЯБЛОКО', 0)",
    "INSERT INTO TBLDRUGS (DRUGID, DRUGTITLE, ISLIFEDRUG) VALUES (2, 'аспирин', 0)",
    "INSERT INTO TBLDRUGS (DRUGID, DRUGTITLE, ISLIFEDRUG) VALUES (3, 'Ёлка', 0)",
    "INSERT INTO TBLDRUGS (DRUGID, DRUGTITLE, ISLIFEDRUG) VALUES (4, 'БЕЗ КОДА', 0)",
    "INSERT INTO TBLDRUGS (DRUGID, DRUGTITLE, ISLIFEDRUG) VALUES (5, 'КОРОТКИЙ', 0)",
    "INSERT INTO TBLDRUGS (DRUGID, DRUGTITLE, ISLIFEDRUG) VALUES (6, 'НЕТ В НАЛИЧИИ', 0)",
    "INSERT INTO TBLDRUGS (DRUGID, DRUGTITLE, ISLIFEDRUG) VALUES (7, 'ЕЛЬ; \"смола\"', 0)",
    "INSERT INTO TBLOUTFORMS (OUTFORMID, OUTFORMTITLE) VALUES (1, 'табл. №10')",
    "INSERT INTO TBLMAKERS (MAKERID, MAKERTITLE) VALUES (1, 'Фармстандарт')",
    "INSERT INTO TBLMAKERS (MAKERID, MAKERTITLE) VALUES (2, 'Bayer')",
    "INSERT INTO TBLINVITEMS (INVITEMID, DRUGID, OUTFORMID, MAKERID, DRUGOCOSTR, NDS, REMSTOCK, REMEXTRA, "
    "OUTDATEMIN, ISLIMITLIFE, PACK, GOODSID, MARGINPERCENT, MAKERCOST, REESTRCOST, CURRENCYID, REESTRCOSTR) "
    "VALUES (201, 1, 1, 1, 12.3456, 10, 12, 0, '2011-03-15', 0, '10', 1001, 12.5, 1234.5678, 9.99, 1, 1.5)",
    "INSERT INTO TBLINVITEMS (INVITEMID, DRUGID, OUTFORMID, MAKERID, DRUGOCOSTR, NDS, REMSTOCK, REMEXTRA, "
    "OUTDATEMIN, ISLIMITLIFE, PACK, GOODSID, MARGINPERCENT, MAKERCOST, REESTRCOST, CURRENCYID, REESTRCOSTR) "
    "VALUES (202, 2, 1, 2, 1500, 18, 5, 3, '2012-01-31', 0, '20', 1002, 0, 0, 0, 3, 0)",
    "INSERT INTO TBLINVITEMS (INVITEMID, DRUGID, OUTFORMID, MAKERID, DRUGOCOSTR, NDS, REMSTOCK, REMEXTRA, "
    "OUTDATEMIN, ISLIMITLIFE, PACK, GOODSID, MARGINPERCENT, MAKERCOST, REESTRCOST, CURRENCYID, REESTRCOSTR) "
    "VALUES (203, 3, 1, 1, 0.125, 0, 0, 7, '2013-06-01', 0, '1', 1003, -2.25, 3, 4, 2, 5)",
    "INSERT INTO TBLINVITEMS (INVITEMID, DRUGID, OUTFORMID, MAKERID, DRUGOCOSTR, NDS, REMSTOCK, REMEXTRA, "
    "ISLIMITLIFE, PACK, GOODSID) VALUES (204, 4, 1, 1, 10, 10, 10, 0, 0, '1', NULL)",
    "INSERT INTO TBLINVITEMS (INVITEMID, DRUGID, OUTFORMID, MAKERID, DRUGOCOSTR, NDS, REMSTOCK, REMEXTRA, "
    "ISLIMITLIFE, PACK, GOODSID) VALUES (205, 5, 1, 1, 10, 10, 10, 0, 1, '1', 1005)",
    "INSERT INTO TBLINVITEMS (INVITEMID, DRUGID, OUTFORMID, MAKERID, DRUGOCOSTR, NDS, REMSTOCK, REMEXTRA, "
    "ISLIMITLIFE, PACK, GOODSID) VALUES (206, 6, 1, 1, 10, 10, 0, 0, 0, '1', 1006)",
    "INSERT INTO TBLINVITEMS (INVITEMID, DRUGID, OUTFORMID, MAKERID, DRUGOCOSTR, NDS, REMSTOCK, REMEXTRA, "
    "ISLIMITLIFE, GOODSID) VALUES (207, 7, 1, 2, 2, 10, 4, 0, 0, 1007)",
};

QString templateDatabase()
{
    // The static directory and path make the database get built once per test process; later calls
    // only return the path, and the file lives until the process exits.
    static QTemporaryDir dir;
    static QString path;
    if (!path.isEmpty()) return path;
    fb::ConnectParams params = DatabaseConnectParams();
    params.databaseName = dir.path() + QStringLiteral("/template.gdb");
    // Forced writes are off for this template file, and the database is closed before its path is
    // published, so copies are taken from a closed file.
    params.forcedWrites = false;
    CreateDatabase(params);
    fb::Database database(params);
    database.Open();
    {
        fb::Transaction transaction(database);
        for (const char* sql : kSeed) fb::Statement(transaction, QString::fromUtf8(sql)).Execute();
        transaction.Commit();
    }
    database.Close();
    path = params.databaseName;
    return path;
}

}  // namespace

void ExportFixture::SetUp()
{
    // Set before each test so that number and date formatting through the default QLocale is
    // Russian, whatever the machine's locale.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    const QString target = home.file(QStringLiteral("Data/DB.gdb"));
    // QFile::copy refuses an existing target, so each test needs a fresh home. The permissions
    // then make the copy owner-readable and writable, whatever mode the template carried.
    ASSERT_TRUE(QFile::copy(templateDatabase(), target));
    QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    dm = std::make_unique<TdmlMain>();
}

void ExportFixture::TearDown()
{
    dm.reset();
}

void ExportFixture::exec(const QString& sql)
{
    // Runs on the data module's own transaction; CommitRetaining commits the change and keeps that
    // transaction open for the export that follows.
    fb::Statement(dm->tranOrvikClient, sql).Execute();
    dm->tranOrvikClient.CommitRetaining();
}

QString ExportFixture::exportTo(int type, const QString& name, int fullPrice)
{
    // The export reads the full-price mode from the data module, so it is set before ExportPrice
    // runs. A failed export is recorded, but the path is still returned.
    dm->CurrentFullPrice = fullPrice;
    const QString path = home.file(name);
    EXPECT_EQ(ExportPrice(*dm, ui, type, path), ExportOK);
    return path;
}

QJsonDocument runPython(const QString& script, const QString& file)
{
    QProcess python;
    // The script comes in through -c, with the file as its one argument, and up to five minutes
    // are allowed. A non-zero exit adds a failure carrying stderr, and output that is not JSON
    // yields a null document.
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, file});
    python.waitForFinished(300000);
    const QByteArray out = python.readAllStandardOutput();
    if (python.exitCode() != 0) ADD_FAILURE() << "python: " << python.readAllStandardError().toStdString();
    return QJsonDocument::fromJson(out);
}

void FillLargePriceList(TdmlMain& dm, int positions, int makers)
{
    // Titles from a few syllables in mixed case, Ё among them, so that the Russian order is
    // not the code-page order; every tenth position a short-life lot, every 13th without code.
    const QString block = QStringLiteral(
        "EXECUTE BLOCK AS DECLARE I INTEGER = 0; DECLARE T VARCHAR(50); BEGIN "
        "WHILE (I < %1) DO BEGIN "
        "T = DECODE(MOD(I, 7), 0, 'Ёж', 1, 'еда', 2, 'Жук', 3, 'АБВ', 4, 'яма', 5, 'Ель', 'бор') || "
        "DECODE(MOD(I / 7, 5), 0, 'ин', 1, 'ЁН', 2, 'ат', 3, 'Ол', 'ум') || ' ' || I; "
        "IF (I < %2) THEN INSERT INTO TBLMAKERS (MAKERID, MAKERTITLE) VALUES (1000 + :I, 'Завод ' || :T); "
        "INSERT INTO TBLDRUGS (DRUGID, DRUGTITLE, ISLIFEDRUG) VALUES (1000 + :I, :T, 0); "
        "INSERT INTO TBLOUTFORMS (OUTFORMID, OUTFORMTITLE) VALUES (1000 + :I, 'табл. ' || MOD(:I, 97)); "
        "INSERT INTO TBLINVITEMS (INVITEMID, DRUGID, OUTFORMID, MAKERID, DRUGOCOSTR, NDS, REMSTOCK, "
        "REMEXTRA, OUTDATEMIN, ISLIMITLIFE, PACK, GOODSID, MARGINPERCENT, MAKERCOST, REESTRCOST, "
        "CURRENCYID, REESTRCOSTR) VALUES (100000 + :I, 1000 + :I, 1000 + :I, 1000 + MOD(:I, %2), 1 + MOD(:I "
        "* 37, 20000) / 7.0, "
        "10, MOD(:I, 50), 1 + MOD(:I, 3), DATEADD(MOD(:I, 900) DAY TO DATE '2027-01-01'), "
        "IIF(MOD(:I, 10) = 0, 1, 0), 'уп. ' || MOD(:I, 20), IIF(MOD(:I, 13) = 0, NULL, 500000 + :I), "
        "MOD(:I, 30), MOD(:I, 1000) / 3.0, MOD(:I, 500) / 7.0, 1 + MOD(:I, 4), MOD(:I, 400) / 9.0); "
        "I = I + 1; END END");
    fb::Statement(dm.tranOrvikClient, block.arg(positions).arg(makers), fb::Statement::RawText).Execute();
    dm.tranOrvikClient.CommitRetaining();
    dm.RecomputeIndexStatistics();
}

}  // namespace exporttest
