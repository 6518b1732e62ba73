#pragma once

// SIGTERM, which a session manager sends at logout, and SIGINT, Ctrl+C in a terminal, end the
// clock as Exit does: the event loop returns 0, nothing is written, and the instance lock is
// given back on the way out.
class TerminationSignals
{
public:
    // Made before any thread starts, so that every thread of the program holds the signals back
    // for the event loop instead of being ended by them.
    TerminationSignals();
    ~TerminationSignals();
    TerminationSignals(const TerminationSignals &) = delete;
    TerminationSignals &operator=(const TerminationSignals &) = delete;

    // Once the application object exists: a signal that came or comes ends its event loop.
    void end_event_loop_on_arrival();

private:
    int signal_fd = -1;
};
