// The program entry: the single-instance guard and the start checks come before any window;
// the data module is created before the main window.
#include "common/OrvikError.h"
#include "database/datMain.h"
#include "shell/SingleInstance.h"
#include "shell/Startup.h"
#include "shell/SystemSignals.h"
#include "shell/UiPrompt.h"
#include "shell/unMain.h"

#include <QApplication>
#include <QDialog>
#include <exception>
#include <memory>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    ConfigureApplication(app);

    SingleInstance instance;
    if (instance.NotifyRunning()) return 0;  // the running program comes to the front; this one ends silently
    instance.Listen();

    // A logout or shutdown asks with a signal: the window then closes as a close without
    // questions does, the database is detached and the exit status is 0. A request that comes
    // before the window exists dismisses a start-up message and ends the start.
    TfrmMain* mainWindow = nullptr;
    bool endRequested = false;
    SystemSignals systemSignals([&mainWindow, &endRequested](int) {
        endRequested = true;
        if (mainWindow)
            mainWindow->CloseBySystem();
        else if (auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            box->reject();
    });

    if (!RunStartChecks()) return 1;

    // A failed schema upgrade is reported by the data module and the start goes on; a
    // database that cannot be opened at all leaves nothing to work with: the data module has
    // said which database and why, and the start ends there.
    std::unique_ptr<TdmlMain> dm;
    try {
        dm =
            std::make_unique<TdmlMain>([](const QString& message) { UiPrompt::ShowPlain(nullptr, message); });
    } catch (const std::exception& e) {
        UiPrompt::ShowError(nullptr, ErrorText(e));
        return 1;
    }
    if (dm->ConnectionFailed()) return 1;

    if (endRequested) return 0;  // the data module goes first: the database is detached
    systemSignals.Reassert();    // the database client has put in its own handlers meanwhile

    TfrmMain window(*dm);
    window.ReleaseInstance = [&instance] { instance.Release(); };
    QObject::connect(&instance, &SingleInstance::raiseRequested, &window,
                     &TfrmMain::RaiseFromAnotherInstance);
    window.FormCreate();
    window.show();
    mainWindow = &window;
    if (endRequested) window.CloseBySystem();
    const int status = app.exec();
    mainWindow = nullptr;
    return status;
}
