#include "written_modes.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

namespace
{
constinit thread_local WrittenModes* watching = nullptr;
} // namespace

namespace
{
// As the system names an open file: links resolved.
std::string realPathOf (const std::string& folder)
{
    char* real = ::realpath (folder.c_str(), nullptr);
    std::string path = real != nullptr ? real : folder;
    std::free (real);
    return path;
}
} // namespace

WrittenModes::WrittenModes (const std::string& folder) : prefix (realPathOf (folder) + "/")
{
    watching = this;
}

WrittenModes::~WrittenModes()
{
    watching = nullptr;
}

void WrittenModes::note (int fd)
{
    char path[4096];
    const auto link = "/proc/self/fd/" + std::to_string (fd);
    const auto length = ::readlink (link.c_str(), path, sizeof path);
    struct stat status {};
    if (length > 0 && std::string_view (path, (size_t) length).starts_with (prefix) && ::fstat (fd, &status) == 0)
        seen.push_back (status.st_mode & 07777);
}

extern "C" ssize_t write (int fd, const void* bytes, size_t count)
{
    using Write = ssize_t (*) (int, const void*, size_t);
    static const auto next = reinterpret_cast<Write> (::dlsym (RTLD_NEXT, "write"));
    // Unwatched while it notes: nothing it calls writes, but a watcher must
    // never see its own work.
    if (auto* w = watching)
    {
        watching = nullptr;
        w->note (fd);
        watching = w;
    }
    return next (fd, bytes, count);
}
