/*
 * Runs the orvik program as a child process against a temporary program folder and a Simulator
 * serving a generated distributor tree, then checks its exit code, its stdout and stderr text, the
 * simulator's request log and what ended up in the database. Each test writes settings through the
 * fixture's connection, closes the database, runs the program, and reopens the database before
 * querying what the run wrote. Exit code 0 means success. Exit code 1 means a failed receive or
 * import, and the reason appears on stderr.
 */
#include "ReceptionFixture.h"
#include "Simulator.h"

#include "AccessCodeEncoder.h"
#include "CatalogueGenerator.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

namespace reception_test {
namespace {

// Result of one program run; exitCode stays -1 unless the process ended normally.
struct CliRun {
    int exitCode = -1;
    QString out, err;
};

// Prepends "--home <home>" to the arguments, so each call points the program at a program folder.
// It waits up to 120000 ms for the process to finish. Output is read only after the process ends
// and is decoded as UTF-8, so the Russian messages can be compared directly.
CliRun runOrvik(const QString& home, const QStringList& args)
{
    QProcess process;
    QStringList all{QStringLiteral("--home"), home};
    all += args;
    process.start(testsupport::binDir() + QStringLiteral("/orvik"), all);
    process.waitForFinished(120000);
    // A crash reports -1 rather than a code, so it can never pass as an expected 0 or 1.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

class CliCommands : public DatabaseFixture {
protected:
    void SetUp() override
    {
        // The tree must exist before the Simulator is built on its root and before the database
        // fixture starts.
        distributor::GeneratorOptions options;
        options.outDir = serverRoot.path();
        options.layout = 22;
        options.catalogue.positions = 80;
        distributor::CustomerSpec personal;
        personal.httpId = QStringLiteral("0815");
        personal.password = QStringLiteral("Secret15");
        personal.personal = true;
        // The discount uses a comma, and the receive test expects it to arrive in the database as
        // 3.5.
        personal.discount = QStringLiteral("3,5");
        personal.margin = 1;
        // Copied from the personal customer, so only the id and the password differ: a password
        // with Cyrillic letters.
        distributor::CustomerSpec cyrillic = personal;
        cyrillic.httpId = QStringLiteral("0816");
        cyrillic.password = QStringLiteral("пароль16");
        options.customers = {personal, cyrillic};
        distributor::generateTree(options);
        server = std::make_unique<Simulator>(serverRoot.path());
        DatabaseFixture::SetUp();
    }

    void TearDown() override
    {
        // Teardown runs in the reverse order of SetUp: the database fixture first, then the
        // simulator.
        DatabaseFixture::TearDown();
        server.reset();
    }

    QTemporaryDir serverRoot;
    std::unique_ptr<Simulator> server;
};

TEST_F(CliCommands, ReceiveWithPersonalCodeThroughTheSimulator)
{
    // Stores the access code built from id 0815 and its correct password, so the receive takes the
    // personal route.
    exec(QStringLiteral("UPDATE TBLSETTINGS SET CLIENT_CODE = '%1'")
             .arg(*distributor::encodeAccessCode(QStringLiteral("0815"), QStringLiteral("Secret15"))));
    // Closed before the run and reopened afterwards to read what the child process wrote.
    closeDatabase();
    const CliRun run =
        runOrvik(home.path(), {QStringLiteral("--server"), server->address(), QStringLiteral("receive")});
    EXPECT_EQ(run.exitCode, 0) << qPrintable(run.out + run.err);
    EXPECT_TRUE(run.out.contains("Загрузка файла конфигурации 0815.cfg\n")) << qPrintable(run.out);
    EXPECT_TRUE(run.out.contains(" - загрузка в базу данных: ОК\n"));
    EXPECT_TRUE(run.out.contains("Загрузка прайс листа в основную таблицу: OK\n"));
    EXPECT_TRUE(
        run.out.contains("[Информация]\nПрием данных завершен:\n- Обновлены справочники и прайс-лист\n- "
                         "Обновлена конфигурация\n"))
        << qPrintable(run.out);
    // The personal archive is fetched from the customer's own folder rather than COMMON.
    EXPECT_TRUE(server->requestLog().contains("GET /ORVIK/DATA/0815/data2.zip 200"));
    reopen();
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM TBLINVITEMS").toInt(), 80);
    // The discount "3,5" from the generated configuration is checked here as stored in
    // TBLSETTINGS.
    EXPECT_DOUBLE_EQ(scalar("SELECT CUSTOMERDISCOUNT FROM TBLSETTINGS").toDouble(), 3.5);
}

// A program folder that lacks its working folders: the database is created with all three, and
// a receive recreates the ones that went missing, here for a customer whose password has
// Cyrillic letters (sent to the simulator as cp1251).
TEST_F(CliCommands, FreshProgramFolderGetsItsFoldersAndReceives)
{
    QTemporaryDir fresh;
    const QString root = fresh.path() + QLatin1Char('/');
    // create-database on an empty folder must make Data, In and Out as well as Data/DB.gdb.
    CliRun run = runOrvik(fresh.path(), {QStringLiteral("create-database")});
    ASSERT_EQ(run.exitCode, 0) << qPrintable(run.out + run.err);
    for (const char* folder : {"Data", "In", "Out"}) EXPECT_TRUE(QFileInfo(root + folder).isDir()) << folder;
    EXPECT_TRUE(QFileInfo::exists(root + "Data/DB.gdb"));

    // The folder as an installer that copies the database alone leaves it.
    ASSERT_TRUE(QDir(root + "In").removeRecursively());
    ASSERT_TRUE(QDir(root + "Out").removeRecursively());
    // Nothing sets a personal code in this fresh database, so the log is expected to show the
    // COMMON archive.
    run = runOrvik(fresh.path(), {QStringLiteral("--server"), server->address(), QStringLiteral("receive")});
    EXPECT_EQ(run.exitCode, 0) << qPrintable(run.out + run.err);
    EXPECT_FALSE(run.out.contains("ErrorCode")) << qPrintable(run.out);
    // The receive itself must recreate In and Out, which were removed above.
    EXPECT_TRUE(QFileInfo(root + "In").isDir());
    EXPECT_TRUE(QFileInfo(root + "Out").isDir());
    EXPECT_TRUE(server->requestLog().contains("GET /ORVIK/DATA/COMMON/data2.zip 200"));

    // The fixture's folder, now with a personal code of Cyrillic letters and no In/ either.
    exec(QStringLiteral("UPDATE TBLSETTINGS SET CLIENT_CODE = '%1'")
             .arg(*distributor::encodeAccessCode(QStringLiteral("0816"), QStringLiteral("пароль16"))));
    closeDatabase();
    // The fixture's own folder also loses In before this receive.
    ASSERT_TRUE(QDir(home.file("In")).removeRecursively());
    run = runOrvik(home.path(), {QStringLiteral("--server"), server->address(), QStringLiteral("receive")});
    EXPECT_EQ(run.exitCode, 0) << qPrintable(run.out + run.err);
    // The configuration file for 0816 is requested only if the Cyrillic password was accepted.
    EXPECT_TRUE(server->requestLog().contains("GET /ORVIK/DATA/0816/0816.cfg 200")) << qPrintable(run.out);
    EXPECT_TRUE(server->requestLog().contains("GET /ORVIK/DATA/0816/data2.zip 200"));
    reopen();
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM TBLINVITEMS").toInt(), 80);
}

// The automatic export after the receive: the settings' folder, name and format; the log line
// ends " ...OK" and the summary names the export. A folder that does not exist fails the export
// only: the receive still finishes.
TEST_F(CliCommands, ReceiveExportsThePriceListWhenTheSettingsAskForIt)
{
    const QString folder = home.file("export");
    QDir().mkpath(folder);
    // Points the automatic export at an existing folder; the file name given here becomes
    // tarvel_price.csv, as checked below.
    exec(QStringLiteral("UPDATE TBLSETTINGS SET EXPORTPRICE_USEDEFAULT = 1, EXPORTPRICE_FORMAT = 2, "
                        "EXPORTPRICE_FOLDER = '%1', EXPORTPRICE_FILENAME = 'tarvel_price'")
             .arg(folder));
    closeDatabase();
    CliRun run =
        runOrvik(home.path(), {QStringLiteral("--server"), server->address(), QStringLiteral("receive")});
    EXPECT_EQ(run.exitCode, 0) << qPrintable(run.out + run.err);
    EXPECT_TRUE(run.out.contains("\n\nАвтоматический экспорт прайс-листа ...OK\n")) << qPrintable(run.out);
    EXPECT_TRUE(run.out.contains("- Автоматически экспортирован прайс-лист")) << qPrintable(run.out);
    QFile csv(folder + "/tarvel_price.csv");
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = csv.readAll().split('\n');
    EXPECT_GT(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith("\xEA\xEE\xE4;"));  // "код;" in cp1251

    reopen();
    // A subfolder that is never created, so writing the export file fails.
    exec(QStringLiteral("UPDATE TBLSETTINGS SET EXPORTPRICE_FOLDER = '%1/missing'").arg(folder));
    closeDatabase();
    run = runOrvik(home.path(), {QStringLiteral("--server"), server->address(), QStringLiteral("receive")});
    // A failed export still leaves the receive successful with exit code 0.
    EXPECT_EQ(run.exitCode, 0) << qPrintable(run.out + run.err);
    // The log and the summary box are printed line by line: a line break inside a message comes
    // out as a plain "\n".
    const QString out = QString(run.out).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    const QString failure =
        QStringLiteral("Ошибка автоэкспорта прайса: Невозможно записать файл:\n%1/missing/tarvel_price.csv")
            .arg(folder);
    // The message appears once in the log, after a line break, and once in the summary with the "-
    // " prefix.
    EXPECT_TRUE(out.contains(QStringLiteral("\n") + failure)) << qPrintable(run.out);
    EXPECT_TRUE(out.contains(QStringLiteral("- ") + failure)) << qPrintable(run.out);
}

TEST_F(CliCommands, ReceiveFailureExitsWithOne)
{
    // The correct id with a wrong password should make the simulator refuse authorisation.
    exec(QStringLiteral("UPDATE TBLSETTINGS SET CLIENT_CODE = '%1'")
             .arg(*distributor::encodeAccessCode(QStringLiteral("0815"), QStringLiteral("WrongPwd"))));
    closeDatabase();
    const CliRun run =
        runOrvik(home.path(), {QStringLiteral("--server"), server->address(), QStringLiteral("receive")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(
        run.out.contains("Ошибка авторизации. Код доступа указан неверно.\nДля получения правильного кода "
                         "свяжитесь с Вашим менеджером\n\nПрием частных файлов завершен с ошибками"))
        << qPrintable(run.out);
    // The abort reason goes to stderr, apart from the log on stdout.
    EXPECT_EQ(run.err.trimmed(), "Прием данных прерван из-за ошибки");
}

TEST_F(CliCommands, ImportArchiveWithConfiguration)
{
    // The archive the simulator would serve is used here as a local file.
    const QString archive = serverRoot.path() + "/ORVIK/DATA/COMMON/data2.zip";
    // Three lines: personal flag, discount with a comma, margin flag.
    home.write("cfg/0815.cfg", "1\r\n7,5\r\n1\r\n");
    closeDatabase();
    CliRun run = runOrvik(home.path(), {QStringLiteral("import-archive"), archive, QStringLiteral("--config"),
                                        home.file("cfg/0815.cfg")});
    EXPECT_EQ(run.exitCode, 0) << qPrintable(run.out + run.err);
    EXPECT_TRUE(run.out.contains("\nСохранение конфигурации\n"));
    EXPECT_TRUE(QFile::exists(archive));  // a local archive is left where it is
    reopen();
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM TBLINVITEMS").toInt(), 80);
    EXPECT_DOUBLE_EQ(scalar("SELECT CUSTOMERDISCOUNT FROM TBLSETTINGS").toDouble(), 7.5);
    // Margin flag 1 in the configuration fills MARGINPERCENT for some rows.
    EXPECT_GT(scalar("SELECT COUNT(*) FROM TBLINVITEMS WHERE MARGINPERCENT IS NOT NULL").toInt(), 0);
    closeDatabase();

    // Without a configuration: common rules, the discount stays, the extra columns are cleared.
    run = runOrvik(home.path(), {QStringLiteral("import-archive"), archive});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.out.contains("\nКонфигурация не обновлена\n"));

    // A point in the discount is refused, so this import must fail with exit code 1.
    home.write("cfg/bad.cfg", "1\r\n7.5\r\n");
    run = runOrvik(home.path(), {QStringLiteral("import-archive"), archive, QStringLiteral("--config"),
                                 home.file("cfg/bad.cfg")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err.trimmed(),
              "ConfigLoad: Не удалось загрузить значение скидки из конфиг. файла (bad.cfg)");

    // A missing archive also gives exit code 1, with its own message.
    run = runOrvik(home.path(), {QStringLiteral("import-archive"), home.file("none.zip")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err.trimmed(), "Нет новых документов");

    // The two failed runs changed nothing, so the state is what the import without configuration
    // left.
    reopen();
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM TBLINVITEMS").toInt(), 80);
    EXPECT_DOUBLE_EQ(scalar("SELECT CUSTOMERDISCOUNT FROM TBLSETTINGS").toDouble(), 7.5);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM TBLINVITEMS WHERE MARGINPERCENT IS NOT NULL").toInt(), 0);
}

}  // namespace
}  // namespace reception_test
