// The update manager against the distributor simulator on 127.0.0.1: what it downloads, what
// it lists in In/updates.txt, and how every failure ends the run with nothing listed.
#include "UpdateFixture.h"

#include "common/Cp1251.h"
#include "common/DelphiDate.h"
#include "common/OrvikError.h"
#include "transport/HttpRecords.h"
#include "update/uUpdateManager.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace update_test;

namespace {

// The published stamp as text passed to the distributor. publishedDate and publishedTime give the
// same moment as the double values the manager reports.
const QString kDate = QStringLiteral("01.02.2027");
const QString kTime = QStringLiteral("13:45:09");

double publishedDate()
{
    return DateToDelphi(QDate(2027, 2, 1));
}
// Time of day as a fraction of a day. 13:45:09 is 46800 + 2700 + 9 = 49509 seconds, which is
// 49509000 ms, divided by kMSecsPerDay.
double publishedTime()
{
    return (13 * 3600 + 45 * 60 + 9) * 1000.0 / kMSecsPerDay;
}

// home_ is the program folder whose In/ contents the tests inspect. published_ holds the source
// files handed to the distributor, outside the program folder.
class UpdateManagerTest : public ::testing::Test {
protected:
    // A file to publish, kept in the test's own folder.
    QString source(const QString& name, const QByteArray& bytes)
    {
        // The name becomes the file name inside published_, and the full path is returned for use
        // as an --update-file argument.
        const QString path = published_.path() + QLatin1Char('/') + name;
        writeFile(path, bytes);
        return path;
    }
    QStringList stamp() const
    {
        return {QStringLiteral("--update-date"), kDate, QStringLiteral("--update-time"), kTime};
    }

    // Runs the manager with the published stamp as the last one unless told otherwise.
    QString run(RecordingWindow& window, TUpdateManager& manager, double lastDate = 0, double lastTime = 0)
    {
        // Connection info, the last stamp and the cancel hook are set on every call, so one
        // manager can be run twice. With the zero defaults, the tests expect the published stamp
        // to count as new and files to be checked.
        manager.SetConnectInfo(&connect_);
        manager.FLastDate = lastDate;
        manager.FLastTime = lastTime;
        // The hook captures the manager by reference. A test that fires CancelRequested from a
        // callback therefore reaches Cancel on the running manager.
        window.CancelRequested = [&manager] { manager.Cancel(); };
        // Only OrvikError is turned into its message, and an empty string means the run succeeded.
        // Any other exception propagates and fails the test.
        try {
            manager.RunUpdate();
        } catch (const OrvikError& e) {
            return e.message();
        }
        return QString();
    }

    QStringList inFiles() const
    {
        // Only plain files directly in In/ are listed, sorted by name; subfolders are left out.
        return QDir(home_.file(QStringLiteral("In"))).entryList(QDir::Files, QDir::Name);
    }

    testsupport::TempProgramFolder home_;
    QTemporaryDir published_;
    THttpConnectInfo connect_;
};

}  // namespace

// The stored stamp equals the published one. So the descriptor is the only GET, nothing lands in
// In/, the old file is untouched, and the window only shows and hides.
TEST_F(UpdateManagerTest, TheStoredStampDownloadsNothingButTheDescriptor)
{
    PublishedUpdate server(stamp() +
                           QStringList{QStringLiteral("--update-file"), source("orvikclient", "new")});
    home_.write(QStringLiteral("orvikclient"), "old");
    RecordingWindow window;
    TUpdateManager manager(window);
    EXPECT_EQ(run(window, manager, publishedDate(), publishedTime()), QString());
    EXPECT_FALSE(manager.UpdateFound());
    EXPECT_EQ(manager.NewDate(), publishedDate());
    EXPECT_EQ(manager.NewTime(), publishedTime());
    EXPECT_EQ(server.requests(QStringLiteral("GET")).size(), 1);
    EXPECT_TRUE(inFiles().isEmpty());
    EXPECT_EQ(home_.read(QStringLiteral("orvikclient")), "old");
    EXPECT_EQ(window.events, (QStringList{QStringLiteral("show"), QStringLiteral("hide")}));
    EXPECT_EQ(window.first.first(), QStringLiteral("Поиск доступных обновлений..."));
}

