// The process-wide table through which the instances of the plug-in in one
// host process know each other: numbers, unique names, colours, engine
// handles for other instances' editors, and each instance's processed audio
// for others to use as their reference.
#pragma once

#include "lib.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class InstanceRegistry
{
public:
    static constexpr int maxSlots = 24;
    static constexpr int64_t ringLength = 65536;
    static constexpr int64_t maxReadFrames = 32768;
    /// The oldest frame of a read lies at most this far before the newest
    /// published one, so the owner can publish 16384 more frames during a read.
    static constexpr int64_t maxReadSpan = 49152;

    /// Proof that the caller holds the registry's mutex. Functions that take
    /// one never lock themselves; engine handles they return stay valid while
    /// the Lock lives, because instances leave the registry under the mutex
    /// before their engine is freed. Never call a function that locks by
    /// itself (registerInstance, rename, release, nameOf) while holding one.
    class Lock
    {
    public:
        explicit Lock (InstanceRegistry& r) : guard (r.mutex) {}
    private:
        std::lock_guard<std::mutex> guard;
    };

    struct PeerInfo
    {
        int slot = -1;
        int number = 0;
        std::string name;
        uint32_t colour = 0; // ARGB
        Engine* engine = nullptr;
    };

    static InstanceRegistry& instance();

    /// Message thread. Returns the slot index, or -1 when all slots are taken.
    int registerInstance (Engine* engine, const std::string& preferredName);

    /// Message thread. Blank names and the current name change nothing; a name
    /// another instance holds gets " 2", " 3" ... appended.
    void rename (int slot, const std::string& newName);

    /// Message thread, before the owner frees its engine.
    void release (int slot);

    /// "" for a slot outside 0..23 or an inactive slot.
    std::string nameOf (int slot);

    /// Every active slot but ownSlot, ascending by number.
    std::vector<PeerInfo> listPeers (const Lock&, int ownSlot) const;

    /// The lowest active slot whose name equals `name` exactly, or -1.
    int slotNamed (const Lock&, const std::string& name) const;

    /// The instance number registered in `slot` (0 when none has been).
    int numberOf (const Lock&, int slot) const;

    /// Advances on every registration, effective rename and release.
    int generation() const noexcept { return generationCount.load (std::memory_order_acquire); }

    /// Audio thread of the slot's owner; lock-free and allocation-free.
    void publish (int slot, const float* left, const float* right, int64_t n, int64_t blockStamp) noexcept;

    /// Audio thread of a reading instance; lock-free and allocation-free.
    /// Copies n frames of the peer registered as `number` in `slot`, aligned to
    /// the caller's block stamp. Returns false, leaving the outputs as they
    /// were or partly written, when the slot cannot serve the read or changed
    /// owner during it.
    bool readPeer (int slot, int number, float* leftOut, float* rightOut, int64_t n, int64_t blockStamp) const noexcept;

    static uint32_t paletteColour (int number) noexcept;

    InstanceRegistry (const InstanceRegistry&) = delete;
    InstanceRegistry& operator= (const InstanceRegistry&) = delete;

private:
    InstanceRegistry() = default;

    struct Slot
    {
        std::atomic<bool> active { false };
        std::atomic<int> number { 0 };
        std::atomic<int64_t> samplesWritten { 0 };
        // Where the block being published ends; stored before its samples, so a
        // reader can tell that the owner overwrote part of its window (blocks
        // longer than the window's margin) while it copied.
        std::atomic<int64_t> writeLimit { 0 };
        std::atomic<int64_t> lastStamp { -1 };
        // Allocated once, before the slot first turns active; never freed while
        // the process lives, so a read racing a release reads stale samples only.
        std::unique_ptr<std::atomic<float>[]> ringL, ringR;
        Engine* engine = nullptr;
        std::string name;
        uint32_t colour = 0;
    };

    std::string uniqueName (const std::string& base, int slotBeingNamed) const;

    mutable std::mutex mutex;
    std::array<Slot, maxSlots> slots;
    std::atomic<int> generationCount { 0 };
    int nextNumber = 1;
};
