#pragma once

#include <QtGlobal>

struct OperationUi;

// The row progress of the price load: a dot on the log panel's last line each time the count of
// bytes read reaches a multiple of 200, at most 101 dots per line (the 102nd starts a new line).
// It writes to the panel directly: the window is not given time to process messages.
class DotProgress {
public:
    explicit DotProgress(OperationUi& ui) : ui_(ui) {}

    // Called after each record with the total number of bytes read so far.
    void bytesRead(qint64 total);

    int dotsOnLine() const { return dots_; }

private:
    OperationUi& ui_;
    int dots_ = 0;
};
