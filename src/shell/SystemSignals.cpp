#include "shell/SystemSignals.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QSocketNotifier>
#include <array>
#include <cerrno>
#include <csignal>

namespace {

constexpr std::array<int, 3> kSignals = {SIGTERM, SIGINT, SIGHUP};

// Written only while no handler is installed; read by the handler.
volatile sig_atomic_t g_writeFd = -1;
struct sigaction g_previous[kSignals.size()];

// Async-signal-safe: one write() of one byte, errno left as it was. The write end does not
// block, so a flood of signals cannot hang the program inside the handler.
void onSystemSignal(int signal)
{
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(signal);
    const ssize_t written = ::write(g_writeFd, &byte, 1);
    static_cast<void>(written);
    errno = savedErrno;
}

}  // namespace

SystemSignals::SystemSignals(std::function<void(int)> onSignal) : onSignal_(std::move(onSignal))
{
    if (g_writeFd != -1) return;  // another instance owns the handlers
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, fds_) != 0) return;
    g_writeFd = fds_[0];
    notifier_ = std::make_unique<QSocketNotifier>(fds_[1], QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(),
                     [this] { readPending(); });

    for (size_t i = 0; i < kSignals.size(); ++i) ::sigaction(kSignals[i], nullptr, &g_previous[i]);
    Reassert();
    installed_ = true;
}

void SystemSignals::Reassert()
{
    if (g_writeFd != fds_[0] || fds_[0] == -1) return;
    struct sigaction action {};
    action.sa_handler = onSystemSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : kSignals) ::sigaction(signal, &action, nullptr);
}

SystemSignals::~SystemSignals()
{
    if (!installed_) return;
    for (size_t i = 0; i < kSignals.size(); ++i) ::sigaction(kSignals[i], &g_previous[i], nullptr);
    g_writeFd = -1;
    notifier_.reset();
    ::close(fds_[0]);
    ::close(fds_[1]);
}

void SystemSignals::readPending()
{
    unsigned char bytes[16];
    for (;;) {
        const ssize_t n = ::read(fds_[1], bytes, sizeof bytes);
        if (n <= 0) break;
        for (ssize_t i = 0; i < n; ++i)
            if (onSignal_) onSignal_(bytes[i]);
    }
}
