/*
 * Holds the current log line back until the next line, a flush or a question, so appended text
 * still reaches it. Aside lines wait behind that line and are emitted after it.
 */
#include "reception/LineLogUi.h"

#include <QRegularExpression>
#include <utility>

void LineLogUi::emitText(const QString& text)
{
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\n\r|\r|\n"));
    for (const QString& line : text.split(lineEnd)) out_(line);
}

void LineLogUi::Flush()
{
    if (hasPending_) emitText(pending_);
    pending_.clear();
    hasPending_ = false;
    // Aside lines come out after the pending line, in the order they were added, and the list is
    // left empty.
    for (const QString& line : std::exchange(aside_, {})) emitText(line);
}

void LineLogUi::AddAsideLine(const QString& line)
{
    if (hasPending_)
        aside_.append(line);
    else
        emitText(line);
}

void LineLogUi::AddLogLine(const QString& line)
{
    Flush();
    pending_ = line;
    hasPending_ = true;
}

void LineLogUi::AppendToLastLogLine(const QString& text)
{
    pending_ += text;
    hasPending_ = true;
}

int LineLogUi::Ask(const QString& text, const QString& caption, int buttons, MsgIcon)
{
    Flush();
    out_(QStringLiteral("[") + caption + QStringLiteral("]"));
    emitText(text);
    // With nobody to answer, the first of OK, Yes or Retry that is offered is chosen, else Cancel.
    // Yes|No returns mbYes.
    if (buttons & mbOK) return mbOK;
    if (buttons & mbYes) return mbYes;
    return buttons & mbRetry ? mbRetry : mbCancel;
}
