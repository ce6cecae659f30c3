/* Preloaded into a program that shows the page. In the web view's helper
   process, every connection to the X server is followed at once by another
   client that connects, completes its setup and leaves, before the helper
   has sent its own setup. An X server that resets when its last client
   leaves (Xvfb and Xorg by default) then resets, and drops the helper's
   half-open connection, unless some other client stays connected meanwhile:
   what happens now and then when the helper connects while nothing else
   holds a connection, here made to happen every time. Every other process
   of the program runs as usual. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdint.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

static int isTheWebViewHelper (void)
{
    static int known = -1;
    if (known >= 0)
        return known;
    known = 0;
    char arguments[16384];
    const int file = open ("/proc/self/cmdline", O_RDONLY);
    if (file < 0)
        return known;
    const ssize_t size = read (file, arguments, sizeof arguments - 1);
    close (file);
    for (ssize_t at = 0; at < size; at += (ssize_t) strlen (arguments + at) + 1)
        if (strcmp (arguments + at, "--juce-gtkwebkitfork-child") == 0)
            known = 1;
    return known;
}

static int isTheXServer (const struct sockaddr* address, socklen_t length)
{
    if (address == NULL || address->sa_family != AF_UNIX || length <= (socklen_t) sizeof (sa_family_t))
        return 0;
    const struct sockaddr_un* local = (const struct sockaddr_un*) address;
    const size_t pathLength = length - sizeof (sa_family_t);
    /* An abstract name starts with a zero byte; search the bytes as given. */
    return memmem (local->sun_path, pathLength, ".X11-unix/X", 11) != NULL;
}

static int readFully (int socket, void* into, size_t size)
{
    for (size_t done = 0; done < size;)
    {
        const ssize_t got = read (socket, (char*) into + done, size - done);
        if (got <= 0)
            return 0;
        done += (size_t) got;
    }
    return 1;
}

/* A whole X client: the connection setup without authorisation, its reply
   read to the end, then gone. */
static void comeAndGo (int (*realConnect) (int, const struct sockaddr*, socklen_t),
                       const struct sockaddr* address, socklen_t length)
{
    const int client = socket (AF_UNIX, SOCK_STREAM, 0);
    if (client < 0)
        return;
    if (realConnect (client, address, length) == 0)
    {
        const unsigned char setup[12] = { 'l', 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0 };
        unsigned char head[8];
        if (write (client, setup, sizeof setup) == (ssize_t) sizeof setup && readFully (client, head, sizeof head))
        {
            /* The rest of the reply: its length in 4-byte units. */
            size_t rest = 4u * (size_t) (head[6] | (head[7] << 8));
            char sink[4096];
            while (rest > 0)
            {
                const size_t part = rest < sizeof sink ? rest : sizeof sink;
                if (! readFully (client, sink, part))
                    break;
                rest -= part;
            }
        }
    }
    close (client);
}

int connect (int socket, const struct sockaddr* address, socklen_t length)
{
    static int (*realConnect) (int, const struct sockaddr*, socklen_t);
    if (realConnect == NULL)
        realConnect = (int (*) (int, const struct sockaddr*, socklen_t)) dlsym (RTLD_NEXT, "connect");

    const int result = realConnect (socket, address, length);
    if (result == 0 && isTheXServer (address, length) && isTheWebViewHelper())
    {
        /* The server takes the helper's connection before the other client's:
           give it a moment to, so that the reset finds it there. */
        usleep (100 * 1000);
        comeAndGo (realConnect, address, length);
        usleep (100 * 1000);
    }
    return result;
}
