#pragma once

#include "reception/ReceptionHooks.h"
#include "update/Renewal.h"

#include <functional>
#include <memory>

class ReceptionDb;
struct OperationUi;
struct UpdateWindow;

// The receive's update check: one update manager per check, shown in a window made for that
// check and freed after it, also after a failure; the renewal hands the files to `renew`.
class UpdateCheck : public UpdateCheckHook {
public:
    using WindowFactory = std::function<std::unique_ptr<UpdateWindow>()>;

    // `log` is the receive's log panel (a download of unknown size writes its line there).
    UpdateCheck(ReceptionDb& db, OperationUi& log, WindowFactory makeWindow, RenewCaller caller);

    bool CheckAvailable() const override { return true; }
    UpdateCheckResult CheckForUpdates(const THttpConnectInfo& connectInfo, const QDate& exeDate,
                                      const QTime& exeTime) override;
    void RunRenewal(const QDateTime& newestExe) override;

private:
    ReceptionDb& db_;
    OperationUi& log_;
    WindowFactory makeWindow_;
    RenewCaller caller_;
};