// A new stamp makes the manager check each file, but the local content already matches. So there
// is still one GET and no list, and the 200 ms pause shows the check step ran.
TEST_F(UpdateManagerTest, ANewStampWithEveryFileCurrentDownloadsNothing)
{
    PublishedUpdate server(stamp() +
                           QStringList{QStringLiteral("--update-file"), source("orvikclient", "same")});
    home_.write(QStringLiteral("orvikclient"), "same");
    RecordingWindow window;
    TUpdateManager manager(window);
    EXPECT_EQ(run(window, manager), QString());
    EXPECT_FALSE(manager.UpdateFound());
    EXPECT_EQ(manager.NewDate(), publishedDate());
    EXPECT_EQ(server.requests(QStringLiteral("GET")).size(), 1);
    EXPECT_FALSE(QFileInfo::exists(home_.file(QStringLiteral("In/updates.txt"))));
    EXPECT_TRUE(window.events.contains(QStringLiteral("pause 200")));
}

// Changed files are fetched into In/ and listed byte for byte; current ones are left alone.
TEST_F(UpdateManagerTest, ChangedFilesAreFetchedAndListed)
{
    // Both package forms must give the same list apart from the .zip suffix. Each pass gets its
    // own program folder, so files left by the plain pass cannot affect the zip pass.
    for (const bool zip : {false, true}) {
        SCOPED_TRACE(zip ? "zip packages" : "plain packages");
        testsupport::TempProgramFolder home;
        // The text after "=" gives the target path under the program folder, here inside a
        // subfolder.
        QStringList options =
            stamp() + QStringList{QStringLiteral("--update-file"),
                                  source("orvikclient", "client v2"),
                                  QStringLiteral("--update-file"),
                                  source("same.dat", "unchanged"),
                                  QStringLiteral("--update-file"),
                                  source("readme.txt", "new help") + QStringLiteral("=Документы/readme.txt")};
        if (zip) options << QStringLiteral("--update-zip");
        PublishedUpdate server(options);
        home.write(QStringLiteral("orvikclient"), "client v1");
        home.write(QStringLiteral("same.dat"), "unchanged");
        RecordingWindow window;
        TUpdateManager manager(window);
        ASSERT_EQ(run(window, manager), QString());
        EXPECT_TRUE(manager.UpdateFound());

        const QString ext = zip ? QStringLiteral(".zip") : QString();
        // The list is CP1251 text with CRLF endings. The subfolder is folded into the package name
        // with an underscore, and the target keeps backslashes. same.dat matched, so it has no
        // line.
        const QByteArray expected =
            ToCp1251(QStringLiteral("\"In\\orvikclient%1\"=\"orvikclient\"\r\n"
                                    "\"In\\Документы_readme.txt%1\"=\"Документы\\readme.txt\"\r\n")
                         .arg(ext));
        EXPECT_EQ(home.read(QStringLiteral("In/updates.txt")), expected);
        EXPECT_TRUE(QFileInfo::exists(home.file(QStringLiteral("In/orvikclient") + ext)));
        EXPECT_FALSE(QFileInfo::exists(home.file(QStringLiteral("In/same.dat") + ext)));
        EXPECT_EQ(home.read(QStringLiteral("orvikclient")), "client v1");  // installed later, by renew
        // The main bar starts at 0/3 and moves one step per file, each step followed by a 200 ms
        // pause. It then repeats 3/3 while the list is saved, before hiding.
        EXPECT_EQ(window.events, (QStringList{QStringLiteral("show"), QStringLiteral("main 0/3"),
                                              QStringLiteral("main 1/3"), QStringLiteral("pause 200"),
                                              QStringLiteral("main 2/3"), QStringLiteral("pause 200"),
                                              QStringLiteral("main 3/3"), QStringLiteral("pause 200"),
                                              QStringLiteral("main 3/3"), QStringLiteral("hide")}));
        EXPECT_TRUE(window.first.contains(QStringLiteral("Проверка файла same.dat")));
        EXPECT_TRUE(window.first.contains(QStringLiteral("Загрузка файла orvikclient") + ext));
        EXPECT_TRUE(window.first.contains(QStringLiteral("Сохраняем список обновлений")));
        EXPECT_TRUE(window.second.contains(QStringLiteral("2 из 3")));
        EXPECT_FALSE(window.filePercents.isEmpty());
        // The file bar ends at 100 once the last package has arrived.
        EXPECT_EQ(window.filePercents.last(), 100);
    }
}

