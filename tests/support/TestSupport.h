#pragma once

#include "common/OperationUi.h"

#include <QByteArray>
#include <QDateTime>
#include <QIODevice>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

namespace testsupport {

// A fresh program folder (Data/, In/, Out/) in a temporary directory. While it lives,
// ORVIK_HOME points at it, so the core's program-folder functions resolve into it.
class TempProgramFolder {
public:
    TempProgramFolder();
    ~TempProgramFolder();
    TempProgramFolder(const TempProgramFolder&) = delete;
    TempProgramFolder& operator=(const TempProgramFolder&) = delete;

    QString path() const;                         // with a trailing '/'
    QString file(const QString& relative) const;  // path() + relative
    void write(const QString& relative, const QByteArray& bytes) const;
    QByteArray read(const QString& relative) const;

private:
    QTemporaryDir dir_;
    QByteArray previousHome_;
    bool hadHome_ = false;
};

// Small fixtures committed under tests/data/.
QString fixturePath(const QString& relative);
// The script of the version-8 database the upgrade tests start from (tests/data/version8.sql).
QString Version8FixtureScript();
// Folder of the project's executables (build/bin).
QString binDir();
// Root of the source tree.
QString sourceDir();

// A device that accepts or yields bytes normally until `failAfter` bytes have passed,
// then fails every further read or write: for code that must survive a broken stream.
class FaultyDevice : public QIODevice {
public:
    FaultyDevice(QByteArray content, qint64 failAfter);
    QByteArray written() const { return written_; }
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override;

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 size) override;

private:
    QByteArray content_;
    QByteArray written_;
    qint64 failAfter_;
    qint64 readPos_ = 0;
};

// Sets "now" for the core while it lives.
class ClockOverride {
public:
    explicit ClockOverride(const QDateTime& now);
    ~ClockOverride();
    void set(const QDateTime& now);

private:
    std::shared_ptr<QDateTime> now_;
};

// The window seen by an operation under test: records the log and the message boxes
// and answers questions from a queue (or with a default).
class RecordingUi : public OperationUi {
public:
    struct Box {
        QString text;
        QString caption;
        int buttons;
        MsgIcon icon;
    };

    void AddLogLine(const QString& line) override;
    void AppendToLastLogLine(const QString& text) override;
    int Ask(const QString& text, const QString& caption, int buttons, MsgIcon icon) override;
    void ShowDownloadProgress(const QString& text) override;

    QStringList log;
    QList<Box> boxes;
    QStringList progress;
    QList<int> answers;  // answers given in order; afterwards defaultAnswer
    int defaultAnswer = mbOK;
};

}  // namespace testsupport
