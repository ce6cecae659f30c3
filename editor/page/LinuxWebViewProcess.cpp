#include "LinuxWebViewProcess.h"

#if defined(__linux__)
 #include <cstdlib>
 #include <dlfcn.h>
 #include <fstream>
 #include <iterator>
 #include <pthread.h>
 #include <string>
 #include <sys/prctl.h>
 #include <unistd.h>

namespace
{
sigset_t endingSignals()
{
    sigset_t signals;
    sigemptyset (&signals);
    for (const int number : { SIGINT, SIGTERM, SIGHUP, SIGQUIT })
        sigaddset (&signals, number);
    return signals;
}

// The standalone program starts itself again as the helper, and a host's
// plug-in is loaded into a small helper program, both with this argument.
bool isWebViewHelperProcess()
{
    std::ifstream file ("/proc/self/cmdline", std::ios::binary);
    const std::string arguments ((std::istreambuf_iterator<char> (file)), std::istreambuf_iterator<char>());
    return arguments.find (std::string ("--juce-gtkwebkitfork-child") + '\0') != std::string::npos;
}

// Runs in the helper while the code is loaded, before the helper's own main
// loop. A parent that ends without closing the view (a crash, a kill) takes
// the helper with it.
const bool webViewHelperEndsWithParent = []
{
    if (! isWebViewHelperProcess())
        return false;
    // The helper is started while its parent defers these signals and inherits
    // that mask; the framework ends the helper with SIGTERM, which it must
    // therefore receive, or closing the window waits for it.
    const auto deferred = endingSignals();
    pthread_sigmask (SIG_UNBLOCK, &deferred, nullptr);

    // The parent can be process 1 itself (a program run as a container's first
    // process): compare with the parent seen before the request, which catches
    // a parent that ended in between. One that ended earlier closed the pipes,
    // and the helper ends at their end of file.
    const pid_t parent = getppid();
    prctl (PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent)
        _exit (0);
    return true;
}();

// Runs in the helper before it loads WebKit, whose page process inherits the
// environment. The page evaluates a new script with each event frame (about
// 45 a second); with JavaScriptCore's optimising compiler on, its compiler
// threads kept recompiling the page's code and its heap grew: measured with
// one window fed a tone, the page process took 8-10 % of a core and 170-200
// MB (PSS) without it against 10-16 % and 220-270 MB with it. The baseline
// compiler stays on (without any compiler it took 13 %). A value the user set
// is kept.
const bool pageProcessWithoutOptimisingCompiler = []
{
    if (! webViewHelperEndsWithParent)
        return false;
    setenv ("JSC_useDFGJIT", "0", 0);
    return true;
}();
} // namespace

namespace LinuxWebViewProcess
{
EndingSignalsDeferred::EndingSignalsDeferred()
{
    const auto deferred = endingSignals();
    pthread_sigmask (SIG_BLOCK, &deferred, &previous);
}

EndingSignalsDeferred::~EndingSignalsDeferred()
{
    pthread_sigmask (SIG_SETMASK, &previous, nullptr);
}

void keepWebKitLoaded()
{
    // WebKit's script engine starts a thread of its own that never ends. When
    // the framework unloads the libraries at shutdown (program exit, or a host
    // unloading the plug-in), that thread wakes in unmapped code and the
    // process crashes. Marked never-unload, they stay until the process ends.
    // No-op when the framework did not load them.
    for (const char* library : { "libwebkit2gtk-4.1.so", "libjavascriptcoregtk-4.1.so",
                                 "libwebkit2gtk-4.0.so", "libjavascriptcoregtk-4.0.so" })
        dlopen (library, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
}
} // namespace LinuxWebViewProcess

#else

namespace LinuxWebViewProcess
{
EndingSignalsDeferred::EndingSignalsDeferred() = default;
EndingSignalsDeferred::~EndingSignalsDeferred() = default;
void keepWebKitLoaded() {}
} // namespace LinuxWebViewProcess

#endif