// The updater is replaced during the run and never listed; it stays executable.
TEST_F(UpdateManagerTest, TheUpdaterIsReplacedAtOnce)
{
    // renew is replaced in place during the run and keeps its execute bit. No renew.back remains,
    // and as the only file it yields no list and no per-file pause.
    for (const bool zip : {false, true}) {
        SCOPED_TRACE(zip ? "zip package" : "plain package");
        testsupport::TempProgramFolder home;
        QStringList options =
            stamp() + QStringList{QStringLiteral("--update-file"), source("renew", "#!/bin/sh\n# v2\n")};
        if (zip) options << QStringLiteral("--update-zip");
        PublishedUpdate server(options);
        writeFile(home.file(QStringLiteral("renew")), "#!/bin/sh\n# v1\n", true);
        RecordingWindow window;
        TUpdateManager manager(window);
        ASSERT_EQ(run(window, manager), QString());
        EXPECT_TRUE(manager.UpdateFound());
        EXPECT_EQ(home.read(QStringLiteral("renew")), "#!/bin/sh\n# v2\n");
        EXPECT_TRUE(QFileInfo(home.file(QStringLiteral("renew"))).isExecutable());
        EXPECT_FALSE(QFileInfo::exists(home.file(QStringLiteral("renew.back"))));
        EXPECT_FALSE(QFileInfo::exists(home.file(QStringLiteral("In/updates.txt"))));
        EXPECT_FALSE(window.events.contains(QStringLiteral("pause 200")));
    }
}

// The folder has no renew file, so the call fails with the rename message even though the package
// is not a zip. No renew file appears afterwards.
TEST_F(UpdateManagerTest, WithoutAnUpdaterToRenewNothingChanges)
{
    home_.write(QStringLiteral("In/renew.zip"), "not even a zip");
    RecordingWindow window;
    TUpdateManager manager(window);
    try {
        manager.UpdateRenew(home_.file(QStringLiteral("In/renew.zip")));
        FAIL() << "renewed without an updater";
    } catch (const OrvikError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("UpdateManager: Невозможно переименовать файл \"renew\""));
    }
    EXPECT_FALSE(QFileInfo::exists(home_.file(QStringLiteral("renew"))));
}

// The package starts with a zip signature but is cut short, so unpacking fails. The message names
// the package and includes the unzip text and a system code, and the old updater keeps its content
// and execute bit.
TEST_F(UpdateManagerTest, ABrokenUpdaterPackageKeepsTheOldUpdater)
{
    writeFile(home_.file(QStringLiteral("renew")), "old updater", true);
    home_.write(QStringLiteral("In/renew.zip"), "PK\x03\x04 cut short");
    RecordingWindow window;
    TUpdateManager manager(window);
    try {
        manager.UpdateRenew(home_.file(QStringLiteral("In/renew.zip")));
        FAIL() << "a broken package was taken";
    } catch (const OrvikError& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral(
            "UpdateManager->UpdateRenew: Ошибка при распаковке файла \"renew.zip\"\r\nUnZipErrorText: ")))
            << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(QStringLiteral("\r\nSystemErrorCode=")));
    }
    EXPECT_EQ(home_.read(QStringLiteral("renew")), "old updater");
    EXPECT_TRUE(QFileInfo(home_.file(QStringLiteral("renew"))).isExecutable());
    EXPECT_FALSE(QFileInfo::exists(home_.file(QStringLiteral("renew.back"))));
}

