#include "termination_signals.h"

#include "program_exit.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>

#include <sys/signalfd.h>
#include <unistd.h>

namespace {

// The signals to take, but those that whoever started the clock chose to ignore (a clock
// started with nohup, or in the background of a script, ignores SIGINT) stay ignored.
sigset_t termination_set()
{
    sigset_t held_back;
    sigemptyset(&held_back);
    for (const int signal_number : {SIGTERM, SIGINT}) {
        struct sigaction action
        {
        };
        if (sigaction(signal_number, nullptr, &action) == 0 && action.sa_handler != SIG_IGN)
            sigaddset(&held_back, signal_number);
    }
    return held_back;
}

} // namespace

TerminationSignals::TerminationSignals()
{
    const sigset_t held_back = termination_set();
    // Threads inherit the mask: the toolkit's start later, the program has none of its own yet.
    if (pthread_sigmask(SIG_BLOCK, &held_back, nullptr) == 0)
        signal_fd = signalfd(-1, &held_back, SFD_CLOEXEC | SFD_NONBLOCK);
    if (signal_fd < 0) {
        // Without a descriptor to read them from, the signals end the program as they always do.
        pthread_sigmask(SIG_UNBLOCK, &held_back, nullptr);
        qWarning("Orlune: can't take SIGTERM and SIGINT through the event loop; they end the "
                 "clock at once");
    }
}

TerminationSignals::~TerminationSignals()
{
    if (signal_fd >= 0)
        close(signal_fd);
}

void TerminationSignals::end_event_loop_on_arrival()
{
    if (signal_fd < 0)
        return;
    auto *notifier
        = new QSocketNotifier(signal_fd, QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [this] {
        signalfd_siginfo info{};
        if (read(signal_fd, &info, sizeof info) == ssize_t(sizeof info))
            program_exit(0);
    });
}
