// The spectrum analyser behind the opaque handle of lib.h: the newest frames
// of a history ring turned into a spectrum in dB, a peak line and a chroma.
// Internal: callers use lib.h.
//
// Creation does the expensive work (planning the transform, every array);
// process() only computes and allocates nothing. An analyser has no thread and
// no lock: it runs on its caller's thread, the editor's message thread, and
// reads the ring while the audio thread may be writing to it.
#pragma once

#include "analyser_bins.h"
#include "analyser_loops.h"
#include "history_ring.h"
#include "real_fft.h"

#include <cstddef>
#include <cstdint>
#include <vector>

struct Analyser {
    static constexpr std::size_t kMinSize = velorin::RealFft::kMinSize;
    static constexpr std::size_t kMaxSize = velorin::RealFft::kMaxSize;
    // Every dB value the analyser publishes is at least this.
    static constexpr float kFloorDb = -140.0f;

    enum PeakMode : uint8_t { kPeakOff = 0, kPeakDecay = 1, kPeakHold = 2 };
    // dB per process call while the decaying peak line falls.
    static constexpr float kPeakDecayDb = 0.25f;

    // Which signal of a stereo frame is analysed.
    enum class Channel { kLeft, kRight, kMid, kSide };
    // 0 left, 1 right, 3 side, any other value mid.
    static Channel channelFor(int32_t channel);

    // The transform size for a requested one: the smallest power of two at or
    // above it, within kMinSize .. kMaxSize.
    static std::size_t fftSizeFor(uint64_t requested);

    // Plans the transform and allocates everything; a rate that is not finite
    // or not above 1000 Hz becomes 48000. May throw std::bad_alloc.
    Analyser(uint64_t requestedSize, float requestedSampleRate);

    Analyser(const Analyser&) = delete;
    Analyser& operator=(const Analyser&) = delete;

    std::size_t fftSize() const { return fft_.size(); }
    std::size_t binCount() const { return fft_.binCount(); }

    // Keeps each non-finite value's current setting. Tilt is clamped to
    // -12..12 dB per octave, smoothing to 0..1 octave; a peak mode other than
    // 1 or 2 is off. Changing the peak mode clears the peak line.
    void configure(float tilt, float smoothing, int32_t peakMode);

    // Back to the state of creation, except the configuration.
    void reset();
    void resetPeaks();

    // One new frame from the newest fftSize() frames of `ring`, averaged over
    // `averaging` frames (0 counts as 1). Allocates nothing.
    void process(const velorin::HistoryRing& ring, Channel channel, uint32_t averaging);

    // Copies min(max, binCount()) values of the spectrum and of the peak line
    // into the destinations that are not null; returns that count.
    uint64_t copySpectrum(float* spectrumDb, float* peakDb, uint64_t max) const;

    // The 12-value pitch-class profile of the averaged power, index 0 = C:
    // magnitudes summed per pitch class over 55 Hz .. 5 kHz, normalised to
    // sum 1 when anything was heard there.
    void chroma(float* destination) const;

private:
    void windowFrame(const velorin::HistoryRing& ring, Channel channel);
    void averagePower(uint32_t averaging);
    void smoothPower();
    void publish();

    float sampleRate_;
    const velorin::AnalyserLoops& loops_; // the widest vectors this processor runs
    velorin::RealFft fft_; // its input is the windowed frame, its output the bins

    // Per-sample and per-bin tables, fixed at creation.
    std::vector<float> window_;
    float gain_; // 2 / window sum: a sine of amplitude A centred on a bin reads A there
    std::vector<float> tiltOctaves_;
    velorin::ChromaBins chromaBins_;
    velorin::SmoothingWindows smoothingWindows_; // rebuilt when the smoothing changes

    // State, all of it bins long.
    std::vector<float> powerAverage_; // linear, amplitude^2
    std::vector<double> prefixSums_;  // bins + 1 running sums of powerAverage_, for the smoothing
    std::vector<float> smoothed_;     // the smoothed power, when smoothing is on
    std::vector<float> spectrumDb_;
    std::vector<float> peakDb_;
    // Frames read from the ring as interleaved pairs before mid or side mixes them.
    static constexpr std::size_t kPairBlock = 1024;
    alignas(64) float pairs_[2 * kPairBlock];
    bool peakIsSpectrum_ = false; // the line is off and a frame has been published: peakDb_ is unused
    bool averaged_ = false; // false until the first frame after creation or reset

    float tilt_ = 0.0f;      // dB per octave around 1 kHz
    float smoothing_ = 0.0f; // octaves
    PeakMode peakMode_ = kPeakOff;
};