// A package that does not match its published digest is never listed.
TEST_F(UpdateManagerTest, APackageWithAnotherDigestEndsTheRun)
{
    // The published digest is of other bytes, so the check fails for both package forms. The error
    // names the package, nothing is listed, and the window ends hidden.
    for (const bool zip : {false, true}) {
        SCOPED_TRACE(zip ? "zip package" : "plain package");
        testsupport::TempProgramFolder home;
        QStringList options =
            stamp() + QStringList{QStringLiteral("--update-file"), source("orvikclient", "client v2"),
                                  QStringLiteral("--update-digest"),
                                  QStringLiteral("orvikclient=") + md5Hex("something else")};
        if (zip) options << QStringLiteral("--update-zip");
        PublishedUpdate server(options);
        RecordingWindow window;
        TUpdateManager manager(window);
        const QString message = run(window, manager);
        EXPECT_TRUE(
            message.startsWith(QStringLiteral("UpdateManager: Файл \"orvikclient%1\" скачан с ошибкой")
                                   .arg(zip ? QStringLiteral(".zip") : QString())))
            << message.toStdString();
        EXPECT_FALSE(QFileInfo::exists(home.file(QStringLiteral("In/updates.txt"))));
        EXPECT_TRUE(window.events.endsWith(QStringLiteral("hide")));
    }
}

// A hostile entry after a good one: nothing at all is downloaded.
TEST_F(UpdateManagerTest, AHostileEntryStopsTheRunBeforeAnyDownload)
{
    // The second entry's Path climbs out of the program folder. Entries are rejected before any
    // package is requested, so the one GET is the descriptor and In/ stays empty even for the
    // valid orvikclient.
    PublishedUpdate server(
        stamp() + QStringList{QStringLiteral("--update-file"), source("orvikclient", "v2"),
                              QStringLiteral("--update-entry"),
                              QStringLiteral("FileName=passwd;Path=..\\..\\etc\\;MD5HASH=") + md5Hex("x")});
    RecordingWindow window;
    TUpdateManager manager(window);
    const QString message = run(window, manager);
    EXPECT_TRUE(message.contains(QStringLiteral("недопустимая папка"))) << message.toStdString();
    EXPECT_EQ(server.requests(QStringLiteral("GET")).size(), 1);
    EXPECT_TRUE(inFiles().isEmpty());
}

TEST_F(UpdateManagerTest, CancelEndsTheRunAfterTheCurrentDownload)
{
    // At 300000 bytes, one is large enough for progress callbacks to fire during its transfer.
    // Cancelling from there lets that download finish but stops the run before two is requested.
    PublishedUpdate server(stamp() + QStringList{QStringLiteral("--update-file"),
                                                 source("one", QByteArray(300000, 'a')),
                                                 QStringLiteral("--update-file"), source("two", "b")});
    RecordingWindow window;
    TUpdateManager manager(window);
    // CancelRequested is the hook set by run(), so this calls Cancel on the manager while the
    // download is in progress.
    window.onFileProgress = [&window] { window.CancelRequested(); };
    EXPECT_EQ(run(window, manager), QStringLiteral("Операция отменена пользователем"));
    EXPECT_EQ(home_.read(QStringLiteral("In/one")), QByteArray(300000, 'a'));  // that download finished
    EXPECT_TRUE(server.requests(QStringLiteral("/two")).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(home_.file(QStringLiteral("In/updates.txt"))));
    // The flag was cleared: the next run goes through.
    window.onFileProgress = nullptr;
    // The same manager runs again with no callback, and this time the list is written.
    EXPECT_EQ(run(window, manager), QString());
    EXPECT_TRUE(QFileInfo::exists(home_.file(QStringLiteral("In/updates.txt"))));
}

