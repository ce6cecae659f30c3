// The mode each file under a folder has at every write the calling thread
// makes into it, seen through the process's own write(): for the tests that
// check that a file is never open to others while it holds any of its bytes.
// Linked into the foundation's tests only; it replaces write() for the whole
// executable and passes every call on unchanged.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

class WrittenModes
{
public:
    /// Watches the calling thread's writes into files below `folder` until it goes.
    explicit WrittenModes (const std::string& folder);
    ~WrittenModes();

    /// One mode per write seen, in order.
    const std::vector<mode_t>& modes() const noexcept { return seen; }

    /// Called by the replaced write() before it writes to `fd`.
    void note (int fd);

    WrittenModes (const WrittenModes&) = delete;
    WrittenModes& operator= (const WrittenModes&) = delete;

private:
    std::string prefix;
    std::vector<mode_t> seen;
};
