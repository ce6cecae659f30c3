// Runs a list of stereo sections in series over a stretch of frames, two
// sections to a 4-lane vector.
#pragma once

#include "section_lanes.h"
#include "stereo_section.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace velorin {

inline constexpr int kMaxCascade = 8;

namespace cascade_detail {

// Vector j holds section 2j in lanes 0, 1 (left, right) and section 2j + 1
// in lanes 2, 3, which works one sample behind: each step only needs the
// outputs of the step before, so every vector's feedback runs in parallel and
// no lane idles. The states stay in registers over the stretch.
template <int Vectors> class SkewedCascade {
public:
    SkewedCascade(StereoSection* const* sections, int count) : sections_(sections), count_(count)
    {
        const BiquadCoeffs unused{0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
        for (int j = 0; j < Vectors; ++j) {
            const StereoSection& first = *sections[2 * j];
            const bool pair = 2 * j + 1 < count;
            // An odd count leaves the last vector's lanes 2, 3 without a
            // section: zero coefficients keep their states at zero.
            const StereoSection empty{unused, {}, {}};
            const StereoSection& second = pair ? *sections[2 * j + 1] : empty;
            lanes_[j].setLanes(first.coeffs, second.coeffs);
            lanes_[j].s1 = Lanes{first.left.s1, first.right.s1, second.left.s1, second.right.s1};
            lanes_[j].s2 = Lanes{first.left.s2, first.right.s2, second.left.s2, second.right.s2};
        }
    }

    // Frame t enters section 0 at step t and leaves the last section at step
    // t + count - 1, so the stretch takes frames + count - 1 steps. In the
    // first and last count - 1 of them some sections have no frame yet or no
    // more, and keep their states.
    template <typename Source, typename Sink> void run(std::size_t frames, Source& source, Sink& sink)
    {
        if (count_ % 2 == 0)
            run<true>(frames, source, sink);
        else
            run<false>(frames, source, sink);
    }

    // LastInUpperLanes: an even count, whose last section sits in lanes 2, 3.
    template <bool LastInUpperLanes, typename Source, typename Sink>
    void run(std::size_t frames, Source& source, Sink& sink)
    {
        const std::size_t lag = static_cast<std::size_t>(count_ - 1);
        std::size_t t = 0;
        for (; t < lag; ++t) {
            float left = 0.0f, right = 0.0f;
            if (t < frames)
                source(t, left, right);
            step<true>(t, frames, left, right);
        }
        for (; t < frames; ++t) {
            float left, right;
            source(t, left, right);
            step<false>(t, frames, left, right);
            output<LastInUpperLanes>(t - lag, sink);
        }
        for (; t < frames + lag; ++t) {
            step<true>(t, frames, 0.0f, 0.0f);
            output<LastInUpperLanes>(t - lag, sink);
        }
    }

    void storeStates()
    {
        for (int j = 0; j < Vectors; ++j) {
            StereoSection& first = *sections_[2 * j];
            first.left = {lanes_[j].s1[0], lanes_[j].s2[0]};
            first.right = {lanes_[j].s1[1], lanes_[j].s2[1]};
            if (2 * j + 1 < count_) {
                StereoSection& second = *sections_[2 * j + 1];
                second.left = {lanes_[j].s1[2], lanes_[j].s2[2]};
                second.right = {lanes_[j].s1[3], lanes_[j].s2[3]};
            }
        }
    }

private:
    template <bool Partial> void step(std::size_t t, std::size_t frames, float inLeft, float inRight)
    {
        Lanes x[Vectors];
        // A shuffle, not lane by lane: lanes read one at a time would take
        // the step before's output through memory, into every step's latency.
        const Lanes input = {inLeft, inRight, 0.0f, 0.0f};
        x[0] = __builtin_shufflevector(input, out_[0], 0, 1, 4, 5);
        for (int j = 1; j < Vectors; ++j)
            x[j] = __builtin_shufflevector(out_[j - 1], out_[j], 2, 3, 4, 5);
        for (int j = 0; j < Vectors; ++j) {
            if constexpr (Partial) {
                // A section works on frame t - its index, if there is one:
                // sections first .. last are busy in this step.
                const int32_t first = t >= frames ? static_cast<int32_t>(std::min<std::size_t>(t - frames + 1, 8)) : 0;
                const int32_t last = static_cast<int32_t>(std::min<std::size_t>(t, 8));
                const LaneBits section = LaneBits{0, 0, 1, 1} + 2 * j;
                const LaneBits keep = (section >= first) & (section <= last);
                const Lanes s1 = lanes_[j].s1, s2 = lanes_[j].s2;
                out_[j] = lanes_[j].run(x[j]);
                lanes_[j].s1 = selectLanes(keep, lanes_[j].s1, s1);
                lanes_[j].s2 = selectLanes(keep, lanes_[j].s2, s2);
            } else {
                out_[j] = lanes_[j].run(x[j]);
            }
        }
    }

    template <bool LastInUpperLanes, typename Sink> void output(std::size_t frame, Sink& sink)
    {
        const Lanes& last = out_[Vectors - 1];
        if constexpr (LastInUpperLanes)
            sink(frame, last[2], last[3]);
        else
            sink(frame, last[0], last[1]);
    }

    StereoSection* const* sections_;
    int count_;
    SectionLanes lanes_[Vectors];
    Lanes out_[Vectors] = {};
};

template <int Vectors, typename Source, typename Sink>
void runSkewed(StereoSection* const* sections, int count, std::size_t frames, Source& source, Sink& sink)
{
    SkewedCascade<Vectors> cascade(sections, count);
    cascade.run(frames, source, sink);
    cascade.storeStates();
}

} // namespace cascade_detail

// Audio thread. Runs `count` (at most kMaxCascade) sections in series on
// every frame; each section's arithmetic is runBiquad's on each channel, so
// the result is the same as running them one by one. The frames come from
// source(i, left&, right&) and go to sink(i, left, right), each called once
// per frame in order; frame i reaches the sink a few source calls after it
// left the source, so both may work on one buffer. The list is built once per
// block from the stages that are on. Other work per frame can run inside
// source or sink, where it hides the latency of the sections' feedback.
template <typename Source, typename Sink>
void runCascade(StereoSection* const* sections, int count, std::size_t frames, Source&& source, Sink&& sink)
{
    using namespace cascade_detail;
    if (frames == 0)
        return;
    switch ((std::max(count, 0) + 1) / 2) {
    case 0:
        for (std::size_t i = 0; i < frames; ++i) {
            float left, right;
            source(i, left, right);
            sink(i, left, right);
        }
        break;
    case 1: runSkewed<1>(sections, count, frames, source, sink); break;
    case 2: runSkewed<2>(sections, count, frames, source, sink); break;
    case 3: runSkewed<3>(sections, count, frames, source, sink); break;
    default: runSkewed<4>(sections, count, frames, source, sink); break;
    }
}

// The same in place over two channel buffers (not one buffer for both).
inline void runCascade(StereoSection* const* sections, int count, float* left, float* right, std::size_t frames)
{
    if (count <= 0)
        return;
    runCascade(
        sections, count, frames, [&](std::size_t i, float& l, float& r) { l = left[i], r = right[i]; },
        [&](std::size_t i, float l, float r) { left[i] = l, right[i] = r; });
}

} // namespace velorin
