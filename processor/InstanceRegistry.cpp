#include "InstanceRegistry.h"

#include <algorithm>
#include <string_view>

// ThreadSanitizer does not model stand-alone fences, and GCC says so at every
// one. The fences below only order atomics, so TSan misses nothing by it.
#if defined(__SANITIZE_THREAD__) && !defined(__clang__) && __GNUC__ >= 11
#pragma GCC diagnostic ignored "-Wtsan"
#endif

namespace
{
constexpr int64_t ringMask = InstanceRegistry::ringLength - 1;
static_assert ((InstanceRegistry::ringLength & ringMask) == 0, "the ring is indexed with a mask");

/// A peer further ahead on the timeline than this is read at its newest frames.
constexpr int64_t maxAlignedAhead = 32768;

constexpr uint32_t peerPalette[12] = {
    0xFFFF9A3C, 0xFF4FD1C5, 0xFFD247BF, 0xFF7C9BFF, 0xFF5AD36B, 0xFFF2D24F,
    0xFFFF5C5C, 0xFFC9A54A, 0xFF9BE7FF, 0xFFB98CFF, 0xFF8CE99A, 0xFFFFB3C1,
};

// Whitespace trimmed from names, UTF-8 encoded. In valid UTF-8 none of these can
// match the tail bytes of another character, so plain prefix and suffix tests
// are enough.
constexpr std::string_view nameSpaces[] = {
    "\t", "\n", "\v", "\f", "\r", " ",
    "\xC2\x85",     // next line
    "\xC2\xA0",     // no-break space
    "\xE1\x9A\x80", // ogham space mark
    "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82", "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85",
    "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A", // en quad .. hair space
    "\xE2\x80\xA8", "\xE2\x80\xA9", // line and paragraph separators
    "\xE2\x80\xAF", // narrow no-break space
    "\xE2\x81\x9F", // medium mathematical space
    "\xE3\x80\x80", // ideographic space
};

std::string trimmed (std::string_view text)
{
    for (bool cut = true; cut && ! text.empty();)
    {
        cut = false;
        for (auto space : nameSpaces)
        {
            if (text.starts_with (space))
            {
                text.remove_prefix (space.size());
                cut = true;
            }
            if (text.ends_with (space))
            {
                text.remove_suffix (space.size());
                cut = true;
            }
        }
    }
    return std::string (text);
}
} // namespace

InstanceRegistry& InstanceRegistry::instance()
{
    static InstanceRegistry registry;
    return registry;
}

uint32_t InstanceRegistry::paletteColour (int number) noexcept
{
    const int index = ((number - 1) % 12 + 12) % 12;
    return peerPalette[index];
}

// Caller holds the mutex.
std::string InstanceRegistry::uniqueName (const std::string& base, int slotBeingNamed) const
{
    const auto taken = [&] (const std::string& candidate) {
        for (int i = 0; i < maxSlots; ++i)
            if (i != slotBeingNamed && slots[i].active.load (std::memory_order_relaxed) && slots[i].name == candidate)
                return true;
        return false;
    };

    std::string candidate = base;
    for (int suffix = 2; taken (candidate); ++suffix)
        candidate = base + " " + std::to_string (suffix);
    return candidate;
}

int InstanceRegistry::registerInstance (Engine* engine, const std::string& preferredName)
{
    std::lock_guard<std::mutex> guard (mutex);

    const auto free = std::find_if (slots.begin(), slots.end(),
                                    [] (const Slot& s) { return ! s.active.load (std::memory_order_relaxed); });
    if (free == slots.end())
        return -1;

    const int index = static_cast<int> (free - slots.begin());
    Slot& slot = *free;

    if (slot.ringL == nullptr)
    {
        slot.ringL = std::make_unique<std::atomic<float>[]> (ringLength);
        slot.ringR = std::make_unique<std::atomic<float>[]> (ringLength);
    }

    const int number = nextNumber++;
    // The number goes first: a reader that sees the reset counters (release)
    // or any sample of the new owner (fenced in publish) then sees the new
    // number and drops a read it began for the previous owner.
    slot.number.store (number, std::memory_order_relaxed);
    slot.writeLimit.store (0, std::memory_order_relaxed);
    slot.samplesWritten.store (0, std::memory_order_release);
    slot.lastStamp.store (-1, std::memory_order_release);
    slot.engine = engine;
    slot.colour = paletteColour (number);

    std::string base = trimmed (preferredName);
    if (base.empty())
        base = "Velorin " + std::to_string (number);
    slot.name = uniqueName (base, index);

    // Rings and counters are in place before an audio thread may see the slot active.
    slot.active.store (true, std::memory_order_release);
    generationCount.fetch_add (1, std::memory_order_acq_rel);
    return index;
}

void InstanceRegistry::rename (int slot, const std::string& newName)
{
    if (slot < 0 || slot >= maxSlots)
        return;

    std::lock_guard<std::mutex> guard (mutex);
    Slot& s = slots[slot];
    if (! s.active.load (std::memory_order_relaxed))
        return;

    const std::string t = trimmed (newName);
    if (t.empty() || t == s.name)
        return;

    s.name = uniqueName (t, slot);
    generationCount.fetch_add (1, std::memory_order_acq_rel);
}

