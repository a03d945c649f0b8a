/*
 * Runs whole receive operations against a simulated server that serves a generated distributor
 * tree, and checks what each run leaves behind: the log lines, the message boxes, the caption, the
 * server's request log, the archive file and the price table. The fixture builds a tree of 120
 * positions with two customers. One is personal, with a discount and margin. The other has its
 * configuration file deleted, so the server has no file to send for it. Scripted hooks replace the
 * update check, the export and the modem, and their fields both steer the operation and record how
 * it called them. receive() builds a fresh ReceiveOperation each time, while ui, modem and the
 * hooks keep their state across calls within a test.
 */
#include "ReceptionFixture.h"
#include "Simulator.h"

#include "common/OrvikError.h"
#include "reception/ReceiveOperation.h"
#include "reception/ReceptionHooks.h"
#include "transport/HttpRecords.h"

#include "AccessCodeEncoder.h"
#include "CatalogueGenerator.h"

#include <QDir>
#include <QFile>
#include <QLocale>

namespace reception_test {
namespace {

const QString kPersonalId = QStringLiteral("0742");
// Cyrillic letters, as an access code can carry them: they reach the server as cp1251.
const QString kPersonalPassword = QStringLiteral("Пароль42");
const QString kBlockedId = QStringLiteral("0743");  // a customer without a configuration file

// Update check that reports what a test sets.
class ScriptedUpdates : public UpdateCheckHook {
public:
    // What CheckForUpdates returns when fail is unset. The renewal field below records the date
    // and time handed to RunRenewal.
    UpdateCheckResult result;
    bool fail = false;
    int checks = 0;
    QDateTime renewal;
    bool CheckAvailable() const override { return true; }
    // The call is counted before fail is tested, so a failing check is counted too.
    UpdateCheckResult CheckForUpdates(const THttpConnectInfo&, const QDate&, const QTime&) override
    {
        ++checks;
        if (fail) throw OrvikError(QStringLiteral("UpdateManager: нет связи"));
        return result;
    }
    void RunRenewal(const QDateTime& newest) override { renewal = newest; }
};

class ScriptedExport : public AutoExportHook {
public:
    int result = 0;
    bool fail = false;
    int runs = 0;
    // The format of the last ExportPrice call; it stays -2 until the first run.
    int format = -2;
    bool ExportAvailable() const override { return true; }
    QString DefaultExportPath() override { return QStringLiteral("/tmp/tarvel_price.xls"); }
    int ExportPrice(int f, const QString&) override
    {
        ++runs;
        format = f;
        if (fail) throw OrvikError(QStringLiteral("диск полон"));
        return result;
    }
    QString ExportResultText(int code) override { return QStringLiteral("код %1").arg(code); }
};

class ScriptedModem : public ModemLink {
public:
    int result = -1;
    bool connected = false;
    int hangUps = 0;
    // Only a result of 0 connects; any other code leaves the link down, and the operation reports
    // the failure.
    void ModemConnect() override { connected = result == 0; }
    int RasResult() const override { return result; }
    bool RasConnected() const override { return connected; }
    bool RasStop() const override { return false; }
    // Each hang-up drops the link and is counted, so a test can check that exactly one happened.
    void ModemHangUp() override
    {
        connected = false;
        ++hangUps;
    }
};

// An export that counts its calls; there is no export to run.
class MissingExport : public AutoExportSwitchedOff {
public:
    // Mutable because ExportAvailable is const yet must count how often the operation asks.
    mutable int asked = 0;
    int runs = 0;
    bool ExportAvailable() const override
    {
        ++asked;
        return false;
    }
    // The comma expression counts the call and returns 0.
    int ExportPrice(int, const QString&) override { return ++runs, 0; }
};

class ReceiveOperationTest : public DatabaseFixture {
protected:
    void SetUp() override
    {
        // Set before the tree and the operation exist, so text formatted through the default
        // locale follows Russian conventions, which the expected dates in the log rely on.
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        distributor::GeneratorOptions options;
        options.outDir = serverRoot.path();
        options.layout = 23;
        options.catalogue.positions = 120;
        distributor::CustomerSpec personal;
        personal.httpId = kPersonalId;
        personal.password = kPersonalPassword;
        personal.personal = true;
        personal.discount = QStringLiteral("7,5");
        personal.margin = 1;
        distributor::CustomerSpec blocked;
        blocked.httpId = kBlockedId;
        blocked.password = QStringLiteral("Pw0743ab");
        options.customers = {personal, blocked};
        distributor::generateTree(options);
        // With its configuration file gone, the blocked customer's request for 0743.cfg ends in
        // the "not found" case that PrivateFileFailuresEndWithInterruption expects.
        QFile::remove(serverRoot.path() + QStringLiteral("/ORVIK/DATA/%1/%1.cfg").arg(kBlockedId));
        // The simulator starts before the database is opened: a child process must not inherit
        // the engine's handle on the file, or the file stays locked after the module closes it.
        server = std::make_unique<Simulator>(serverRoot.path());
        ConnectInfo = std::make_unique<THttpConnectInfo>();
        DatabaseFixture::SetUp();
    }

