#pragma once

#include <QString>
#include <functional>

// What the update manager shows while it runs: the progress window "Загрузка обновлений" with
// its two status lines and two progress bars. The window implements it; the command line and
// the tests have their own. The window's Cancel (and an attempt to close it) reaches the
// manager through TUpdateManager::Cancel.
struct UpdateWindow {
    virtual ~UpdateWindow() = default;

    virtual void ShowWindow() {}  // not modal
    virtual void HideWindow() {}
    virtual void SetStatusFirst(const QString& /*text*/) {}
    virtual void SetStatusSecond(const QString& /*text*/) {}
    // The bar over the descriptor's files.
    virtual void SetMainProgress(int /*position*/, int /*maximum*/) {}
    // The bar within the current download, in percent.
    virtual void SetFileProgress(int /*percent*/) {}
    virtual void ProcessMessages() {}
    // The short pause after each file, during which the window stays responsive.
    virtual void Pause(int milliseconds);

    // Set by whoever runs the manager; the window calls it for Cancel and for a close attempt.
    std::function<void()> CancelRequested;
};
