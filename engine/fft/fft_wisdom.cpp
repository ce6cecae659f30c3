#include "fft_wisdom.h"

#include <fftw3.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace velorin {

namespace {

// The processor's brand string: wisdom picks among code paths by their
// timing, which belongs to one kind of processor.
std::string processorName()
{
#if defined(__x86_64__) || defined(__i386__)
    unsigned int words[12] = {};
    unsigned int highest = __get_cpuid_max(0x80000000u, nullptr);
    if (highest >= 0x80000004u) {
        for (unsigned int leaf = 0; leaf < 3; ++leaf)
            __get_cpuid(0x80000002u + leaf, &words[4 * leaf], &words[4 * leaf + 1], &words[4 * leaf + 2],
                        &words[4 * leaf + 3]);
        char name[sizeof(words) + 1] = {};
        std::memcpy(name, words, sizeof(words));
        std::string text(name);
        // One line in the header, whatever the brand string holds.
        for (char& c : text)
            if (c == '\n' || c == '\r')
                c = ' ';
        return text;
    }
#endif
    return "unknown";
}

// The lines that must match exactly: format, FFTW build, processor. Never
// destroyed: the planner's thread may still read them while the process exits
// and destroys its statics, and it is joined only by the planner's own static,
// which was made before these lines and so goes after them.
const std::string& identity()
{
    static const std::string& lines = *new std::string(std::string("velorin fft wisdom 1\nfftw: ") + fftwf_version +
                                                       "\ncpu: " + processorName() + "\n");
    return lines;
}

// FNV-1a, 64 bits: enough to tell a damaged file, not meant against forgery
// (FFTW parses the text as strictly as ever).
uint64_t checksum(std::string_view text)
{
    uint64_t hash = 0xcbf29ce484222325u;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 0x100000001b3u;
    }
    return hash;
}

template <typename Number>
bool readNumber(std::string_view& text, std::string_view prefix, int base, Number& value)
{
    if (text.substr(0, prefix.size()) != prefix)
        return false;
    text.remove_prefix(prefix.size());
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (error != std::errc{} || end == text.data())
        return false;
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    return true;
}

} // namespace

std::string wrapWisdom(std::string_view fftwWisdom)
{
    char digest[80];
    const int length = std::snprintf(digest, sizeof(digest), "bytes: %zu fnv1a: %016llx\n", fftwWisdom.size(),
                                     static_cast<unsigned long long>(checksum(fftwWisdom)));
    std::string saved = identity();
    saved.append(digest, static_cast<std::size_t>(length));
    saved.append(fftwWisdom);
    return saved;
}

std::optional<std::string_view> unwrapWisdom(std::string_view saved)
{
    if (saved.size() > kMaxSavedWisdomBytes)
        return std::nullopt;
    const std::string& expected = identity();
    if (saved.substr(0, expected.size()) != expected)
        return std::nullopt;
    std::string_view rest = saved.substr(expected.size());
    std::size_t bytes = 0;
    unsigned long long sum = 0;
    if (!readNumber(rest, "bytes: ", 10, bytes) || !readNumber(rest, " fnv1a: ", 16, sum) ||
        rest.substr(0, 1) != "\n")
        return std::nullopt;
    rest.remove_prefix(1);
    if (rest.size() != bytes || checksum(rest) != sum)
        return std::nullopt;
    return rest;
}

} // namespace velorin
