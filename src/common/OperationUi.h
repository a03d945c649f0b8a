#pragma once

#include <QString>

// What a long operation (receive, send, update, dial) needs from the window. The main
// window implements it; tests use a recording fake. The core never sees a widget.

enum class MsgIcon { None, Information, Warning, Error, Question };

// Buttons of a message box, combinable; Ask returns the one pressed.
enum MsgButton : int {
    mbOK = 0x01,
    mbCancel = 0x02,
    mbYes = 0x04,
    mbNo = 0x08,
    mbAbort = 0x10,
    mbRetry = 0x20,
    mbIgnore = 0x40,
    // Not a button: No (rather than the first button) is the one Enter presses.
    mbDefaultNo = 0x100,
};

struct OperationUi {
    virtual ~OperationUi() = default;

    // The connection page's log panel.
    virtual void AddLogLine(const QString& line) = 0;
    virtual void AppendToLastLogLine(const QString& text) = 0;

    // A message box with the system's caption ("Внимание", "Ошибка", ...); returns the button pressed.
    virtual int Ask(const QString& text, const QString& caption, int buttons, MsgIcon icon) = 0;

    // Lets the window repaint and react during a long operation.
    virtual void ProcessMessages() {}

    // The download progress line ("Загрузка файла. Завершено N%").
    virtual void ShowDownloadProgress(const QString& /*text*/) {}
};
