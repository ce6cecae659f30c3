/* Preloaded into a program that shows the page, ends the web view's helper
   process as it starts, before it says anything: a web view that can never
   load its page, as when its helper cannot start. Every other process of the
   program runs as usual. */
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

__attribute__ ((constructor)) static void endTheWebViewHelper (void)
{
    char arguments[16384];
    const int file = open ("/proc/self/cmdline", O_RDONLY);
    if (file < 0)
        return;
    const ssize_t size = read (file, arguments, sizeof arguments - 1);
    close (file);
    for (ssize_t at = 0; at < size; at += (ssize_t) strlen (arguments + at) + 1)
        if (strcmp (arguments + at, "--juce-gtkwebkitfork-child") == 0)
            _exit (1);
}
