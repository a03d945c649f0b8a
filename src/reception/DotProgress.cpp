/*
 * Turns running byte totals of the price load into dots on the log's last line, starting a fresh
 * line when one is full.
 */
#include "reception/DotProgress.h"

#include "common/OperationUi.h"

void DotProgress::bytesRead(qint64 total)
{
    // Only exact multiples count: a total that jumps from 199 straight to 401 draws no dot.
    if (total % 200 != 0) return;
    if (dots_ > 100) {
        ui_.AddLogLine(QString());
        dots_ = 0;
    }
    ui_.AppendToLastLogLine(QStringLiteral("."));
    ++dots_;
}
