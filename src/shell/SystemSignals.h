#pragma once

#include <functional>
#include <memory>

class QSocketNotifier;

// The system's requests to end the program (SIGTERM at shutdown, SIGHUP when the session
// goes, SIGINT from a terminal) arrive on the GUI thread as calls of `onSignal`: the signal
// handler only writes the signal's number as one byte into a socket pair, and a socket
// notifier reads it in the event loop. One instance at a time; the previous handlers come
// back when it goes.
class SystemSignals {
public:
    explicit SystemSignals(std::function<void(int)> onSignal);
    ~SystemSignals();
    SystemSignals(const SystemSignals&) = delete;
    SystemSignals& operator=(const SystemSignals&) = delete;

    bool Installed() const { return installed_; }
    // Takes the signals back from a library that put in its own handlers since (the database
    // client installs handlers for SIGINT and SIGTERM when it first attaches a database).
    void Reassert();

private:
    void readPending();

    std::function<void(int)> onSignal_;
    int fds_[2] = {-1, -1};  // [0] written by the handler, [1] read by the notifier
    std::unique_ptr<QSocketNotifier> notifier_;
    bool installed_ = false;
};
