#pragma once

#include "reception/ReceiveUi.h"

#include <QString>
#include <QStringList>
#include <functional>

// The receive operation without a window: each finished log line goes to `out` as soon as the
// next one starts (a line can still grow by AppendToLastLogLine until then), message boxes are
// written as their caption and text. Line ends inside a text ("\r\n") become separate lines.
class LineLogUi : public ReceiveUi {
public:
    explicit LineLogUi(std::function<void(const QString&)> out) : out_(std::move(out)) {}
    ~LineLogUi() override { Flush(); }

    void AddLogLine(const QString& line) override;
    void AppendToLastLogLine(const QString& text) override;
    int Ask(const QString& text, const QString& caption, int buttons, MsgIcon icon) override;
    void ClearLog() override { Flush(); }
    void SetCaption(const QString& caption) override { caption_ = caption; }

    void Flush();
    // A line beside the log (an update download, say): it comes out right after the log line
    // being written now, which may still grow, so the output keeps the order of the session.
    void AddAsideLine(const QString& line);
    const QString& Caption() const { return caption_; }

private:
    void emitText(const QString& text);

    std::function<void(const QString&)> out_;
    QString pending_;
    bool hasPending_ = false;
    QStringList aside_;
    QString caption_;
};
