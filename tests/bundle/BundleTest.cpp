// The program folder as a pharmacy gets it: scripts/package's archive unpacked into a folder of
// its own and run with nothing of the build on its paths. Every process of the folder is watched
// through /proc/PID/maps: a shared object loaded from outside the folder must be on the base list
// (packaging/base-libraries.txt). Then an installed folder of this version receives the next
// version from the simulator and `renew` makes it byte for byte that version.
#include "SimulatorProcess.h"
#include "TestSupport.h"
#include "common/ProgramVersion.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

namespace {

QString buildDir()
{
    return QFileInfo(testsupport::binDir()).absolutePath();
}

QString nextVersion()
{
    return QStringLiteral(ORVIK_NEXT_VERSION);
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool waitFor(const std::function<bool()>& condition, int ms)
{
    QDeadlineTimer deadline(ms);
    while (!condition()) {
        if (deadline.hasExpired()) return false;
        QThread::msleep(50);
    }
    return true;
}

struct ProcessRun {
    int code = -1;
    QString out;
    QString err;
};

// What a user's shell gives a program: the system's paths only, no library path, nothing of the
// engine or of Qt set, no program folder but the program's own.
QProcessEnvironment userEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"LD_LIBRARY_PATH", "LD_PRELOAD", "ORVIK_HOME", "ORVIK_SERVER", "ORVIK_BIN_DIR",
                             "FIREBIRD", "FIREBIRD_LOCK", "FIREBIRD_TMP", "FIREBIRD_MSG",
                             "FIREBIRD_BOOT_BUILD", "QT_PLUGIN_PATH", "QT_QPA_PLATFORM_PLUGIN_PATH"})
        env.remove(QLatin1String(name));
    env.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("ORVIK_INSTANCE_KEY"),
               QStringLiteral("orvik-bundle-%1").arg(QCoreApplication::applicationPid()));
    return env;
}

ProcessRun runIn(const QString& program, const QStringList& args, const QProcessEnvironment& env,
                 int ms = 300000)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(QDir::tempPath());
    p.start(program, args);
    ProcessRun r;
    if (!p.waitForFinished(ms)) {
        p.kill();
        p.waitForFinished();
        r.err = QStringLiteral("did not end in time");
        return r;
    }
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// scripts/package of a build's programs; the archive's path, empty on a failure (logged).
QString packageBuild(const QString& build, const QString& out)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ORVIK_PACKAGE_GZIP_LEVEL"), QStringLiteral("1"));
    const ProcessRun r = runIn(QStringLiteral("bash"),
                               {testsupport::sourceDir() + QStringLiteral("/scripts/package"),
                                QStringLiteral("--from"), build, QStringLiteral("--out"), out},
                               env, 600000);
    if (r.code != 0) {
        ADD_FAILURE() << "scripts/package failed: " << r.out.toStdString() << r.err.toStdString();
        return QString();
    }
    const QStringList archives =
        QDir(out).entryList({QStringLiteral("OrvikClient-*-linux-x86_64.tar.gz")}, QDir::Files);
    return archives.size() == 1 ? out + QLatin1Char('/') + archives.first() : QString();
}

// The archive unpacked into `into`; the program folder's path (with a trailing '/').
QString unpack(const QString& archive, const QString& into)
{
    QDir().mkpath(into);
    const ProcessRun r =
        runIn(QStringLiteral("tar"), {QStringLiteral("-xzf"), archive, QStringLiteral("-C"), into},
              QProcessEnvironment::systemEnvironment());
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    return QFileInfo(into + QStringLiteral("/OrvikClient")).canonicalFilePath() + QLatin1Char('/');
}

// The base list: library file names a program may load from the machine.
QList<QRegularExpression> baseLibraries()
{
    QList<QRegularExpression> patterns;
    const QString text = QString::fromUtf8(
        readAll(testsupport::sourceDir() + QStringLiteral("/packaging/base-libraries.txt")));
    for (QString line : text.split(QLatin1Char('\n'))) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
        patterns << QRegularExpression(QRegularExpression::wildcardToRegularExpression(line));
    }
    return patterns;
}