    // Tears down in reverse order of setup: the database first, then the simulator, then the
    // connection and authorisation data.
    void TearDown() override
    {
        DatabaseFixture::TearDown();
        server.reset();
        AuthInfo.reset();
        ConnectInfo.reset();
    }

    void usePersonalCode(const QString& id, const QString& password)
    {
        // A failed ASSERT here returns from this helper only and leaves AuthInfo unchanged.
        const std::optional<QString> code = distributor::encodeAccessCode(id, password);
        ASSERT_TRUE(code.has_value());
        // The settings row holds the encoded code, while AuthInfo carries the plain id and
        // password that the operation is given.
        exec(QStringLiteral("UPDATE TBLSETTINGS SET CLIENT_CODE = '%1'").arg(*code));
        AuthInfo = std::make_unique<TAuthInfo>(TAuthInfo{id, password});
    }

    // Runs the operation; returns its final error ("" on success).
    QString receive()
    {
        ReceiveOperation operation(*db, ui, modem, updates, autoExport, CurrentConnectInfo(), AuthInfo.get());
        try {
            // Only OrvikError is turned into a message; any other exception leaves receive() and
            // fails the test.
            operation.Run();
        } catch (const OrvikError& e) {
            return e.message();
        }
        return QString();
    }

    QString joinedLog() const { return ui.log.join(QLatin1Char('\n')); }

    qlonglong priceRows() { return scalar("SELECT COUNT(*) FROM TBLINVITEMS").toLongLong(); }

