// orvik [--home DIR] [--server HOST:PORT] receive
// Receives the price list as the connection page's "Принять прайс" does, without a window: the
// log lines go to stdout as they are written, the final summary or error follows; exit 0 or 1.

#include "CliCommand.h"
#include "common/OrvikError.h"
#include "database/datMain.h"
#include "exchange/AutoExport.h"
#include "reception/DataModuleReceptionDb.h"
#include "reception/LineLogUi.h"
#include "reception/ReceiveOperation.h"
#include "reception/ReceptionHooks.h"
#include "reception/ReceptionSession.h"
#include "update/UpdateCheck.h"
#include "update/UpdateWindow.h"

namespace {

// The update check without a window: each download it starts is one line, in its place among
// the log's lines.
class ConsoleUpdateWindow : public UpdateWindow {
public:
    explicit ConsoleUpdateWindow(LineLogUi& log) : log_(log) {}
    void SetStatusFirst(const QString& text) override
    {
        if (text.startsWith(QStringLiteral("Загрузка файла"))) log_.AddAsideLine(QStringLiteral("  ") + text);
    }
    void Pause(int) override {}  // nothing to watch

private:
    LineLogUi& log_;
};

int runReceive(const CliContext& context)
{
    if (!context.args.isEmpty()) {
        cliErr(QStringLiteral("usage: orvik [--home DIR] [--server HOST:PORT] receive"));
        return 2;
    }
    TdmlMain dm([](const QString& message) { cliErr(message); });
    if (dm.UpgradeFailed()) return 1;
    PrepareReceptionSession(dm, [](const QString& message) { cliErr(message); });

    LineLogUi ui([](const QString& line) { cliOut(line); });
    DataModuleReceptionDb db(dm);
    std::unique_ptr<ModemLink> modem = MakeReceptionModem(dm, ui);
    UpdateCheck updates(
        db, ui, [&ui] { return std::make_unique<ConsoleUpdateWindow>(ui); }, RenewCaller::CommandLine);
    WaitingExportUi exportUi;
    AutoExport autoExport(dm, exportUi);
    ReceiveOperation operation(db, ui, *modem, updates, autoExport, CurrentConnectInfo(), AuthInfo.get());
    try {
        operation.Run();
    } catch (const OrvikError& e) {
        ui.Flush();
        cliErr(e.message());
        return 1;
    }
    ui.Flush();
    if (operation.RestartRequested())
        cliOut(QStringLiteral("Обновление программы будет установлено после завершения orvik"));
    return 0;
}

const CliRegistrar registrar({QStringLiteral("receive"), QStringLiteral("receive"), runReceive});

}  // namespace
