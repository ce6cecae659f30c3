#include "analyser.h"

#include "sample_rate.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstring>

namespace {

// The tilt's range in dB per octave, and the smoothing's in octaves.
constexpr float kMaxTilt = 12.0f;
constexpr float kMaxSmoothing = 1.0f;

// Walks frames [first, first + n) of the ring as at most two runs of
// consecutive samples, calling visit(samples of the run, offset in the n,
// frames in the run): a reader then needs no mask per frame. The samples are
// atomics, which no compiler vectorises, so the visitors do the least per
// frame and the vectorised loops the rest on plain arrays.
template <typename Visit>
void forEachRun(const velorin::HistoryRing& ring, uint64_t first, std::size_t n, Visit visit)
{
    std::size_t done = 0;
    while (done < n) {
        const uint64_t frame = first + done;
        const auto run = static_cast<std::size_t>(
            std::min<uint64_t>(n - done, velorin::HistoryRing::kFrames - velorin::HistoryRing::wrap(frame)));
        visit(ring.framesFrom(frame), done, run);
        done += run;
    }
}

// One channel's samples of a run.
void copyChannel(const std::atomic<float>* frames, std::size_t channel, float* to, std::size_t run)
{
#pragma GCC unroll 8
    for (std::size_t i = 0; i < run; ++i)
        to[i] = frames[2 * i + channel].load(std::memory_order_relaxed);
}

// Both channels' samples of a run, interleaved. Each pair moves through the
// integer registers as one 64-bit store: the float registers would take two
// transfers per frame, on the one port that does them.
void copyPairs(const std::atomic<float>* frames, float* to, std::size_t run)
{
    constexpr bool little = std::endian::native == std::endian::little;
#pragma GCC unroll 8
    for (std::size_t i = 0; i < run; ++i) {
        const uint64_t l = std::bit_cast<uint32_t>(frames[2 * i].load(std::memory_order_relaxed));
        const uint64_t r = std::bit_cast<uint32_t>(frames[2 * i + 1].load(std::memory_order_relaxed));
        const uint64_t pair = little ? l | r << 32 : r | l << 32;
        std::memcpy(to + 2 * i, &pair, sizeof(pair));
    }
}

// The peak line's update while it decays or holds, as its own loop so that each
// vectorises.
template <Analyser::PeakMode mode>
void mergePeaks(const float* spectrum, float* peak, std::size_t bins)
{
    for (std::size_t k = 0; k < bins; ++k) {
        if constexpr (mode == Analyser::kPeakDecay)
            peak[k] = std::max(spectrum[k], std::max(peak[k] - Analyser::kPeakDecayDb, Analyser::kFloorDb));
        else
            peak[k] = std::max(spectrum[k], peak[k]);
    }
}

} // namespace

Analyser::Channel Analyser::channelFor(int32_t channel)
{
    switch (channel) {
    case 0: return Channel::kLeft;
    case 1: return Channel::kRight;
    case 3: return Channel::kSide;
    default: return Channel::kMid;
    }
}

std::size_t Analyser::fftSizeFor(uint64_t requested)
{
    return std::bit_ceil(static_cast<std::size_t>(std::clamp<uint64_t>(requested, kMinSize, kMaxSize)));
}

Analyser::Analyser(uint64_t requestedSize, float requestedSampleRate)
    : sampleRate_(velorin::acceptedSampleRate(requestedSampleRate)),
      loops_(velorin::AnalyserLoops::forThisProcessor()),
      fft_(fftSizeFor(requestedSize)),
      window_(velorin::periodicHann(fft_.size())),
      tiltOctaves_(velorin::tiltOctaves(sampleRate_, fft_.size())),
      chromaBins_(velorin::chromaBins(sampleRate_, fft_.size())),
      smoothingWindows_(fft_.binCount()),
      powerAverage_(fft_.binCount(), 0.0f),
      prefixSums_(fft_.binCount() + 1, 0.0),
      smoothed_(fft_.binCount(), 0.0f),
      spectrumDb_(fft_.binCount(), kFloorDb),
      peakDb_(fft_.binCount(), kFloorDb)
{
    float windowSum = 0.0f;
    for (float w : window_)
        windowSum += w;
    gain_ = 2.0f / std::max(windowSum, 1e-9f);
}

void Analyser::configure(float tilt, float smoothing, int32_t peakMode)
{
    const PeakMode mode = peakMode == kPeakDecay ? kPeakDecay : peakMode == kPeakHold ? kPeakHold : kPeakOff;
    if (mode != peakMode_) {
        // Each mode's line means something else: none carries over.
        resetPeaks();
        peakMode_ = mode;
    }
    if (std::isfinite(tilt))
        tilt_ = std::clamp(tilt, -kMaxTilt, kMaxTilt);
    if (std::isfinite(smoothing)) {
        const float width = std::clamp(smoothing, 0.0f, kMaxSmoothing);
        // The editor configures before every frame; the windows are rebuilt
        // only when the width really changes.
        if (width != smoothing_ && width > 0.0f)
            smoothingWindows_.build(width);
        smoothing_ = width;
    }
}

void Analyser::reset()
{
    std::fill(powerAverage_.begin(), powerAverage_.end(), 0.0f);
    std::fill(spectrumDb_.begin(), spectrumDb_.end(), kFloorDb);
    resetPeaks();
    averaged_ = false;
}

