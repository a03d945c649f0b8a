#pragma once

#include "common/OperationUi.h"

#include <QList>
#include <QString>
#include <QStringList>

class QWidget;

// Every message box and folder dialog of the window goes through here, so that a test can
// answer them in advance and see what was asked. Without a script the real Qt dialogs run.
namespace UiPrompt {

// The application title: the caption of plain message boxes and standard error boxes.
extern const QString AppTitle;

// A message box with the program's caption and icon; returns the MsgButton pressed.
int Show(QWidget* parent, const QString& text, const QString& caption, int buttons, MsgIcon icon);
// A plain message: the application title as caption, no icon, one OK button.
void ShowPlain(QWidget* parent, const QString& text);
// The standard error box for an error that reached the top of a handler.
void ShowError(QWidget* parent, const QString& text);
// A folder chooser; empty when the user cancels.
QString ChooseFolder(QWidget* parent, const QString& title, const QString& startFolder);

// A save dialog with an overwrite prompt; `filter` in Qt form ("Файлы заказов (*.zip);;...").
// Empty when the user cancels.
QString ChooseSaveFile(QWidget* parent, const QString& title, const QString& filter);
// An open dialog for an existing file. Empty when the user cancels.
QString ChooseOpenFile(QWidget* parent, const QString& title, const QString& filter);

// While a Script lives, nothing is shown: each box is recorded and answered from `answers`
// (in order, then `defaultAnswer`), each folder dialog from `folders` (then empty = cancel).
class Script {
public:
    struct Box {
        QString text;
        QString caption;
        int buttons = 0;
        MsgIcon icon = MsgIcon::None;
    };

    Script();
    ~Script();
    Script(const Script&) = delete;
    Script& operator=(const Script&) = delete;

    QList<int> answers;
    int defaultAnswer = mbOK;
    QStringList folders;
    QStringList saveFiles;  // answers of save dialogs (then empty = cancel)
    QStringList openFiles;  // answers of open dialogs (then empty = cancel)

    QList<Box> boxes;          // every box shown, in order
    QStringList folderTitles;  // every folder dialog's title, in order
    QStringList saveFilters;   // every save dialog's filter, in order
    QStringList openFilters;   // every open dialog's filter, in order

    // Texts of the boxes shown so far.
    QStringList texts() const;
};

}  // namespace UiPrompt
