#pragma once

#include "TestSupport.h"
#include "update/UpdateWindow.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>

namespace update_test {

// A server tree made by `orvik-distributor generate` with the given update options, served by
// `orvik-distributor serve` on a free loopback port. ORVIK_SERVER points at it while it lives.
class PublishedUpdate {
public:
    explicit PublishedUpdate(const QStringList& updateOptions);
    ~PublishedUpdate();
    PublishedUpdate(const PublishedUpdate&) = delete;
    PublishedUpdate& operator=(const PublishedUpdate&) = delete;

    QString root() const { return root_.path() + QLatin1Char('/'); }
    QString address() const { return address_; }
    // Request lines logged so far ("GET /path 200 ..."), those naming `part` only.
    QStringList requests(const QString& part = QString());
    void setFault(const QString& name, bool on);

private:
    QTemporaryDir root_;
    QProcess process_;
    QString address_;
    QByteArray previousServer_;
    bool hadServer_ = false;
    QString log_;
};

// The update window as the manager drives it: every status line, bar position and pause kept.
// `onFileProgress` may act during a download (a test presses Cancel there), `onStatus` when a
// status line is set (a test breaks the server before a package is fetched).
class RecordingWindow : public UpdateWindow {
public:
    void ShowWindow() override { events << QStringLiteral("show"); }
    void HideWindow() override { events << QStringLiteral("hide"); }
    void SetStatusFirst(const QString& text) override
    {
        first << text;
        if (onStatus) onStatus(text);
    }
    void SetStatusSecond(const QString& text) override { second << text; }
    void SetMainProgress(int position, int maximum) override
    {
        events << QStringLiteral("main %1/%2").arg(position).arg(maximum);
    }
    void SetFileProgress(int percent) override
    {
        filePercents << percent;
        if (onFileProgress) onFileProgress();
    }
    void Pause(int ms) override { events << QStringLiteral("pause %1").arg(ms); }

    QStringList events, first, second;
    QList<int> filePercents;
    std::function<void()> onFileProgress;
    std::function<void(const QString&)> onStatus;
};

QString md5Hex(const QByteArray& bytes);
// A small file with the given content, made executable when asked.
void writeFile(const QString& path, const QByteArray& bytes, bool executable = false);
QByteArray readFile(const QString& path);
// A zip archive with the given members, written by libzip; with a Unix mode, every member
// carries it as a packer on Unix would.
void writeZip(const QString& path, const QList<QPair<QString, QByteArray>>& members, int unixMode = -1);

}  // namespace update_test
