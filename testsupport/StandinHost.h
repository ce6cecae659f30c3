// The stand-in of Live (tests/live_standin/host.py, which loads the real
// VelorinLive script) as a child process of the test: python3 from PATH, its
// standard input and output connected to this object, so that tests can talk
// to the script over loopback as the bridge does and steer Live with control
// lines (block the main thread, restart the surface, dump the set).
#pragma once

#include <string>
#include <sys/types.h>

class StandinHost
{
public:
    /// Starts `python3 host.py --port 0 --tick <tick> --set <set>` (and
    /// `--command-timeout <seconds>` unless it is empty) and waits at most
    /// startTimeoutMs for its first line. Never throws: check isReady().
    explicit StandinHost (const std::string& tick = "fast", const std::string& set = "default",
                          int startTimeoutMs = 20000, const std::string& commandTimeoutSeconds = {});

    /// Ends the input (the host quits), waits a moment, then kills and reaps
    /// the process whatever state it is in (a blocked main thread reads no input).
    ~StandinHost();

    /// True once the host wrote "ready PORT".
    bool isReady() const { return listeningPort > 0; }

    /// The port the script listens on; 0 when the host did not start.
    int port() const { return listeningPort; }

    /// The host's first line ("ready PORT", "failed TEXT"), or what went wrong
    /// before there was one.
    const std::string& startLine() const { return firstLine; }

    /// Sends one control line and returns its one answer line ("ok", "ok DATA",
    /// "error TEXT"); an empty text when no answer came within timeoutMs or the
    /// host is gone. Lines answered while the main thread is blocked wait for it.
    std::string control (const std::string& line, int timeoutMs = 10000);

    StandinHost (const StandinHost&) = delete;
    StandinHost& operator= (const StandinHost&) = delete;

private:
    bool readLine (std::string& line, int timeoutMs);

    pid_t pid = -1;
    int input = -1;  // our end of the host's standard input
    int output = -1; // our end of the host's standard output
    std::string pending;
    bool outputEnded = false;
    std::string firstLine;
    int listeningPort = 0;
};