TEST_F(UpdateManagerTest, DownloadFailuresNameTheFileAndListNothing)
{
    {
        SCOPED_TRACE("cut short");
        testsupport::TempProgramFolder home;
        PublishedUpdate server(stamp() + QStringList{QStringLiteral("--update-file"),
                                                     source("orvikclient", QByteArray(200000, 'c'))});
        RecordingWindow window;
        TUpdateManager manager(window);
        // The descriptor comes whole; the package's body is cut short.
        window.onStatus = [&server](const QString& text) {
            if (text.startsWith(QStringLiteral("Загрузка файла")))
                server.setFault(QStringLiteral("drop-body"), true);
        };
        const QString message = run(window, manager);
        EXPECT_TRUE(message.startsWith(QStringLiteral("UpdateManager->DownloadFile: ")))
            << message.toStdString();
        // A cut-short download leaves no partial package in In/.
        EXPECT_FALSE(QFileInfo::exists(home.file(QStringLiteral("In/orvikclient"))));
        EXPECT_FALSE(QFileInfo::exists(home.file(QStringLiteral("In/updates.txt"))));
    }
    {
        SCOPED_TRACE("not found");
        testsupport::TempProgramFolder home;
        // The entry is published without its package, so the server answers not found. The message
        // gives the URL relative to the server root, the file name and both error codes as zero.
        PublishedUpdate server(stamp() +
                               QStringList{QStringLiteral("--update-entry"),
                                           QStringLiteral("FileName=gone;Path=;MD5HASH=") + md5Hex("x")});
        RecordingWindow window;
        TUpdateManager manager(window);
        const QString message = run(window, manager);
        EXPECT_EQ(message, QStringLiteral("UpdateManager->DownloadFile: Файл не найден на сервере\r\n"
                                          " URL : ORVIK/DATA/COMMON/UPDATE/gone\r\n FILE : gone\r\n"
                                          " WININET: ErrorCode=0; \r\n SYSTEM : ErrorCode=0; "));
    }
    {
        SCOPED_TRACE("a zip package that is not a zip");
        testsupport::TempProgramFolder home;
        PublishedUpdate server(stamp() + QStringList{QStringLiteral("--update-file"),
                                                     source("orvikclient", "v2"),
                                                     QStringLiteral("--update-zip")});
        // The generated package is overwritten with bytes that are not an archive, and the failure
        // is reported by ZipValidate.
        writeFile(server.root() + QStringLiteral("ORVIK/DATA/COMMON/UPDATE/orvikclient.zip"),
                  "this is no archive");
        RecordingWindow window;
        TUpdateManager manager(window);
        const QString message = run(window, manager);
        EXPECT_TRUE(message.startsWith(
            QStringLiteral("UpdateManager.ZipValidate: Файл \"orvikclient.zip\" скачан с ошибкой. ")))
            << message.toStdString();
        EXPECT_FALSE(QFileInfo::exists(home.file(QStringLiteral("In/updates.txt"))));
    }
}

// Only ".zip" in small letters marks an archive; "*.ZIP" is a plain package, digested as it is.
TEST_F(UpdateManagerTest, ACapitalZipExtensionIsAPlainPackage)
{
    const QByteArray bytes = "plain bytes, not an archive";
    // The digest is of the raw bytes written at tool.ZIP, so the run succeeds only if those bytes
    // are digested as they are. The list keeps the capital extension.
    PublishedUpdate server(
        stamp() +
        QStringList{QStringLiteral("--update-entry"),
                    QStringLiteral("FileName=tool;Path=;PackName=tool.ZIP;MD5HASH=") + md5Hex(bytes)});
    writeFile(server.root() + QStringLiteral("ORVIK/DATA/COMMON/UPDATE/tool.ZIP"), bytes);
    RecordingWindow window;
    TUpdateManager manager(window);
    EXPECT_EQ(run(window, manager), QString());
    EXPECT_EQ(home_.read(QStringLiteral("In/updates.txt")), QByteArray("\"In\\tool.ZIP\"=\"tool\"\r\n"));
}

// The connection is checked before the last stamp. Both checks throw before the window is shown,
// since events stays empty.
TEST_F(UpdateManagerTest, TheRunNeedsItsConnectionAndTheLastStamp)
{
    RecordingWindow window;
    TUpdateManager manager(window);
    try {
        manager.RunUpdate();
        FAIL();
    } catch (const OrvikError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("UpdateManager: Не переданы параметры подключения"));
    }
    manager.SetConnectInfo(&connect_);
    manager.FLastTime = 0;
    try {
        manager.RunUpdate();
        FAIL();
    } catch (const OrvikError& e) {
        EXPECT_EQ(e.message(),
                  QStringLiteral("UpdateManager: Не переданы значения даты последнего обновления"));
    }
    EXPECT_TRUE(window.events.isEmpty());
}