void Analyser::resetPeaks()
{
    std::fill(peakDb_.begin(), peakDb_.end(), kFloorDb);
    peakIsSpectrum_ = false;
}

void Analyser::process(const velorin::HistoryRing& ring, Channel channel, uint32_t averaging)
{
    windowFrame(ring, channel);
    fft_.forward();
    averagePower(averaging);
    if (smoothing_ > 0.0f)
        smoothPower();
    publish();
}

void Analyser::windowFrame(const velorin::HistoryRing& ring, Channel channel)
{
    const std::size_t n = fft_.size();
    float* x = fft_.input();
    const float* window = window_.data();
    // The position is read once: the frames before it are complete, and the
    // writer reaches them again only a whole ring later.
    const uint64_t first = ring.position() - n;
    if (channel == Channel::kLeft || channel == Channel::kRight) {
        const std::size_t side = channel == Channel::kRight ? 1 : 0;
        forEachRun(ring, first, n, [&](const std::atomic<float>* frames, std::size_t at, std::size_t run) {
            copyChannel(frames, side, x + at, run);
        });
        loops_.windowSamples(x, window, 1.0f, n);
        return;
    }
    // Mid and side: a block of pairs at a time, small enough to stay in the
    // nearest cache until it is mixed.
    const float sign = channel == Channel::kSide ? -1.0f : 1.0f;
    for (std::size_t block = 0; block < n; block += kPairBlock) {
        const std::size_t count = std::min(kPairBlock, n - block);
        forEachRun(ring, first + block, count, [&](const std::atomic<float>* frames, std::size_t at, std::size_t run) {
            copyPairs(frames, pairs_ + 2 * at, run);
        });
        loops_.windowPairs(x + block, pairs_, window + block, sign, count);
    }
}

void Analyser::averagePower(uint32_t averaging)
{
    const auto* bins = reinterpret_cast<const float*>(fft_.output());
    // The first frame after creation or reset has nothing to average with;
    // averaging over one frame is a plain copy (and stays exact beside a
    // saturated average, which a subtraction would not).
    if (!averaged_ || averaging <= 1)
        loops_.replacePower(powerAverage_.data(), bins, gain_, binCount());
    else
        loops_.averagePower(powerAverage_.data(), bins, gain_, static_cast<float>(averaging), binCount());
    averaged_ = true;
}

void Analyser::smoothPower()
{
    const std::size_t bins = binCount();
    const float* power = powerAverage_.data();
    double* sums = prefixSums_.data();
    // 64-bit sums: a window's mean is the difference of two of them, which in
    // 32 bits would lose quiet bins next to loud ones. Four bins per step
    // keep the chain of dependent additions a quarter as long.
    sums[0] = 0.0;
    double running = 0.0;
    std::size_t k = 0;
    for (; k + 4 <= bins; k += 4) {
        const double s0 = power[k];
        const double s1 = s0 + power[k + 1];
        const double s2 = s1 + power[k + 2];
        const double s3 = s2 + power[k + 3];
        sums[k + 1] = running + s0;
        sums[k + 2] = running + s1;
        sums[k + 3] = running + s2;
        running += s3;
        sums[k + 4] = running;
    }
    for (; k < bins; ++k) {
        running += power[k];
        sums[k + 1] = running;
    }
    float* smoothed = smoothed_.data();
    for (k = 0; k < bins; ++k) {
        const uint32_t low = smoothingWindows_.low(k);
        const uint32_t high = smoothingWindows_.high(k);
        smoothed[k] = static_cast<float>((sums[high] - sums[low]) * smoothingWindows_.inverseCount(k));
    }
}

void Analyser::publish()
{
    const std::size_t bins = binCount();
    const float* power = smoothing_ > 0.0f ? smoothed_.data() : powerAverage_.data();
    float* spectrum = spectrumDb_.data();
    loops_.tiltedDb(spectrum, power, tiltOctaves_.data(), tilt_, bins);
    // With the line off it is the spectrum itself: read from there rather
    // than copied every frame.
    peakIsSpectrum_ = peakMode_ == kPeakOff;
    switch (peakMode_) {
    case kPeakOff: break;
    case kPeakDecay: mergePeaks<kPeakDecay>(spectrum, peakDb_.data(), bins); break;
    case kPeakHold: mergePeaks<kPeakHold>(spectrum, peakDb_.data(), bins); break;
    }
}

uint64_t Analyser::copySpectrum(float* spectrumDb, float* peakDb, uint64_t max) const
{
    const auto n = static_cast<std::size_t>(std::min<uint64_t>(max, binCount()));
    if (spectrumDb)
        std::copy_n(spectrumDb_.begin(), n, spectrumDb);
    if (peakDb)
        std::copy_n(peakIsSpectrum_ ? spectrumDb_.begin() : peakDb_.begin(), n, peakDb);
    return n;
}

void Analyser::chroma(float* destination) const
{
    double sums[12] = {};
    for (std::size_t k = chromaBins_.first; k < chromaBins_.end; ++k)
        sums[chromaBins_.pitchClass[k - chromaBins_.first]] += std::sqrt(static_cast<double>(powerAverage_[k]));
    double total = 0.0;
    for (double s : sums)
        total += s;
    // Nothing heard in the range: the (tiny) raw sums, not a profile of noise.
    const double scale = total > 1e-9 ? 1.0 / total : 1.0;
    for (int p = 0; p < 12; ++p)
        destination[p] = static_cast<float>(sums[p] * scale);
}
