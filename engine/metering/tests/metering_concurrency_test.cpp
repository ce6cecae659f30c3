// Readers on another thread while the audio thread processes: they never
// block it and never see a torn value. Run under ThreadSanitizer too.
#include "meter_test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace {

using namespace meter_test;

// Processes 1000 blocks while a second thread repeatedly reads every meter, the history and the
// scope, and requests loudness resets. Any non-finite or out-of-range value read is counted as
// bad.
TEST(MeteringConcurrency, ReadersRunWhileTheAudioThreadWrites)
{
    EnginePtr engine = makeEngine();
    constexpr std::size_t kBlock = 512;
    constexpr int kBlocks = 1000; // about 11 s of audio at 48 kHz
    constexpr float kAmplitude = 0.5f;
    // The reader's range checks assume no processed sample exceeds kAmplitude, the tone's peak.
    const Stereo source = tone(441.0, {{kBlock * kBlocks / 48000.0, toDb(kAmplitude)}}, 48000.0);
    const Stereo reference{whiteNoise(source.frames(), 1, 0.1), whiteNoise(source.frames(), 2, 0.1)};

    std::atomic<bool> done{false};
    std::atomic<int> reads{0};
    std::atomic<int> badValues{0};
    std::thread reader([&] {
        // Each buffer holds two values per requested frame, matching the 2 * pairs values checked
        // below.
        std::vector<float> history(2 * 512), main(2 * 1200), ref(2 * 1200);
        int round = 0;
        while (!done.load(std::memory_order_acquire)) {
            const TarnMeters m = metersOf(engine.get());
            for (float v : {m.rmsL, m.peakL, m.corr, m.truePeakL, m.lufsM, m.lufsS, m.lufsI, m.lra, m.refRms})
                badValues += !std::isfinite(v);
            // A history position at or above 524288 counts as bad.
            badValues += dsp_engine_history_position(engine.get()) >= 524288;
            dsp_engine_copy_history(engine.get(), history.data(), 512);
            const uint64_t pairs = dsp_engine_scope(engine.get(), main.data(), ref.data(), 1200, 2400, 1);
            dsp_engine_scope_at(engine.get(), main.data(), nullptr, 1200, 1000, 12345);
            // Only the 2 * pairs values the scope reported are checked; the rest of the buffer may
            // hold earlier values.
            for (std::size_t i = 0; i < 2 * pairs; ++i)
                badValues += !(std::fabs(main[i]) <= kAmplitude);
            for (float x : history)
                badValues += !(std::fabs(x) <= kAmplitude);
            // Every 50th round requests a loudness reset, so resets land while blocks are being
            // processed.
            if (++round % 50 == 0)
                dsp_engine_request_loudness_reset(engine.get());
            ++reads;
        }
    });

    while (reads.load() == 0) // the reads must overlap the blocks
        std::this_thread::yield();
    std::vector<float> left(kBlock), right(kBlock);
    for (int b = 0; b < kBlocks; ++b) {
        std::copy_n(source.left.begin() + b * kBlock, kBlock, left.begin());
        std::copy_n(source.right.begin() + b * kBlock, kBlock, right.begin());
        dsp_engine_process(engine.get(), left.data(), right.data(), reference.left.data() + b * kBlock,
                           reference.right.data() + b * kBlock, kBlock);
        // Let the reader in between blocks, as a host's callback period would.
        if (b % 20 == 0)
            std::this_thread::yield();
    }
    // The release store pairs with the reader's acquire load, so the reader sees everything
    // written before it stops.
    done.store(true, std::memory_order_release);
    reader.join();

    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(badValues.load(), 0);
}

} // namespace
