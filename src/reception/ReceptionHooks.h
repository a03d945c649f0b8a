#pragma once

#include "transport/HttpRecords.h"

#include <QDate>
#include <QString>
#include <QTime>

// The receive operation reaches three neighbours through these interfaces: the modem
// connection, the program-update check and the automatic price export. The window (or the
// command line) hands in the implementations.

// The dial-up connection as the receive operation sees it.
struct ModemLink {
    virtual ~ModemLink() = default;
    // The whole connection run: dials when the settings ask for it and writes its own log lines.
    virtual void ModemConnect() = 0;
    // -1 modem not enabled, 0 connected, above 0 the error code of the last failed attempt.
    virtual int RasResult() const = 0;
    virtual bool RasConnected() const = 0;
    virtual bool RasStop() const = 0;
    virtual void ModemHangUp() = 0;
};

// No modem configured or available: nothing dialled, result -1.
class NoModem : public ModemLink {
public:
    void ModemConnect() override {}
    int RasResult() const override { return -1; }
    bool RasConnected() const override { return false; }
    bool RasStop() const override { return false; }
    void ModemHangUp() override {}
};

// The program-update check run before the price list is fetched.
struct UpdateCheckResult {
    bool filesFetched = false;  // newer program files were found and downloaded
    QDate newestExeDate;        // date and time of the newest executable reported (invalid: none)
    QTime newestExeTime;
};

struct UpdateCheckHook {
    virtual ~UpdateCheckHook() = default;
    // Whether there is an update check to run at all. Without one the receive says nothing
    // about updates: no line may report a check that never ran.
    virtual bool CheckAvailable() const = 0;
    virtual UpdateCheckResult CheckForUpdates(const THttpConnectInfo& connectInfo, const QDate& exeDate,
                                              const QTime& exeTime) = 0;
    // Hands the fetched files to the external updater (newest executable's date plus time).
    virtual void RunRenewal(const QDateTime& newestExe) = 0;
};

// Until the update manager exists: no check runs and nothing is logged for it.
class NoUpdateCheck : public UpdateCheckHook {
public:
    bool CheckAvailable() const override { return false; }
    UpdateCheckResult CheckForUpdates(const THttpConnectInfo&, const QDate&, const QTime&) override
    {
        return {};
    }
    void RunRenewal(const QDateTime&) override {}
};

// The automatic export after a successful receive.
struct AutoExportHook {
    virtual ~AutoExportHook() = default;
    // Whether an export can run at all (the settings' switch is checked by the operation).
    // Without one nothing is logged for the export, even with the switch on.
    virtual bool ExportAvailable() const = 0;
    virtual QString DefaultExportPath() = 0;
    // 0 on success, otherwise a code explained by ExportResultText.
    virtual int ExportPrice(int format, const QString& path) = 0;
    virtual QString ExportResultText(int code) = 0;
};

// Until the price export exists: no export runs and nothing is logged for it.
class AutoExportSwitchedOff : public AutoExportHook {
public:
    bool ExportAvailable() const override { return false; }
    QString DefaultExportPath() override { return {}; }
    int ExportPrice(int, const QString&) override { return 0; }
    QString ExportResultText(int) override { return {}; }
};