    QTemporaryDir serverRoot;
    std::unique_ptr<Simulator> server;
    ScriptedModem modem;
    ScriptedUpdates updates;
    AutoExportSwitchedOff autoExport;
};

TEST_F(ReceiveOperationTest, CommonCodeFetchesCommonArchiveWithoutConfiguration)
{
    // The fixed clock makes the timestamp predictable, so it can be checked in the caption and in
    // PriceListDate.
    testsupport::ClockOverride clock(QDateTime(QDate(2026, 12, 12), QTime(10, 5, 7)));
    EXPECT_EQ(receive(), QString());
    const QStringList expectedHead{"Подключаемся к серверу...\r\n",
                                   "Поиск обновлений программы:",
                                   "  Нет доступных обновлений",
                                   "  Последнее обновление: никогда",
                                   "Проверка обновлений завершена",
                                   "----------------------\r\n",
                                   "",
                                   "Загрузка прайс листа\r\n",
                                   "",
                                   "Прием частных файлов завершен",
                                   "\r\nОбработка справочника товаров"};
    // The first eleven log lines must match exactly, including the empty separator lines.
    EXPECT_EQ(ui.log.mid(0, expectedHead.size()), expectedHead) << qPrintable(joinedLog());
    EXPECT_EQ(ui.log.last(), "\r\nКонфигурация не обновлена");
    EXPECT_TRUE(server->requestLog().contains("GET /ORVIK/DATA/COMMON/data2.zip 200"));
    EXPECT_FALSE(server->requestLog().contains(".cfg"));
    ASSERT_EQ(ui.boxes.size(), 1);
    EXPECT_EQ(ui.boxes[0].text, "Прием данных завершен:\n\r- Обновлены справочники и прайс-лист");
    EXPECT_EQ(ui.boxes[0].caption, "Информация");
    EXPECT_EQ(ui.caption, "Электронный заказ ООО \"ТАРВЕЛ компани\" [прайс-лист от 12.12.2026 10:05:07]");
    EXPECT_EQ(dm->PriceListDate, DateTimeToDelphi(QDateTime(QDate(2026, 12, 12), QTime(10, 5, 7))));
    EXPECT_TRUE(ui.conReceive && ui.conClose);
    EXPECT_EQ(ui.orderReopened, 1);
    // After a successful import the downloaded archive is removed.
    EXPECT_FALSE(QFile::exists(archivePath()));
    EXPECT_EQ(priceRows(), 120);
    // Common mode stages without a configuration: the fixed remainders of layout D.
    EXPECT_EQ(scalar("SELECT MIN(REMSTOCK) FROM TBLINVITEMS").toInt(), 10000);
    // Reopening shows the 120 rows were committed, not only visible to the open transaction.
    reopen();
    EXPECT_EQ(priceRows(), 120);
}

TEST_F(ReceiveOperationTest, PersonalCodeWithOwnArchiveStoresDiscount)
{
    usePersonalCode(kPersonalId, kPersonalPassword);
    EXPECT_EQ(receive(), QString()) << qPrintable(joinedLog());
    const QString requests = server->requestLog();
    EXPECT_TRUE(requests.contains("GET /ORVIK/DATA/0742/0742.cfg 200")) << qPrintable(requests);
    EXPECT_TRUE(requests.contains("GET /ORVIK/DATA/0742/data2.zip 200")) << qPrintable(requests);
    EXPECT_FALSE(requests.contains("COMMON/data2.zip"));
    EXPECT_TRUE(ui.log.contains("Загрузка файла конфигурации 0742.cfg\r\n"));
    // The downloaded configuration file is not left in the In folder.
    EXPECT_FALSE(QFile::exists(home.file("In/0742.cfg")));
    ASSERT_EQ(ui.boxes.size(), 1);
    EXPECT_EQ(ui.boxes[0].text,
              "Прием данных завершен:\n\r- Обновлены справочники и прайс-лист\n\r- Обновлена конфигурация");
    EXPECT_DOUBLE_EQ(scalar("SELECT CUSTOMERDISCOUNT FROM TBLSETTINGS").toDouble(), 7.5);
    // Margin switched on: the maker-cost columns are filled where the records carry them.
    EXPECT_GT(scalar("SELECT COUNT(*) FROM TBLINVITEMS WHERE MARGINPERCENT IS NOT NULL").toInt(), 0);

    // The second receive: the discount did not change.
    ui.boxes.clear();
    // The configuration is unchanged this time, so the box no longer reports it.
    EXPECT_EQ(receive(), QString());
    EXPECT_TRUE(ui.log.contains("Обновление конфигурации не требуется"));
    ASSERT_EQ(ui.boxes.size(), 1);
    EXPECT_EQ(ui.boxes[0].text, "Прием данных завершен:\n\r- Обновлены справочники и прайс-лист");
}

TEST_F(ReceiveOperationTest, PrivateFileFailuresEndWithInterruption)
{
    const struct {
        const char* name;
        QString id, password;
        const char* fault;
        QString logLine;
    } cases[] = {
        {"401 twice", kPersonalId, QStringLiteral("wrongpwd"), nullptr,
         "Ошибка авторизации. Код доступа указан неверно.\r\nДля получения правильного кода свяжитесь с "
         "Вашим "
         "менеджером"},
        {"404 configuration", kBlockedId, QStringLiteral("Pw0743ab"), nullptr,
         "HTTPGetFileEx: Файл не найден 0743.cfg\r\nВаш код доступа заблокирован"},
        {"broken download", QString(), QString(), "drop-body",
         "HTTPGetFileEx: Загрузка файла data2.zip не удалась. ErrorCode = 5"},
    };
    // Each case fails before anything is stored, so the price table stays empty throughout the
    // loop.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ui.log.clear();
        // Auth data and the stored code are cleared first so a previous case cannot carry over. A
        // case with an empty id therefore runs in common mode.
        AuthInfo.reset();
        exec("UPDATE TBLSETTINGS SET CLIENT_CODE = NULL");
        if (!c.id.isEmpty()) usePersonalCode(c.id, c.password);
        if (c.fault) server->setFault(QString::fromLatin1(c.fault), true);
        EXPECT_EQ(receive(), "Прием данных прерван из-за ошибки");
        // The fault is switched off again so that later cases get a working server.
        if (c.fault) server->setFault(QString::fromLatin1(c.fault), false);
        const int at = int(ui.log.indexOf(c.logLine));
        ASSERT_GE(at, 0) << qPrintable(joinedLog());
        // After the cause exactly two lines follow: an empty one and the line closing the private
        // files with errors.
        EXPECT_EQ(ui.log.mid(at + 1), (QStringList{"", "Прием частных файлов завершен с ошибками"}));
        EXPECT_TRUE(ui.conClose);
        EXPECT_FALSE(ui.conReceive);
        EXPECT_TRUE(ui.boxes.isEmpty());
        EXPECT_FALSE(QFile::exists(archivePath()));
        EXPECT_EQ(priceRows(), 0);
    }
}

TEST_F(ReceiveOperationTest, MissingCommonArchiveAndFailedImportKeepPreviousPriceList)
{
    ASSERT_EQ(receive(), QString());
    const qlonglong before = priceRows();
    const QVariant sumBefore = scalar("SELECT SUM(DRUGOCOSTR) FROM TBLINVITEMS");
    const QList<QVariantList> drugsBefore = rows("SELECT DRUGID, DRUGTITLE FROM TBLDRUGS ORDER BY DRUGID");

    // Moving the common archive aside makes its download fail.
    QFile::rename(serverRoot.path() + "/ORVIK/DATA/COMMON/data2.zip", serverRoot.path() + "/data2.zip.keep");
    EXPECT_EQ(receive(), "Прием данных прерван из-за ошибки");
    EXPECT_TRUE(ui.log.contains("HTTPGetFileEx: Загрузка файла data2.zip не удалась. ErrorCode = 8"));

    // An archive whose price.dat ends in garbage text for info.dat: the import fails, nothing stays.
    distributor::CatalogueOptions options;
    options.positions = 50;
    options.seed = 5;
    std::vector<distributor::ZipMember> members =
        distributor::data2Members(distributor::buildCatalogue(options), 23);
    // Only info.dat is replaced; the other members stay as generated.
    for (auto& m : members)
        if (m.name == QLatin1String("info.dat")) m.data = "bad";
    distributor::writeZip(serverRoot.path() + "/ORVIK/DATA/COMMON/data2.zip", members);
    EXPECT_EQ(receive(), "Неверный формат файла \"info.dat\"");
    EXPECT_EQ(ui.log.last(), "\r\nPriceImport: Неверный формат файла \"info.dat\"");
    // A failed import keeps the downloaded archive, unlike a successful one.
    EXPECT_TRUE(QFile::exists(archivePath()));
    EXPECT_EQ(priceRows(), before);
    // Margin is switched on before reopening, and the earlier price list must still come back
    // unchanged with the same sum and drugs.
    exec("UPDATE TBLSETTINGS SET MARGIN = 1");
    reopen();
    EXPECT_EQ(priceRows(), before);
    EXPECT_EQ(scalar("SELECT SUM(DRUGOCOSTR) FROM TBLINVITEMS"), sumBefore);
    EXPECT_EQ(rows("SELECT DRUGID, DRUGTITLE FROM TBLDRUGS ORDER BY DRUGID"), drugsBefore);
}

TEST_F(ReceiveOperationTest, UpdateCheckOutcomes)
{
    // A failing check ends before any download, the cause between two ">" lines.
    updates.fail = true;
    EXPECT_EQ(receive(), "Прием данных прерван из-за ошибки");
    EXPECT_EQ(ui.log.last(), ">\r\nUpdateManager: нет связи\r\n>");
    // The check fails before any download, so the server never sees a request for the archive.
    EXPECT_FALSE(server->requestLog().contains("data2.zip"));

    // New program files: the restart message, the renewal, the window closes; nothing fetched.
    updates.fail = false;
    // The date and time reported here reach RunRenewal combined into one QDateTime.
    updates.result.filesFetched = true;
    updates.result.newestExeDate = QDate(2026, 12, 1);
    updates.result.newestExeTime = QTime(8, 0);
    EXPECT_EQ(receive(), QString());
    ASSERT_EQ(ui.boxes.size(), 1);
    EXPECT_EQ(ui.boxes[0].text, "Чтобы обновления вступили в силу, будет выполнен перезапуск программы.");
    EXPECT_TRUE(ui.closedForRenewal);
    EXPECT_EQ(updates.renewal, QDateTime(QDate(2026, 12, 1), QTime(8, 0)));
    EXPECT_FALSE(server->requestLog().contains("data2.zip"));

    // No files but a newer stamp: stored and shown.
    ui.boxes.clear();
    // The newest date from the previous step stays in result; with no files fetched it is stored
    // in settings and shown in the log.
    updates.result.filesFetched = false;
    EXPECT_EQ(receive(), QString());
    EXPECT_TRUE(ui.log.contains("  Последнее обновление: 01.12.2026 08:00:00")) << qPrintable(joinedLog());
    reopen();
    EXPECT_EQ(scalar("SELECT EXEDATE FROM TBLSETTINGS").toDate(), QDate(2026, 12, 1));
}

// Without an update check and without an export nothing is said about them, not even with the
// automatic export switched on: the log tells only what ran.
TEST_F(ReceiveOperationTest, NothingIsLoggedForTheMissingUpdateCheckAndExport)
{
    // Automatic export is requested, but MissingExport reports none available.
    exec("UPDATE TBLSETTINGS SET EXPORTPRICE_USEDEFAULT = 1, EXPORTPRICE_FORMAT = 0");
    NoUpdateCheck noUpdates;
    MissingExport noExport;
    ReceiveOperation operation(*db, ui, modem, noUpdates, noExport, CurrentConnectInfo(), AuthInfo.get());
    operation.Run();
    // The log goes straight from connecting to loading the price list, with no update-check lines
    // between.
    EXPECT_EQ(ui.log.mid(0, 4), (QStringList{"Подключаемся к серверу...\r\n", "----------------------\r\n",
                                             "", "Загрузка прайс листа\r\n"}))
        << qPrintable(joinedLog());
    for (const QString& line : ui.log) {
        EXPECT_FALSE(line.contains("обновлений") || line.contains("Последнее обновление"))
            << qPrintable(line);
        EXPECT_FALSE(line.contains("экспорт", Qt::CaseInsensitive)) << qPrintable(line);
    }
    EXPECT_EQ(ui.log.last(), "\r\nКонфигурация не обновлена");
    // The operation did ask whether an export exists; it simply ran none and said nothing.
    EXPECT_GT(noExport.asked, 0);
    EXPECT_EQ(noExport.runs, 0);
    ASSERT_EQ(ui.boxes.size(), 1);
    EXPECT_EQ(ui.boxes[0].text, "Прием данных завершен:\n\r- Обновлены справочники и прайс-лист");
    EXPECT_EQ(priceRows(), 120);
}

TEST_F(ReceiveOperationTest, ModemFailureAndHangUp)
{
    // Any nonzero code makes ModemConnect leave the link down.
    modem.result = 680;
    EXPECT_EQ(receive(), "Прием данных прерван из-за ошибки");
    EXPECT_EQ(ui.log.last(), ">\r\nНе удалось установить соединение по модему\r\n>");

    modem.result = 0;
    EXPECT_EQ(receive(), QString());
    EXPECT_TRUE(ui.log.contains("Модемное соединение разорвано"));
    // A successful modem run hangs up exactly once.
    EXPECT_EQ(modem.hangUps, 1);
    // The line goes down before the import begins.
    EXPECT_LT(ui.log.indexOf("Модемное соединение разорвано"),
              ui.log.indexOf("\r\nОбработка справочника товаров"));
}

TEST_F(ReceiveOperationTest, AutomaticExport)
{
    exec("UPDATE TBLSETTINGS SET EXPORTPRICE_USEDEFAULT = 256, EXPORTPRICE_FORMAT = 2");
    ScriptedExport exporter;
    auto run = [&] {
        ReceiveOperation operation(*db, ui, modem, updates, exporter, CurrentConnectInfo(), AuthInfo.get());
        operation.Run();
    };
    run();  // lowest byte of 256 is 0: no export
    EXPECT_EQ(exporter.runs, 0);

    // An export value of 1 switches the export on, with format 2 taken from the settings row.
    exec("UPDATE TBLSETTINGS SET EXPORTPRICE_USEDEFAULT = 1");
    ui.boxes.clear();
    run();
    EXPECT_EQ(exporter.format, 2);
    // The export's result is the last log line, after an empty separator.
    EXPECT_EQ(ui.log.mid(ui.log.size() - 2), (QStringList{"", "Автоматический экспорт прайс-листа ...OK"}));
    EXPECT_EQ(
        ui.boxes.last().text,
        "Прием данных завершен:\n\r- Обновлены справочники и прайс-лист\n\r- Автоматически экспортирован "
        "прайс-лист");

    // A nonzero result is logged through ExportResultText.
    exporter.result = 3;
    run();
    EXPECT_EQ(ui.log.last(), "Результат экспорта: код 3");

    exporter.fail = true;
    // run() catches nothing, so a throwing export must not make Run throw. The error goes to the
    // log and into the final box instead.
    run();
    EXPECT_EQ(ui.log.last(), "Ошибка автоэкспорта прайса: диск полон");
    EXPECT_EQ(ui.boxes.last().text,
              "Прием данных завершен:\n\r- Обновлены справочники и прайс-лист\n\r- Ошибка "
              "автоэкспорта прайса: диск полон");
}

}  // namespace
}  // namespace reception_test
