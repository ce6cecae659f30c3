// Cost of carrying one instance's processed block to another through the
// instance registry: the owner's publish and a reader's aligned read, per
// 512-frame block.
#include "InstanceRegistry.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace
{
InstanceRegistry& registry()
{
    return InstanceRegistry::instance();
}

// Holds the registry's Lock only for the lookup. readPeer needs this number as well as the slot.
int numberIn (int slot)
{
    InstanceRegistry::Lock lock (registry());
    return registry().numberOf (lock, slot);
}

// Each frame steps 1e-4 from `start`, so ramp (512, 0.5f) runs 0.5, 0.5001, … 0.5511.
std::vector<float> ramp (int64_t frames, float start)
{
    std::vector<float> v ((size_t) frames);
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = start + 1.0e-4f * (float) i;
    return v;
}

void publish (benchmark::State& state)
{
    const int64_t frames = state.range (0);
    const int slot = registry().registerInstance (nullptr, "publisher");
    const auto left = ramp (frames, 0.0f), right = ramp (frames, 0.5f);
    int64_t stamp = 0;

    for (auto _ : state)
    {
        // Each publish carries the next timeline position: 512, 1024, 1536, … for 512-frame
        // blocks.
        stamp += frames;
        registry().publish (slot, left.data(), right.data(), frames, stamp);
        // Marks memory as observed, so the compiler keeps the publish's writes.
        benchmark::ClobberMemory();
    }
    // Items are frames, so the reported rate is frames per second.
    state.SetItemsProcessed (state.iterations() * frames);
    registry().release (slot);
}

// The reader's timeline is one block behind the peer's, so every read is aligned.
void readPeer (benchmark::State& state)
{
    const int64_t frames = state.range (0);
    const int slot = registry().registerInstance (nullptr, "peer");
    const int number = numberIn (slot);
    const auto left = ramp (frames, 0.0f), right = ramp (frames, 0.5f);
    // Four blocks, stamped 512, 1024, 1536 and 2048, are published once before timing. The loop
    // then times reads alone.
    for (int64_t b = 1; b <= 4; ++b)
        registry().publish (slot, left.data(), right.data(), frames, b * frames);

    std::vector<float> outL ((size_t) frames), outR ((size_t) frames);
    for (auto _ : state)
    {
        // Every pass asks for the same position, 3 × 512 = 1536, among the published blocks.
        const bool ok = registry().readPeer (slot, number, outL.data(), outR.data(), frames, 3 * frames);
        benchmark::DoNotOptimize (ok);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed (state.iterations() * frames);
    registry().release (slot);
}

// One block of two instances: the peer publishes, the reader reads it back aligned.
void publishAndRead (benchmark::State& state)
{
    const int64_t frames = state.range (0);
    const int slot = registry().registerInstance (nullptr, "peer");
    const int number = numberIn (slot);
    const auto left = ramp (frames, 0.0f), right = ramp (frames, 0.5f);
    // With one block published first, the first pass publishes at 1024 and reads at 512, the block
    // from before the loop.
    registry().publish (slot, left.data(), right.data(), frames, frames);

    std::vector<float> outL ((size_t) frames), outR ((size_t) frames);
    int64_t stamp = frames;
    for (auto _ : state)
    {
        stamp += frames;
        registry().publish (slot, left.data(), right.data(), frames, stamp);
        // Reads one block behind the newest publish, the lag described above.
        const bool ok = registry().readPeer (slot, number, outL.data(), outR.data(), frames, stamp - frames);
        benchmark::DoNotOptimize (ok);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed (state.iterations() * frames);
    registry().release (slot);
}
} // namespace

// The argument is the frames per block.
BENCHMARK (publish)->Arg (512);
BENCHMARK (readPeer)->Arg (512);
BENCHMARK (publishAndRead)->Arg (512);
