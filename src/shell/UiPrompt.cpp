/*
 * Routes every message box and file or folder dialog through one place. While a Script is alive,
 * the file-level activeScript pointer diverts each call: the call records what was asked and
 * returns the next queued answer. Otherwise a real QMessageBox or QFileDialog runs. Script's
 * constructor and destructor set and clear that pointer, so one script at a time is expected. Each
 * real dialog holds an ArrowWhileOpen for its whole life, and Show converts the program's mb*
 * flags to Qt buttons and back through the kButtons table.
 */
#include "shell/UiPrompt.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

namespace UiPrompt {

const QString AppTitle = QStringLiteral("ТАРВЕЛ компани - электронные заказы");

namespace {

// The one live Script, or null when real dialogs must run; set by Script() and cleared by
// ~Script().
Script* activeScript = nullptr;

// The box is recorded before it is answered, so a test sees it even after the queue runs dry; with
// answers {mbYes}, the first call returns mbYes and the second returns defaultAnswer.
int scriptedAnswer(Script& s, const QString& text, const QString& caption, int buttons, MsgIcon icon)
{
    s.boxes.append({text, caption, buttons, icon});
    if (!s.answers.isEmpty()) return s.answers.takeFirst();
    return s.defaultAnswer;
}

QMessageBox::Icon qtIcon(MsgIcon icon)
{
    switch (icon) {
        case MsgIcon::Information:
            return QMessageBox::Information;
        case MsgIcon::Warning:
            return QMessageBox::Warning;
        case MsgIcon::Error:
            return QMessageBox::Critical;
        case MsgIcon::Question:
            return QMessageBox::Question;
        case MsgIcon::None:
            break;
    }
    return QMessageBox::NoIcon;
}

struct ButtonMap {
    int ours;
    QMessageBox::StandardButton qt;
};
// Each of our flags paired with its Qt button; Show walks this table both to add buttons (in this
// order) and to map the pressed Qt button back to our flag.
constexpr ButtonMap kButtons[] = {
    {mbOK, QMessageBox::Ok},         {mbCancel, QMessageBox::Cancel}, {mbYes, QMessageBox::Yes},
    {mbNo, QMessageBox::No},         {mbAbort, QMessageBox::Abort},   {mbRetry, QMessageBox::Retry},
    {mbIgnore, QMessageBox::Ignore},
};

// A box or dialog waits for the user: the arrow while it is open, even in a busy operation.
class ArrowWhileOpen {
public:
    // busy_ records whether an override cursor was already set; only then is an arrow pushed on
    // top, and the destructor pops exactly that one, so the outer busy cursor returns when the
    // dialog closes.
    ArrowWhileOpen() : busy_(QApplication::overrideCursor() != nullptr)
    {
        if (busy_) QApplication::setOverrideCursor(Qt::ArrowCursor);
    }
    ~ArrowWhileOpen()
    {
        if (busy_) QApplication::restoreOverrideCursor();
    }
    ArrowWhileOpen(const ArrowWhileOpen&) = delete;
    ArrowWhileOpen& operator=(const ArrowWhileOpen&) = delete;

private:
    bool busy_;
};

}  // namespace

Script::Script()
{
    // A second Script while one lives would silently take over the pointer; the assertion stops
    // that in debug builds.
    Q_ASSERT(!activeScript);
    activeScript = this;
}

Script::~Script()
{
    // Cleared unconditionally, so real dialogs come back the moment the script is destroyed.
    activeScript = nullptr;
}

QStringList Script::texts() const
{
    QStringList out;
    for (const Box& b : boxes) out << b.text;
    return out;
}

int Show(QWidget* parent, const QString& text, const QString& caption, int buttons, MsgIcon icon)
{
    if (activeScript) return scriptedAnswer(*activeScript, text, caption, buttons, icon);

    const ArrowWhileOpen arrow;
    QMessageBox box(qtIcon(icon), caption, text, QMessageBox::NoButton, parent);
    for (const ButtonMap& b : kButtons)
        if (buttons & b.ours) box.addButton(b.qt);
    // A buttons value with none of the known flags, such as 0, would leave a box without any
    // button; OK is added then.
    if (box.buttons().isEmpty()) box.addButton(QMessageBox::Ok);
    // mbDefaultNo only counts when No is among the buttons; otherwise the box keeps Qt's own
    // default.
    if ((buttons & mbDefaultNo) && (buttons & mbNo)) box.setDefaultButton(QMessageBox::No);
    // A result that matches no table entry falls through to the cancelling answer below.
    const int pressed = box.exec();
    for (const ButtonMap& b : kButtons)
        if (pressed == b.qt) return b.ours;
    // Closed with Escape or the window's close box: the cancelling answer.
    return (buttons & mbCancel) ? mbCancel : (buttons & mbNo) ? mbNo : mbOK;
}

void ShowPlain(QWidget* parent, const QString& text)
{
    Show(parent, text, AppTitle, mbOK, MsgIcon::None);
}

void ShowError(QWidget* parent, const QString& text)
{
    Show(parent, text, AppTitle, mbOK, MsgIcon::Error);
}

QString ChooseFolder(QWidget* parent, const QString& title, const QString& startFolder)
{
    if (activeScript) {
        activeScript->folderTitles.append(title);
        // Each folder dialog takes the next queued folder; an empty queue answers with an empty
        // string, which callers take as a cancel.
        return activeScript->folders.isEmpty() ? QString() : activeScript->folders.takeFirst();
    }
    const ArrowWhileOpen arrow;
    return QFileDialog::getExistingDirectory(parent, title, startFolder, QFileDialog::ShowDirsOnly);
}

QString ChooseSaveFile(QWidget* parent, const QString& title, const QString& filter)
{
    if (activeScript) {
        activeScript->saveFilters.append(filter);
        return activeScript->saveFiles.isEmpty() ? QString() : activeScript->saveFiles.takeFirst();
    }
    const ArrowWhileOpen arrow;
    QFileDialog dialog(parent, title, QString(), filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // Overwrite confirmation is switched on explicitly, so choosing an existing file asks before
    // the name is returned.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
    // A rejected dialog and an accepted one with no selection both give the empty string.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
    return dialog.selectedFiles().first();
}

QString ChooseOpenFile(QWidget* parent, const QString& title, const QString& filter)
{
    if (activeScript) {
        activeScript->openFilters.append(filter);
        return activeScript->openFiles.isEmpty() ? QString() : activeScript->openFiles.takeFirst();
    }
    const ArrowWhileOpen arrow;
    QFileDialog dialog(parent, title, QString(), filter);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
    return dialog.selectedFiles().first();
}

}  // namespace UiPrompt