// Watches every process whose program lies in a folder and collects the files of shared objects
// they map: from inside the folder and from outside it.
class MapsWatcher {
public:
    explicit MapsWatcher(const QString& folder) : folder_(folder)
    {
        thread_ = std::thread([this] {
            while (!stop_) {
                sweep();
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
    }
    ~MapsWatcher() { finish(); }
    void finish()
    {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    QSet<QString> outside() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return outside_;
    }
    QSet<QString> inside() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return inside_;
    }
    QSet<QString> programs() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return programs_;
    }

private:
    void sweep()
    {
        for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            if (pid.isEmpty() || !pid.at(0).isDigit()) continue;
            const QString exe = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
            if (!exe.startsWith(folder_)) continue;
            const QByteArray maps = readAll(QStringLiteral("/proc/%1/maps").arg(pid));
            std::lock_guard<std::mutex> lock(mutex_);
            programs_ << exe.mid(folder_.size());
            for (const QByteArray& line : maps.split('\n')) {
                const qsizetype slash = line.indexOf('/');
                if (slash < 0) continue;
                const QString path = QString::fromUtf8(line.mid(slash)).trimmed();
                static const QRegularExpression sharedObject(QStringLiteral("\\.so(\\.[0-9]+)*$"));
                if (!sharedObject.match(path).hasMatch()) continue;
                (path.startsWith(folder_) ? inside_ : outside_) << path;
            }
        }
    }

    QString folder_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    mutable std::mutex mutex_;
    QSet<QString> outside_, inside_, programs_;
};

// Every file under a folder, by its path relative to it, but for the folder's data.
QMap<QString, QPair<QByteArray, bool>> programFiles(const QString& folder)
{
    QMap<QString, QPair<QByteArray, bool>> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = path.mid(folder.size());
        if (relative.startsWith(QLatin1String("Data/")) || relative.startsWith(QLatin1String("In/")) ||
            relative.startsWith(QLatin1String("Out/")))
            continue;
        files[relative] = {QCryptographicHash::hash(readAll(path), QCryptographicHash::Md5),
                           QFileInfo(path).isExecutable()};
    }
    return files;
}

// The modes of everything in a folder: nothing writable by the group or others.
QStringList writableByOthers(const QString& folder)
{
    QStringList found;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat st {};
        const QString relative = path.mid(folder.size());
        // The folder's data is the engine's and the user's: its lock files are shared with the
        // engine's group by design.
        if (relative.startsWith(QLatin1String("Data")) || relative.startsWith(QLatin1String("In")) ||
            relative.startsWith(QLatin1String("Out")))
            continue;
        if (::lstat(QFile::encodeName(path).constData(), &st) == 0 && !S_ISLNK(st.st_mode) &&
            (st.st_mode & 022))
            found << path;
    }
    return found;
}

// The simulator's tree: a catalogue of `positions`, one customer, and the update options given.
struct ServerTree {
    QTemporaryDir root;
    QString accessCode;
    std::unique_ptr<testsupport::SimulatorProcess> server;

    ServerTree(int positions, const QStringList& updateOptions)
    {
        const ProcessRun g = runIn(
            testsupport::binDir() + QStringLiteral("/orvik-distributor"),
            QStringList{QStringLiteral("generate"), QStringLiteral("--out"), root.path(),
                        QStringLiteral("--positions"), QString::number(positions), QStringLiteral("--makers"),
                        QStringLiteral("2000"), QStringLiteral("--layout"), QStringLiteral("23"),
                        QStringLiteral("--customer"), QStringLiteral("0742:secret42")} +
                updateOptions,
            QProcessEnvironment::systemEnvironment());
        EXPECT_EQ(g.code, 0) << g.err.toStdString();
        const QStringList line = QString::fromUtf8(readAll(root.path() + QStringLiteral("/access-codes.txt")))
                                     .split(QLatin1Char('\n'))
                                     .first()
                                     .split(QLatin1Char(' '));
        if (line.size() == 2) accessCode = line.at(1);
        server = std::make_unique<testsupport::SimulatorProcess>(root.path());
    }
};

