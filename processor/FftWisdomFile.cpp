#include "FftWisdomFile.h"

#include "AtomicFile.h"
#include "UserFileReader.h"
#include "UserFolders.h"
#include "lib.h"

#include <mutex>

namespace
{
// Saved wisdom is a few kilobytes; the engine refuses anything above 1 MiB.
constexpr size_t maxWisdomBytes = 1 << 20;

void storeInCache (void* context, const char* saved, uint64_t length)
{
    FftWisdomFile::store (*static_cast<const juce::File*> (context), std::string_view (saved, (size_t) length));
}
} // namespace

juce::File FftWisdomFile::location()
{
    return UserFolders::productCache().getChildFile ("fft-wisdom");
}

void FftWisdomFile::useOnce()
{
    static std::once_flag once;
    std::call_once (once, []
    {
        // Never destroyed: the planner's thread may still save through it while
        // the process exits, and the planner (made with the first transform,
        // maybe before this) joins that thread only after later statics went.
        static const juce::File& file = *new juce::File (location());
        const auto contents = UserFileReader::read (file, maxWisdomBytes);
        const std::string bytes = contents.bytes.value_or (std::string());
        dsp_fft_use_wisdom (bytes.data(), bytes.size(), &storeInCache, const_cast<juce::File*> (&file));
    });
}

void FftWisdomFile::store (const juce::File& file, std::string_view saved)
{
    if (UserFolders::createOwnerOnly (file.getParentDirectory()).wasOk())
        AtomicFile::replaceWith (file, saved);
}
