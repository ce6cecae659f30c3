// What the web view's process pair needs on Linux beyond the framework: the
// view runs in a helper process (this same code, started again), and WebKit
// is loaded into the editor's process as well. Does nothing elsewhere.
#pragma once

#include <csignal>

namespace LinuxWebViewProcess
{
/// While alive, the calling thread leaves SIGINT, SIGTERM, SIGHUP and SIGQUIT
/// to the process's other threads, or pending until it is gone. Hold one while
/// the web view is made: it waits for its helper's window in a blocking read,
/// and a signal that breaks that read leaves the framework waiting for ever.
class EndingSignalsDeferred
{
public:
    EndingSignalsDeferred();
    ~EndingSignalsDeferred();
    EndingSignalsDeferred (const EndingSignalsDeferred&) = delete;
    EndingSignalsDeferred& operator= (const EndingSignalsDeferred&) = delete;

private:
   #if defined(__linux__)
    sigset_t previous;
   #endif
};

/// Call once the web view exists: WebKit, when the framework loaded it into
/// this process, stays loaded until the process ends.
void keepWebKitLoaded();
} // namespace LinuxWebViewProcess
