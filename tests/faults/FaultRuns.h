#pragma once

// What the fault tests share: the real `orvik` run in its own process (optionally under a
// wrapper such as fiu-run), the engine's own checker over a file, the write mode its header
// says, and a small filesystem of its own to fill up.

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <ostream>

// Readable failure messages.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QStringList& lines, std::ostream* os)
{
    *os << "\n  " << lines.join(QStringLiteral("\n  ")).toStdString();
}

namespace faults {

struct OrvikRun {
    int code = -1;  // -1: killed by a signal, or did not end in time
    bool crashed = false;
    QString out, err;
};
std::ostream& operator<<(std::ostream& os, const OrvikRun& r);

struct RunOptions {
    QString home;
    QString server;       // "127.0.0.1:PORT" or empty
    QStringList wrapper;  // a program and its arguments to run `orvik` under
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    int timeoutMs = 300000;
};
OrvikRun runOrvik(const RunOptions& options, const QStringList& args);

// gfix -v -full: the errors found, empty when there are none (warnings are not errors).
QString gfixErrors(const QString& database,
                   const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment());

// The header page's flag of synchronous writes ("force write" in gstat's words), read from the
// file's own bytes. nullopt-like -1 when the file has no header page.
int HeaderForcedWrites(const QString& database);

// A tmpfs of `bytes` mounted on a folder of its own for the life of the object, unmounted and
// removed with it. Mounting needs root (CAP_SYS_ADMIN): where it is refused, mounted() is false
// and reason() says why, for the test to skip with.
class SmallDisk {
public:
    explicit SmallDisk(qint64 bytes);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return mounted_; }
    const QString& reason() const { return reason_; }
    QString path() const { return dir_.path() + QLatin1Char('/'); }

    qint64 freeBytes() const;
    // Writes (or shrinks) a filler file so that `bytes` stay free (a few pages either way).
    void leaveFree(qint64 bytes);
    void removeFiller();

private:
    QTemporaryDir dir_;
    bool mounted_ = false;
    QString reason_;
};

}  // namespace faults
