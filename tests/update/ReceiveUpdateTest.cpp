// The whole road on the command line, with real processes: a new `orvik` and a new `renew` are
// published, `orvik receive` fetches them and hands them to `renew`, which installs them once
// `orvik` has ended; the stamp is stored and the next receive finds nothing to update.
#include "UpdateFixture.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

using namespace update_test;

namespace {

struct OrvikRun {
    int exitCode = -1;
    QString out;
    QString err;
};

// An installed program folder: copies of `orvik` and `renew` with a database of their own.
class InstalledProgram {
public:
    InstalledProgram()
    {
        for (const char* name : {"orvik", "renew"})
            QFile::copy(testsupport::binDir() + QLatin1Char('/') + QLatin1String(name),
                        file(QLatin1String(name)));
    }
    QString path() const { return QFileInfo(dir_.path()).canonicalFilePath() + QLatin1Char('/'); }
    QString file(const QString& name) const { return path() + name; }

    OrvikRun orvik(const QStringList& args) const
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("ORVIK_HOME"));  // the program folder is the folder of the program
        env.insert(QStringLiteral("ORVIK_INSTANCE_KEY"),
                   QStringLiteral("orvik-update-e2e-%1").arg(qApp_pid()));
        p.setProcessEnvironment(env);
        p.start(file(QStringLiteral("orvik")), args);
        OrvikRun r;
        if (!p.waitForFinished(120000)) return r;
        r.exitCode = p.exitCode();
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }

private:
    static qint64 qApp_pid() { return QCoreApplication::applicationPid(); }
    QTemporaryDir dir_;
};

bool waitFor(const std::function<bool()>& condition, int ms)
{
    QDeadlineTimer deadline(ms);
    while (!condition()) {
        if (deadline.hasExpired()) return false;
        QThread::msleep(50);
    }
    return true;
}

}  // namespace

TEST(ReceiveUpdate, OrvikReceiveFetchesANewVersionAndRenewInstallsIt)
{
    InstalledProgram program;
    ASSERT_EQ(program.orvik({QStringLiteral("create-database")}).exitCode, 0);

    // New versions: the same programs with a few bytes more (an ELF file ignores what follows it).
    QTemporaryDir published;
    const QByteArray newOrvik = readFile(program.file(QStringLiteral("orvik"))) + "\n# orvik v2\n";
    const QByteArray newRenew = readFile(program.file(QStringLiteral("renew"))) + "\n# renew v2\n";
    writeFile(published.path() + QStringLiteral("/orvik"), newOrvik);
    writeFile(published.path() + QStringLiteral("/renew"), newRenew);
    PublishedUpdate server({QStringLiteral("--update-date"), QStringLiteral("01.02.2027"),
                            QStringLiteral("--update-time"), QStringLiteral("13:45:09"),
                            QStringLiteral("--update-zip"), QStringLiteral("--update-file"),
                            published.path() + QStringLiteral("/orvik"), QStringLiteral("--update-file"),
                            published.path() + QStringLiteral("/renew")});
    const QStringList receive{QStringLiteral("--server"), server.address(), QStringLiteral("receive")};

    const OrvikRun first = program.orvik(receive);
    ASSERT_EQ(first.exitCode, 0) << first.out.toStdString() << first.err.toStdString();
    EXPECT_TRUE(first.out.contains(QStringLiteral("Чтобы обновления вступили в силу")))
        << first.out.toStdString();
    EXPECT_TRUE(first.out.contains(QStringLiteral("Обновление исполняемого файла")));
    EXPECT_TRUE(
        first.out.contains(QStringLiteral("Обновление программы будет установлено после завершения orvik")));
    EXPECT_FALSE(first.out.contains(QStringLiteral("Загрузка прайс листа")));  // the receive stopped there
    // The updater was replaced during the run; the program itself by renew, after orvik ended.
    EXPECT_EQ(readFile(program.file(QStringLiteral("renew"))), newRenew);
    ASSERT_TRUE(waitFor([&] { return readFile(program.file(QStringLiteral("orvik"))) == newOrvik; }, 30000))
        << readFile(program.file(QStringLiteral("Data/renew.log"))).toStdString();
    ASSERT_TRUE(
        waitFor([&] { return !QFileInfo::exists(program.file(QStringLiteral("In/updates.txt"))); }, 10000));
    EXPECT_TRUE(QFileInfo(program.file(QStringLiteral("orvik"))).isExecutable());
    const QString renewLog = QString::fromUtf8(readFile(program.file(QStringLiteral("Data/renew.log"))));
    EXPECT_TRUE(renewLog.contains(QStringLiteral("installed 1 file(s)"))) << renewLog.toStdString();
    EXPECT_FALSE(renewLog.contains(QStringLiteral("restarted")));  // orvik is not restarted
    EXPECT_TRUE(QDir(program.file(QStringLiteral("In"))).entryList(QDir::Files).isEmpty());

    // The stamp was stored: the next receive, by the new orvik, finds nothing and goes on.
    const int packagesBefore = server.requests(QStringLiteral("/UPDATE/")).size();
    const OrvikRun second = program.orvik(receive);
    EXPECT_EQ(second.exitCode, 0) << second.out.toStdString() << second.err.toStdString();
    EXPECT_TRUE(second.out.contains(QStringLiteral("Нет доступных обновлений"))) << second.out.toStdString();
    EXPECT_TRUE(second.out.contains(QStringLiteral("Последнее обновление: 01.02.2027 13:45:09")));
    EXPECT_TRUE(second.out.contains(QStringLiteral("Проверка обновлений завершена")));
    EXPECT_EQ(server.requests(QStringLiteral("/UPDATE/")).size(), packagesBefore);
}

TEST(ReceiveUpdate, WithoutRenewTheReceiveStopsWithTheMessageAndTheStampIsKept)
{
    InstalledProgram program;
    ASSERT_EQ(program.orvik({QStringLiteral("create-database")}).exitCode, 0);
    QFile::remove(program.file(QStringLiteral("renew")));
    QTemporaryDir published;
    writeFile(published.path() + QStringLiteral("/tool.dat"), "new tool");
    PublishedUpdate server({QStringLiteral("--update-date"), QStringLiteral("01.02.2027"),
                            QStringLiteral("--update-file"), published.path() + QStringLiteral("/tool.dat")});
    const QStringList receive{QStringLiteral("--server"), server.address(), QStringLiteral("receive")};
    const OrvikRun run = program.orvik(receive);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.out.contains(QStringLiteral("Невозможно запустить программу обновления")))
        << run.out.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("Прием данных прерван из-за ошибки")));
    // The stamp was stored before the start failed: the same publication is not fetched again.
    const OrvikRun again = program.orvik(receive);
    EXPECT_TRUE(again.out.contains(QStringLiteral("Нет доступных обновлений"))) << again.out.toStdString();
}
