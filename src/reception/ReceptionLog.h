#pragma once

#include "common/OperationUi.h"

// The log writers of the connection page: a line (or an appended text) and then the window
// processes its pending messages.
inline void AddLogLine(OperationUi& ui, const QString& line)
{
    ui.AddLogLine(line);
    ui.ProcessMessages();
}

inline void AppendToLastLogLine(OperationUi& ui, const QString& text)
{
    ui.AppendToLastLogLine(text);
    ui.ProcessMessages();
}

// The Cyrillic "ОК" that marks a finished sub-step.
inline const QString kLogOk = QStringLiteral("ОК");