// The programs of an unpacked folder, run as a user runs them.
struct Folder {
    QString path;  // with '/'
    QProcessEnvironment env = userEnvironment();

    ProcessRun orvik(const QStringList& args) const
    {
        return runIn(path + QStringLiteral("orvik"), args, env);
    }
    // orvik with its output read through a pipe to its end, as a script's $(...) reads it.
    ProcessRun orvikThroughPipe(const QStringList& args) const
    {
        QStringList quoted;
        for (const QString& a : args) quoted << QLatin1Char('\'') + a + QLatin1Char('\'');
        return runIn(QStringLiteral("/bin/sh"),
                     {QStringLiteral("-c"),
                      QStringLiteral("out=$(\"$0\" %1 2>&1); status=$?; printf '%s\\n' "
                                     "\"$out\"; exit $status")
                          .arg(quoted.join(QLatin1Char(' '))),
                      path + QStringLiteral("orvik")},
                     env, 120000);
    }
    // The window program, shown on `platform`, until it has drawn its first page; then asked to
    // end as a logout asks.
    bool runWindow(const QString& platform, const QString& display, const MapsWatcher& watcher) const
    {
        QProcess p;
        QProcessEnvironment e = env;
        e.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
        if (!display.isEmpty()) e.insert(QStringLiteral("DISPLAY"), display);
        p.setProcessEnvironment(e);
        p.start(path + QStringLiteral("orvikclient"), {});
        if (!p.waitForStarted(10000)) return false;
        const QString plugin = QStringLiteral("lib/plugins/platforms/libq%1.so").arg(platform);
        const bool loaded = waitFor(
            [&] {
                for (const QString& f : watcher.inside())
                    if (f.endsWith(plugin)) return true;
                return false;
            },
            30000);
        QThread::msleep(2000);  // its first page, and the question that a new database asks
        const bool stillRunning = p.state() == QProcess::Running;
        ::kill(pid_t(p.processId()), SIGTERM);
        if (!p.waitForFinished(30000)) p.kill();
        p.waitForFinished();
        EXPECT_TRUE(stillRunning) << QString::fromUtf8(p.readAllStandardError()).toStdString();
        return loaded;
    }
};

// An X server of its own for the xcb platform, when the machine has Xvfb.
class XServer {
public:
    XServer()
    {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        if (xvfb.isEmpty()) return;
        for (int n = 90 + int(QCoreApplication::applicationPid() % 50); n < 200 && display_.isEmpty(); ++n) {
            if (QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n))) continue;
            process_.start(xvfb,
                           {QStringLiteral(":%1").arg(n), QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                            QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("1280x1024x24")});
            if (waitFor([n] { return QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(n)); },
                        10000)) {
                display_ = QStringLiteral(":%1").arg(n);
            } else {
                process_.kill();
                process_.waitForFinished();
            }
        }
    }
    ~XServer()
    {
        process_.terminate();
        if (!process_.waitForFinished(5000)) process_.kill();
    }
    QString display() const { return display_; }

private:
    QProcess process_;
    QString display_;
};

class Bundle : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dist_ = std::make_unique<QTemporaryDir>();
        archive_ = packageBuild(buildDir(), dist_->path() + QStringLiteral("/this"));
    }
    static void TearDownTestSuite() { dist_.reset(); }

    static std::unique_ptr<QTemporaryDir> dist_;
    static QString archive_;
};
std::unique_ptr<QTemporaryDir> Bundle::dist_;
QString Bundle::archive_;

}  // namespace

