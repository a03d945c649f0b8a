/*
 * Shared test helpers: a temporary program folder that ORVIK_HOME points at while it lives, and
 * paths to the source tree, fixtures and executables. It also holds a QIODevice that fails after a
 * set number of bytes, an override of Clock's time source, and an OperationUi that records what an
 * operation shows and answers from a queue. A static initializer gives the process fixed Firebird
 * lock and temporary folders before any test runs.
 */
#include "TestSupport.h"

#include "common/Clock.h"

#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdlib>
#include <stdexcept>

namespace testsupport {

TempProgramFolder::TempProgramFolder()
{
    if (!dir_.isValid()) throw std::runtime_error("cannot create a temporary program folder");
    QDir root(dir_.path());
    for (const char* sub : {"Data", "In", "Out"}) root.mkpath(QString::fromLatin1(sub));
    // Whether ORVIK_HOME was set is kept apart from its value, so the destructor can tell an empty
    // variable from an unset one and restore that exact state.
    hadHome_ = qEnvironmentVariableIsSet("ORVIK_HOME");
    previousHome_ = qgetenv("ORVIK_HOME");
    qputenv("ORVIK_HOME", QFile::encodeName(dir_.path()));
}

TempProgramFolder::~TempProgramFolder()
{
    if (hadHome_)
        qputenv("ORVIK_HOME", previousHome_);
    else
        qunsetenv("ORVIK_HOME");
}

QString TempProgramFolder::path() const
{
    return dir_.path() + QLatin1Char('/');
}

QString TempProgramFolder::file(const QString& relative) const
{
    return path() + relative;
}

void TempProgramFolder::write(const QString& relative, const QByteArray& bytes) const
{
    const QString name = file(relative);
    QDir().mkpath(QFileInfo(name).absolutePath());
    QFile f(name);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + name.toStdString());
}

QByteArray TempProgramFolder::read(const QString& relative) const
{
    QFile f(file(relative));
    if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read " + f.fileName().toStdString());
    return f.readAll();
}

namespace {
// The engine takes its lock and temporary folders once a process, from the program folder of the first
// database it opens; a test program goes through many temporary program folders that are deleted behind it.
// Run by hand (without CTest, which names one per area), a test program keeps one folder of its own for the
// whole run instead.
[[maybe_unused]] const bool engineFoldersSet = [] {
    // Runs during static initialization, before main, and leaves a variable already set alone.
    // Example: for uid 1000, FIREBIRD_LOCK becomes QDir::tempPath() +
    // "/orvik-test-firebird_lock-1000", one folder per user across runs.
    for (const char* name : {"FIREBIRD_LOCK", "FIREBIRD_TMP"}) {
        if (qEnvironmentVariableIsSet(name)) continue;
        const QString folder = QDir::tempPath() + QStringLiteral("/orvik-test-") +
                               QString::fromLatin1(name).toLower() + QLatin1Char('-') +
                               QString::number(::getuid());
        QDir().mkpath(folder);
        qputenv(name, QFile::encodeName(folder));
    }
    return true;
}();
}  // namespace

QString sourceDir()
{
    const QByteArray env = qgetenv("ORVIK_SOURCE_DIR");
    // The environment variable wins over the compiled-in path, so a test binary can be pointed at
    // another tree without rebuilding.
    return env.isEmpty() ? QStringLiteral(ORVIK_SOURCE_DIR) : QString::fromLocal8Bit(env);
}

QString fixturePath(const QString& relative)
{
    return sourceDir() + QStringLiteral("/tests/data/") + relative;
}

QString Version8FixtureScript()
{
    QFile file(fixturePath(QStringLiteral("version8.sql")));
    if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("tests/data/version8.sql cannot be read");
    return QString::fromUtf8(file.readAll());
}

QString binDir()
{
    const QByteArray env = qgetenv("ORVIK_BIN_DIR");
    return env.isEmpty() ? QStringLiteral(ORVIK_BIN_DIR) : QString::fromLocal8Bit(env);
}

FaultyDevice::FaultyDevice(QByteArray content, qint64 failAfter)
    : content_(std::move(content)), failAfter_(failAfter)
{
}

qint64 FaultyDevice::bytesAvailable() const
{
    // Counts only bytes still readable before the failure point, plus anything QIODevice buffers.
    // Example: 10 bytes of content, failAfter 4 and 3 bytes read give 1.
    return std::max<qint64>(0, std::min<qint64>(content_.size(), failAfter_) - readPos_) +
           QIODevice::bytesAvailable();
}

qint64 FaultyDevice::readData(char* data, qint64 maxSize)
{
    // Example: 10 bytes with failAfter 4 yield 4 bytes, then -1 on the next read. With 3 bytes and
    // failAfter 10, reads end with 0 (plain end of data) and never fail.
    if (readPos_ >= failAfter_) {
        setErrorString(QStringLiteral("injected read failure"));
        return -1;
    }
    const qint64 n = std::min({maxSize, qint64(content_.size()) - readPos_, failAfter_ - readPos_});
    if (n <= 0) return 0;
    memcpy(data, content_.constData() + readPos_, size_t(n));
    readPos_ += n;
    return n;
}

qint64 FaultyDevice::writeData(const char* data, qint64 size)
{
    // Writes count toward the same limit: with failAfter 5, an 8-byte write keeps 5 bytes and
    // returns 5, and the next write returns -1.
    const qint64 room = failAfter_ - written_.size();
    if (room <= 0) {
        setErrorString(QStringLiteral("injected write failure"));
        return -1;
    }
    const qint64 n = std::min(size, room);
    written_.append(data, n);
    return n;
}

ClockOverride::ClockOverride(const QDateTime& now) : now_(std::make_shared<QDateTime>(now))
{
    // The lambda holds its own share of the QDateTime, so set() changes what Clock returns without
    // installing a new source.
    auto shared = now_;
    Clock::setSource([shared] { return *shared; });
}

ClockOverride::~ClockOverride()
{
    // Hands Clock an empty source when the override ends.
    Clock::setSource({});
}

void ClockOverride::set(const QDateTime& now)
{
    *now_ = now;
}

void RecordingUi::AddLogLine(const QString& line)
{
    log.append(line);
}

void RecordingUi::AppendToLastLogLine(const QString& text)
{
    // With no line yet, the text starts the first line.
    if (log.isEmpty())
        log.append(text);
    else
        log.last() += text;
}

int RecordingUi::Ask(const QString& text, const QString& caption, int buttons, MsgIcon icon)
{
    boxes.append({text, caption, buttons, icon});
    // Each box is recorded before answering. Queued answers are used front first, then
    // defaultAnswer for every later question.
    return answers.isEmpty() ? defaultAnswer : answers.takeFirst();
}

void RecordingUi::ShowDownloadProgress(const QString& text)
{
    progress.append(text);
}

}  // namespace testsupport
