// The program entry: the single-instance guard and the start checks come before any window.
#include "shell/SingleInstance.h"
#include "shell/Startup.h"
#include "shell/UiPrompt.h"
#include "shell/unMain.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("orvikclient"));
    QApplication::setApplicationDisplayName(UiPrompt::AppTitle);

    SingleInstance instance;
    if (instance.NotifyRunning())
        return 0;  // the running program comes to the front; this one ends silently
    instance.Listen();

    if (!RunStartChecks())
        return 1;

    TfrmMain window;
    QObject::connect(&instance, &SingleInstance::raiseRequested, &window, &TfrmMain::RaiseFromAnotherInstance);
    window.FormCreate();
    window.show();
    const int code = app.exec();
    instance.Release();
    return code;
}