// Create a database, receive 30,000 positions, export, back up and open the window, each from the
// unpacked folder alone.
TEST_F(Bundle, RunsFromItsOwnFolderOnTheBaseSystemOnly)
{
    ASSERT_FALSE(archive_.isEmpty());
    EXPECT_TRUE(QFileInfo(archive_).fileName() ==
                QStringLiteral("OrvikClient-%1-linux-x86_64.tar.gz").arg(ProgramVersionText()));
    QTemporaryDir place;
    Folder f{unpack(archive_, place.path())};
    const auto before = programFiles(f.path);
    for (const char* name :
         {"orvikclient", "orvik", "renew", "install", "orvikclient.desktop", "orvikclient.png", "qt.conf",
          "lib/firebird/firebird.conf", "lib/firebird/plugins/libEngine12.so",
          "lib/firebird/intl/libfbintl.so", "lib/firebird/firebird.msg", "lib/firebird/bin/gbak",
          "translations/qtbase_ru.qm"})
        EXPECT_TRUE(before.contains(QLatin1String(name))) << name;
    EXPECT_TRUE(writableByOthers(f.path).isEmpty()) << writableByOthers(f.path).join(' ').toStdString();

    MapsWatcher watcher(f.path);
    const ProcessRun version = f.orvik({QStringLiteral("--version")});
    EXPECT_EQ(version.out.trimmed(), ProgramVersionText()) << version.err.toStdString();
    const ProcessRun created = f.orvik({QStringLiteral("create-database")});
    ASSERT_EQ(created.code, 0) << created.err.toStdString();

    ServerTree tree(30000, {});
    ASSERT_TRUE(tree.server->running());
    ASSERT_EQ(f.orvik({QStringLiteral("settings"), QStringLiteral("set-code"), tree.accessCode}).code, 0);
    const ProcessRun received =
        f.orvikThroughPipe({QStringLiteral("--server"), tree.server->address(), QStringLiteral("receive")});
    ASSERT_EQ(received.code, 0) << received.out.toStdString();
    const ProcessRun info = f.orvik({QStringLiteral("database-info")});
    EXPECT_TRUE(info.out.contains(QStringLiteral("30000"))) << info.out.toStdString();
    // The carried engine runs as the machine's engine runs in every other test: one engine in
    // the process with one page cache for its connections (the size the database's header asks
    // for), not the classic mode's cache of each connection's own.
    EXPECT_TRUE(info.out.contains(QStringLiteral("Кэш страниц: 1024"))) << info.out.toStdString();
    EXPECT_TRUE(info.out.contains(QStringLiteral("Кэш общий для всех соединений: да")))
        << info.out.toStdString();

    const QString xlsx = place.path() + QStringLiteral("/price.xlsx");
    const ProcessRun exported = f.orvik({QStringLiteral("export"), QStringLiteral("xlsx"), xlsx});
    EXPECT_EQ(exported.code, 0) << exported.err.toStdString();
    EXPECT_GT(QFileInfo(xlsx).size(), 100000);
    const QString backup = place.path() + QStringLiteral("/db.fbk");
    const ProcessRun backedUp = f.orvik({QStringLiteral("backup"), backup});
    EXPECT_EQ(backedUp.code, 0) << backedUp.err.toStdString() << backedUp.out.toStdString();

    EXPECT_TRUE(f.runWindow(QStringLiteral("offscreen"), QString(), watcher));
    XServer x;
    if (x.display().isEmpty())
        std::printf("[ note ] no Xvfb here: the window ran offscreen only\n");
    else
        EXPECT_TRUE(f.runWindow(QStringLiteral("xcb"), x.display(), watcher));
    watcher.finish();

    const QList<QRegularExpression> base = baseLibraries();
    QStringList strays;
    for (const QString& path : watcher.outside()) {
        // The list names a library as programs ask for it (libz.so.1); the file may carry more
        // of its version (libz.so.1.2.13).
        QString name = QFileInfo(path).fileName();
        static const QRegularExpression lastNumber(QStringLiteral("\\.[0-9]+$"));
        bool listed = false;
        for (;;) {
            listed = std::any_of(base.begin(), base.end(),
                                 [&](const QRegularExpression& p) { return p.match(name).hasMatch(); });
            if (listed || !lastNumber.match(name).hasMatch()) break;
            name.remove(lastNumber);
        }
        if (!listed) strays << path;
    }
    strays.sort();
    EXPECT_TRUE(strays.isEmpty()) << "loaded from outside the folder, not on the base list:\n"
                                  << strays.join(QLatin1Char('\n')).toStdString();
    // The engine, its character sets, Qt's platforms and gbak all ran from the folder.
    QStringList inside = watcher.inside().values();
    for (const char* part : {"lib/libQt6Core.so.6", "lib/libfbclient.so.2",
                             "lib/firebird/plugins/libEngine12.so", "lib/firebird/intl/libfbintl.so",
                             "lib/libicuuc.so", "lib/libcurl.so.4", "lib/plugins/platforms/libqoffscreen.so"})
        EXPECT_TRUE(std::any_of(inside.begin(), inside.end(), [&](const QString& p) {
            return p.contains(QLatin1String(part));
        })) << part;
    const QSet<QString> programs = watcher.programs();
    for (const char* program : {"orvik", "orvikclient", "lib/firebird/bin/gbak"})
        EXPECT_TRUE(programs.contains(QLatin1String(program))) << program;

    // The engine's lock and temporary files are the folder's own; no program file changed and
    // nothing new appeared beside them.
    EXPECT_FALSE(QDir(f.path + QStringLiteral("Data/.engine/lock")).isEmpty());
    EXPECT_EQ(programFiles(f.path), before);
}

