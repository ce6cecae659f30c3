#include "StandinHost.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace
{
// Set by the build to the source tree's copy, so that the tests run from any folder.
const char* const hostScript = VELORIN_STANDIN_HOST_PY;

// How long a host that was told to quit gets before it is killed.
constexpr int quitGraceMs = 3000;

using Clock = std::chrono::steady_clock;

int millisecondsLeft (Clock::time_point end)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (end - Clock::now()).count();
    return left > 0 ? static_cast<int> (left) : 0;
}
} // namespace

StandinHost::StandinHost (const std::string& tick, const std::string& set, int startTimeoutMs,
                          const std::string& commandTimeoutSeconds)
{
    // Standard input is a socket pair, not a pipe: a write to a host that died
    // must give EPIPE (MSG_NOSIGNAL), not a SIGPIPE that ends the test process.
    int inputPair[2];
    int outputPipe[2];

    if (::socketpair (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, inputPair) != 0)
    {
        firstLine = std::string ("socketpair failed: ") + std::strerror (errno);
        return;
    }

    if (::pipe2 (outputPipe, O_CLOEXEC) != 0)
    {
        firstLine = std::string ("pipe failed: ") + std::strerror (errno);
        ::close (inputPair[0]);
        ::close (inputPair[1]);
        return;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_adddup2 (&actions, inputPair[1], STDIN_FILENO);
    posix_spawn_file_actions_adddup2 (&actions, outputPipe[1], STDOUT_FILENO);
    // Sockets the test process holds (a bridge's connection, a listener) must
    // not live on in the host and keep a connection open after the test closed it.
    posix_spawn_file_actions_addclosefrom_np (&actions, STDERR_FILENO + 1);

    std::vector<std::string> args { "python3", hostScript, "--port", "0", "--tick", tick, "--set", set };
    if (! commandTimeoutSeconds.empty())
        args.insert (args.end(), { "--command-timeout", commandTimeoutSeconds });
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back (a.data());
    argv.push_back (nullptr);

    const auto status = ::posix_spawnp (&pid, "python3", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy (&actions);
    ::close (inputPair[1]);
    ::close (outputPipe[1]);
    input = inputPair[0];
    output = outputPipe[0];

    if (status != 0)
    {
        pid = -1;
        firstLine = std::string ("could not start python3: ") + std::strerror (status);
        return;
    }

    if (! readLine (firstLine, startTimeoutMs))
    {
        // Its standard error is the test's: a traceback shows there.
        firstLine = outputEnded ? "the host ended without a line"
                                : "the host wrote no first line within " + std::to_string (startTimeoutMs) + " ms";
        return;
    }

    if (firstLine.rfind ("ready ", 0) == 0)
        listeningPort = std::atoi (firstLine.c_str() + 6);
}

StandinHost::~StandinHost()
{
    if (input >= 0)
        ::close (input); // end of input: the host quits at its next tick

    if (pid > 0)
    {
        const auto end = Clock::now() + std::chrono::milliseconds (quitGraceMs);
        bool reaped = false;

        while (! reaped && millisecondsLeft (end) > 0)
        {
            const auto r = ::waitpid (pid, nullptr, WNOHANG);
            reaped = r == pid || (r < 0 && errno != EINTR);

            if (! reaped)
                std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }

        if (! reaped)
        {
            ::kill (pid, SIGKILL);

            while (::waitpid (pid, nullptr, 0) < 0 && errno == EINTR) {}
        }
    }

    if (output >= 0)
        ::close (output);
}

std::string StandinHost::control (const std::string& line, int timeoutMs)
{
    if (input < 0 || pid <= 0)
        return {};

    const auto text = line + "\n";

    for (size_t sent = 0; sent < text.size();)
    {
        const auto n = ::send (input, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);

        if (n < 0 && errno == EINTR)
            continue;

        if (n <= 0)
            return {};

        sent += static_cast<size_t> (n);
    }

    std::string answer;
    return readLine (answer, timeoutMs) ? answer : std::string();
}

bool StandinHost::readLine (std::string& line, int timeoutMs)
{
    const auto end = Clock::now() + std::chrono::milliseconds (timeoutMs);

    for (;;)
    {
        if (const auto newline = pending.find ('\n'); newline != std::string::npos)
        {
            line = pending.substr (0, newline);
            pending.erase (0, newline + 1);
            return true;
        }

        pollfd p { output, POLLIN, 0 };
        const auto ready = ::poll (&p, 1, millisecondsLeft (end));

        if (ready < 0 && errno == EINTR)
            continue;

        if (ready <= 0)
            return false;

        char buffer[4096];
        const auto n = ::read (output, buffer, sizeof (buffer));

        if (n < 0 && errno == EINTR)
            continue;

        if (n <= 0)
        {
            outputEnded = true;
            return false;
        }

        pending.append (buffer, static_cast<size_t> (n));
    }
}
