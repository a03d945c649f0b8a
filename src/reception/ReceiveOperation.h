#pragma once

#include <QString>
#include <QStringList>

struct ReceiveUi;
struct ModemLink;
struct TAuthInfo;
struct THttpConnectInfo;
struct TClientConfig;
struct ReceiveStopRule;
struct UpdateCheckHook;
struct AutoExportHook;
class ReceptionDb;

// "Принять прайс": brings the local database up to date with the distributor. Dials when the
// settings ask for it, checks for a program update (when there is an update check), fetches the customer's
// configuration (personal access code) and the price-list archive, imports the reference lists and the price
// list with one commit, stores the discount, runs the automatic export (when there is one), and shows the
// summary.
//
// Run() raises OrvikError with the final message when the operation stops ("Прием данных прерван
// из-за ошибки" for the update check and the private files; the stopping error's own text for the
// other steps); the cause has been logged by then.
//
// `connectInfo` and `auth` are the connection records to use (auth null: no access code); they
// must outlive the operation.
class ReceiveOperation {
public:
    ReceiveOperation(ReceptionDb& db, ReceiveUi& ui, ModemLink& modem, UpdateCheckHook& updates,
                     AutoExportHook& autoExport, const THttpConnectInfo& connectInfo, const TAuthInfo* auth);

    void Run();

    // Set when the update check fetched new program files and the window was asked to close.
    bool RestartRequested() const { return restartRequested_; }
    const QStringList& Summary() const { return summary_; }

private:
    // The steps of Run, in order.
    void prepare();
    bool connectAndCheckUpdates();  // false: the program restarts, nothing more to do
    bool checkForUpdates();         // the update check proper, only when there is one
    bool personalMode();
    TClientConfig fetchPrivateFiles(bool personal);
    void importArchive(const TClientConfig* config);
    void saveConfiguration(const TClientConfig* config);
    void runAutomaticExport();
    void finish();

    // Runs one step; when it raises, the operation stops as `rule` says.
    template <typename Step>
    auto stopOnFailure(const ReceiveStopRule& rule, Step&& step);
    // The one way every step stops: the cause logged, the close button enabled, the line hung up,
    // the final message raised.
    [[noreturn]] void stop(const ReceiveStopRule& rule, const QString& cause);
    void hangUpIfConnected();

    ReceptionDb& db_;
    ReceiveUi& ui_;
    ModemLink& modem_;
    UpdateCheckHook& updates_;
    AutoExportHook& autoExport_;
    const THttpConnectInfo& connectInfo_;
    const TAuthInfo* auth_;
    QStringList summary_;
    bool restartRequested_ = false;
};