// Version N installed for a user, N+1 published by the simulator: a receive fetches it, `renew`
// installs it after orvik has ended, and the folder is then N+1 byte for byte; the database and
// the menu entry stay. A `renew` killed half-way leaves N whole.
TEST_F(Bundle, AnInstalledFolderUpdatesItselfToTheNextVersion)
{
    ASSERT_FALSE(archive_.isEmpty());
    const QString nextArchive =
        packageBuild(buildDir() + QStringLiteral("/next"), dist_->path() + QStringLiteral("/next"));
    ASSERT_FALSE(nextArchive.isEmpty());
    EXPECT_TRUE(
        nextArchive.endsWith(QStringLiteral("OrvikClient-%1-linux-x86_64.tar.gz").arg(nextVersion())));

    for (const bool killRenew : {false, true}) {
        SCOPED_TRACE(killRenew ? "renew killed half-way" : "renew runs to its end");
        QTemporaryDir place;
        // N+1: its programs, and a library N never had.
        const QString next = unpack(nextArchive, place.path() + QStringLiteral("/published"));
        QFile::copy(buildDir() + QStringLiteral("/tests/libbundleprobe.so"),
                    next + QStringLiteral("lib/libbundleprobe.so"));
        QFile::setPermissions(next + QStringLiteral("lib/libbundleprobe.so"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                  QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
        const auto published = programFiles(next);

        // N, installed by its own install script for a user of its own.
        const QString unpacked = unpack(archive_, place.path() + QStringLiteral("/download"));
        const QString dataHome = place.path() + QStringLiteral("/home/.local/share");
        QProcessEnvironment installEnv = userEnvironment();
        installEnv.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
        const ProcessRun installed = runIn(unpacked + QStringLiteral("install"), {}, installEnv);
        ASSERT_EQ(installed.code, 0) << installed.err.toStdString();
        Folder f{dataHome + QStringLiteral("/OrvikClient/")};
        const auto original = programFiles(f.path);
        EXPECT_EQ(original, programFiles(unpacked));
        const QString entry =
            QString::fromUtf8(readAll(dataHome + QStringLiteral("/applications/orvikclient.desktop")));
        EXPECT_TRUE(entry.contains(QStringLiteral("Exec=\"%1orvikclient\"").arg(f.path)))
            << entry.toStdString();
        EXPECT_TRUE(
            QFileInfo::exists(dataHome + QStringLiteral("/icons/hicolor/32x32/apps/orvikclient.png")));

        ASSERT_EQ(f.orvik({QStringLiteral("create-database")}).code, 0);
        ServerTree tree(300, {QStringLiteral("--update-date"), QStringLiteral("01.02.2027"),
                              QStringLiteral("--update-time"), QStringLiteral("10:20:30"),
                              QStringLiteral("--update-from"), next});
        ASSERT_TRUE(tree.server->running());
        ASSERT_EQ(f.orvik({QStringLiteral("settings"), QStringLiteral("set-code"), tree.accessCode}).code, 0);
        if (killRenew) f.env.insert(QStringLiteral("ORVIK_RENEW_HOLD_AFTER"), QStringLiteral("2"));

        const QStringList receive{QStringLiteral("--server"), tree.server->address(),
                                  QStringLiteral("receive")};
        QDeadlineTimer quick(60000);
        const ProcessRun first = f.orvikThroughPipe(receive);
        EXPECT_FALSE(quick.hasExpired());
        ASSERT_EQ(first.code, 0) << first.out.toStdString() << first.err.toStdString();
        EXPECT_TRUE(first.out.contains(
            QStringLiteral("Обновление программы будет установлено после завершения orvik")))
            << first.out.toStdString();
        // The log in the order the session wrote it: the search, then its downloads.
        EXPECT_LT(first.out.indexOf(QStringLiteral("Поиск обновлений программы:")),
                  first.out.indexOf(QStringLiteral("Загрузка файла")))
            << first.out.toStdString();

        const QString log = f.path + QStringLiteral("Data/renew.log");
        if (killRenew) {
            ASSERT_TRUE(waitFor([&] { return readAll(log).contains("holding"); }, 60000))
                << readAll(log).toStdString();
            const ProcessRun kill =
                runIn(QStringLiteral("pkill"),
                      {QStringLiteral("-KILL"), QStringLiteral("-f"), f.path + QStringLiteral("renew")},
                      QProcessEnvironment::systemEnvironment());
            EXPECT_EQ(kill.code, 0);
            // The next start of any program of the folder puts the old files back (this one may
            // itself be a new file that is put back under it).
            EXPECT_EQ(f.orvik({QStringLiteral("--version")}).code, 0);
            EXPECT_FALSE(QFileInfo::exists(f.path + QStringLiteral("renew.journal")));
            EXPECT_EQ(f.orvik({QStringLiteral("--version")}).out.trimmed(), ProgramVersionText());
            auto now = programFiles(f.path);
            // The updater itself is renewed while the files are fetched, before anything else.
            EXPECT_EQ(now.take(QStringLiteral("renew")), published.value(QStringLiteral("renew")));
            auto expected = original;
            expected.remove(QStringLiteral("renew"));
            EXPECT_EQ(now, expected);
        } else {
            ASSERT_TRUE(waitFor([&] { return readAll(log).contains("installed"); }, 60000))
                << readAll(log).toStdString();
            ASSERT_TRUE(
                waitFor([&] { return !QFileInfo::exists(f.path + QStringLiteral("renew.journal")); }, 30000));
            const auto now = programFiles(f.path);
            EXPECT_EQ(now.keys(), published.keys());
            for (auto it = published.begin(); it != published.end(); ++it)
                EXPECT_EQ(now.value(it.key()), it.value()) << it.key().toStdString();
            EXPECT_TRUE(writableByOthers(f.path).isEmpty())
                << writableByOthers(f.path).join(' ').toStdString();
            EXPECT_EQ(f.orvik({QStringLiteral("--version")}).out.trimmed(), nextVersion());
            const ProcessRun again = f.orvikThroughPipe(receive);
            EXPECT_EQ(again.code, 0) << again.out.toStdString();
            EXPECT_TRUE(again.out.contains(QStringLiteral("Нет доступных обновлений")))
                << again.out.toStdString();
            EXPECT_TRUE(f.orvik({QStringLiteral("database-info")}).out.contains(QStringLiteral("300")));
        }

        // Removed again: the menu entry and the programs go, the data stays.
        const ProcessRun removed =
            runIn(f.path + QStringLiteral("install"), {QStringLiteral("--uninstall")}, installEnv);
        EXPECT_EQ(removed.code, 0) << removed.err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(dataHome + QStringLiteral("/applications/orvikclient.desktop")));
        EXPECT_FALSE(QFileInfo::exists(f.path + QStringLiteral("orvikclient")));
        EXPECT_TRUE(QFileInfo::exists(f.path + QStringLiteral("Data/DB.gdb")));
    }
}
