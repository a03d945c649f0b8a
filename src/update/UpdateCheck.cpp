/*
 * Runs one update check for the receive. It builds a window from the factory, or a default
 * UpdateWindow when there is none, and drives a TUpdateManager with it. It also converts the
 * stamps between QDate/QTime and the Delphi day-count and day-fraction form. RunRenewal passes the
 * chosen stamp straight to UpdateExecutable.
 */
#include "update/UpdateCheck.h"

#include "common/DelphiDate.h"
#include "update/UpdateWindow.h"
#include "update/uUpdateManager.h"

#include <QScopeGuard>
#include <cmath>

UpdateCheck::UpdateCheck(ReceptionDb& db, OperationUi& log, WindowFactory makeWindow, RenewCaller caller)
    : db_(db), log_(log), makeWindow_(std::move(makeWindow)), caller_(caller)
{
}

UpdateCheckResult UpdateCheck::CheckForUpdates(const THttpConnectInfo& connectInfo, const QDate& exeDate,
                                               const QTime& exeTime)
{
    const std::unique_ptr<UpdateWindow> window =
        makeWindow_ ? makeWindow_() : std::make_unique<UpdateWindow>();
    TUpdateManager manager(*window, &log_);
    window->CancelRequested = [&manager] { manager.Cancel(); };
    // The guard is destroyed before manager and window, even when RunUpdate throws. So the
    // callback is cleared before a late Cancel could reach a destroyed manager.
    const auto detach = qScopeGuard([&window] { window->CancelRequested = nullptr; });

    manager.SetConnectInfo(&connectInfo);
    // A stamp never stored reads as the zero date, as the settings hold it.
    manager.FLastDate = exeDate.isValid() ? DateToDelphi(exeDate) : 0.0;
    manager.FLastTime = exeTime.isValid() ? double(exeTime.msecsSinceStartOfDay()) / kMSecsPerDay : 0.0;
    manager.RunUpdate();

    UpdateCheckResult result;
    result.filesFetched = manager.UpdateFound();
    // A NewDate of zero or less leaves the newest-stamp fields as UpdateCheckResult constructs
    // them. Otherwise a NewTime of 0.5 rounds to half of kMSecsPerDay, which is 12:00:00.
    if (manager.NewDate() > 0) {
        result.newestExeDate = DelphiToDate(manager.NewDate());
        result.newestExeTime =
            QTime::fromMSecsSinceStartOfDay(static_cast<int>(std::lround(manager.NewTime() * kMSecsPerDay)));
    }
    return result;
}

void UpdateCheck::RunRenewal(const QDateTime& newestExe)
{
    UpdateExecutable(db_, log_, newestExe, caller_);
}
