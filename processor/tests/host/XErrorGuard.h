// Keeps a console host that loads the plug-in alive through X errors, for the
// test hosts that load the built bundle. Include it after every JUCE header:
// Xlib's macros (None, Bool, Status) clash with JUCE.
#pragma once

#include <dlfcn.h>
#include <cstdio>

#include <X11/Xlib.h>

inline int reportXError (Display*, XErrorEvent* event)
{
    std::fprintf (stderr, "X error %d (request %d.%d) ignored\n",
                  (int) event->error_code, (int) event->request_code, (int) event->minor_code);
    return 0;
}

// Xlib's default handler ends the process on the first X error, and a JUCE copy
// that closes its display puts back whichever handler it found. Installed before
// anything opens a display, ours is the one every copy restores. libX11 is
// loaded at run time, as JUCE does, so the host also runs where it is missing.
inline void survivePluginXErrors()
{
    if (auto* x11 = dlopen ("libX11.so.6", RTLD_NOW | RTLD_GLOBAL))
        if (auto* set = reinterpret_cast<XErrorHandler (*) (XErrorHandler)> (dlsym (x11, "XSetErrorHandler")))
            set (reportXError);
}