void InstanceRegistry::release (int slot)
{
    if (slot < 0 || slot >= maxSlots)
        return;

    std::lock_guard<std::mutex> guard (mutex);
    Slot& s = slots[slot];
    // Number, colour, counters and rings stay: the next owner of the slot reuses the rings.
    s.active.store (false, std::memory_order_release);
    s.engine = nullptr;
    s.name.clear();
    generationCount.fetch_add (1, std::memory_order_acq_rel);
}

std::string InstanceRegistry::nameOf (int slot)
{
    if (slot < 0 || slot >= maxSlots)
        return {};

    std::lock_guard<std::mutex> guard (mutex);
    const Slot& s = slots[slot];
    return s.active.load (std::memory_order_relaxed) ? s.name : std::string();
}

std::vector<InstanceRegistry::PeerInfo> InstanceRegistry::listPeers (const Lock&, int ownSlot) const
{
    std::vector<PeerInfo> peers;
    for (int i = 0; i < maxSlots; ++i)
    {
        const Slot& s = slots[i];
        if (i != ownSlot && s.active.load (std::memory_order_relaxed))
            peers.push_back ({ i, s.number.load (std::memory_order_relaxed), s.name, s.colour, s.engine });
    }
    std::sort (peers.begin(), peers.end(), [] (const PeerInfo& a, const PeerInfo& b) { return a.number < b.number; });
    return peers;
}

int InstanceRegistry::slotNamed (const Lock&, const std::string& name) const
{
    for (int i = 0; i < maxSlots; ++i)
        if (slots[i].active.load (std::memory_order_relaxed) && slots[i].name == name)
            return i;
    return -1;
}

int InstanceRegistry::numberOf (const Lock&, int slot) const
{
    if (slot < 0 || slot >= maxSlots)
        return 0;
    return slots[slot].number.load (std::memory_order_relaxed);
}

void InstanceRegistry::publish (int slot, const float* left, const float* right, int64_t n, int64_t blockStamp) noexcept
{
    if (slot < 0 || slot >= maxSlots || n <= 0 || left == nullptr || right == nullptr)
        return;

    Slot& s = slots[slot];
    if (! s.active.load (std::memory_order_acquire) || s.ringL == nullptr || s.ringR == nullptr)
        return;

    // Only this thread advances the counter once the slot is registered.
    const int64_t start = s.samplesWritten.load (std::memory_order_relaxed);
    // Only the first ring's worth of an over-long block (hosts must not send
    // one), on purpose: the rest would only overwrite this block's own frames,
    // and one write never laps the ring, which readers rely on.
    const int64_t m = std::min (n, ringLength);

    s.writeLimit.store (start + m, std::memory_order_relaxed);
    // Pairs with the fence at the end of readPeer: a reader that copies any
    // sample written below also sees this slot's current number and this
    // block's write limit.
    std::atomic_thread_fence (std::memory_order_release);

    std::atomic<float>* ringL = s.ringL.get();
    std::atomic<float>* ringR = s.ringR.get();
    for (int64_t i = 0; i < m; ++i)
    {
        const int64_t pos = (start + i) & ringMask;
        ringL[pos].store (left[i], std::memory_order_relaxed);
        ringR[pos].store (right[i], std::memory_order_relaxed);
    }

    s.lastStamp.store (blockStamp, std::memory_order_relaxed);
    s.samplesWritten.store (start + m, std::memory_order_release);
}

bool InstanceRegistry::readPeer (int slot, int number, float* leftOut, float* rightOut, int64_t n,
                                 int64_t blockStamp) const noexcept
{
    if (slot < 0 || slot >= maxSlots || n < 1 || n > maxReadFrames || leftOut == nullptr || rightOut == nullptr)
        return false;

    const Slot& s = slots[slot];
    if (! s.active.load (std::memory_order_acquire) || s.number.load (std::memory_order_acquire) != number)
        return false;
    // The rings were allocated before the slot first turned active and are never freed.
    const std::atomic<float>* ringL = s.ringL.get();
    const std::atomic<float>* ringR = s.ringR.get();
    if (ringL == nullptr || ringR == nullptr)
        return false;

    const int64_t written = s.samplesWritten.load (std::memory_order_acquire);
    if (written < n)
        return false;

    // Read back by the distance between the two timelines when the peer is ahead;
    // the stamp may already be the one of the block after `written`.
    int64_t end = written;
    const int64_t peerStamp = s.lastStamp.load (std::memory_order_relaxed);
    if (blockStamp >= 0 && peerStamp >= 0)
    {
        const int64_t ahead = peerStamp - blockStamp;
        if (ahead > 0 && ahead < maxAlignedAhead && ahead + n <= written)
            end = written - ahead;
    }
    // Keep the window clear of what the owner may publish while we copy.
    if ((written - end) + n > maxReadSpan)
        end = written;

    const int64_t first = end - n;
    for (int64_t i = 0; i < n; ++i)
    {
        const int64_t pos = (first + i) & ringMask;
        leftOut[i] = ringL[pos].load (std::memory_order_relaxed);
        rightOut[i] = ringR[pos].load (std::memory_order_relaxed);
    }

    // The peer may have left, and a newcomer taken the slot and published,
    // while we copied; numbers are never reused, so an unchanged number proves
    // every copied sample is the peer's.
    std::atomic_thread_fence (std::memory_order_acquire);
    if (! s.active.load (std::memory_order_relaxed) || s.number.load (std::memory_order_relaxed) != number)
        return false;
    // An owner publishing very long blocks may have lapped the window's oldest
    // frames during the copy.
    return s.writeLimit.load (std::memory_order_relaxed) - first <= ringLength;
}
