/*
 * Runs up to eight stereo biquad sections in series, two per 4-lane vector, skewed so that section
 * k works on sample t - k at step t and every section's feedback updates in the same step. The
 * constructor loads coefficients and states, run streams the buffers through with a fill and a
 * drain, and storeStates writes the states back. runCascade calls these in that order.
 */
#include "stereo_cascade.h"

#include "section_lanes.h"

#include <algorithm>
#include <cstdint>

namespace velorin {
namespace {

// Vectors of sections, their states kept in registers over the stretch.
template <int Vectors> class SkewedCascade {
public:
    SkewedCascade(StereoSection* const* sections, int count) : sections_(sections), count_(count)
    {
        // With an odd count, the last vector's upper lanes get all-zero coefficients, and their
        // output is never read.
        const BiquadCoeffs unused{0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
        for (int j = 0; j < Vectors; ++j) {
            const StereoSection& first = *sections[2 * j];
            const bool pair = 2 * j + 1 < count;
            lanes_[j].setLanes(first.coeffs, pair ? sections[2 * j + 1]->coeffs : unused);
            lanes_[j].s1 = Lanes{first.left.s1, first.right.s1, 0.0f, 0.0f};
            lanes_[j].s2 = Lanes{first.left.s2, first.right.s2, 0.0f, 0.0f};
            if (pair) {
                const StereoSection& second = *sections[2 * j + 1];
                lanes_[j].s1[2] = second.left.s1;
                lanes_[j].s1[3] = second.right.s1;
                lanes_[j].s2[2] = second.left.s2;
                lanes_[j].s2[3] = second.right.s2;
            }
        }
    }

    // Sample t enters section 0 at step t and leaves the last section at step
    // t + count - 1, so the stretch takes frames + count - 1 steps. In the
    // first and last count - 1 of them some sections have no sample yet or
    // no more, and keep their states.
    void run(float* left, float* right, std::size_t frames)
    {
        // Traced for 3 sections and 2 frames: lag is 2, and steps 0 and 1 only fill the pipeline.
        // The middle loop is then empty, and steps 2 and 3 drain it, writing frames 0 and 1.
        const std::size_t lag = static_cast<std::size_t>(count_ - 1);
        std::size_t t = 0;
        for (; t < lag; ++t) {
            step<true>(t, frames, t < frames ? left[t] : 0.0f, t < frames ? right[t] : 0.0f);
        }
        for (; t < frames; ++t) {
            step<false>(t, frames, left[t], right[t]);
            output(left, right, t - lag);
        }
        for (; t < frames + lag; ++t) {
            step<true>(t, frames, 0.0f, 0.0f);
            output(left, right, t - lag);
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
        // Section 0 takes the new input; section 1, in lanes 2 and 3, takes section 0's output
        // from the step before.
        x[0] = Lanes{inLeft, inRight, out_[0][0], out_[0][1]};
        for (int j = 1; j < Vectors; ++j)
            x[j] = __builtin_shufflevector(out_[j - 1], out_[j], 2, 3, 4, 5);
        for (int j = 0; j < Vectors; ++j) {
            if constexpr (Partial) {
                // A section works on sample t - its index, if there is one:
                // sections first .. last are busy in this step.
                const int32_t first = t >= frames ? static_cast<int32_t>(std::min<std::size_t>(t - frames + 1, 8)) : 0;
                const int32_t last = static_cast<int32_t>(std::min<std::size_t>(t, 8));
                const LaneBits section = LaneBits{0, 0, 1, 1} + 2 * j;
                const LaneBits keep = (section >= first) & (section <= last);
                const Lanes s1 = lanes_[j].s1, s2 = lanes_[j].s2;
                out_[j] = lanes_[j].run(x[j]);
                // Idle sections get their old states back, so the zeros fed while filling and
                // draining leave them unchanged.
                lanes_[j].s1 = selectLanes(keep, lanes_[j].s1, s1);
                lanes_[j].s2 = selectLanes(keep, lanes_[j].s2, s2);
            } else {
                out_[j] = lanes_[j].run(x[j]);
            }
        }
    }

    void output(float* left, float* right, std::size_t frame)
    {
        const Lanes& last = out_[Vectors - 1];
        // An even count ends on the upper pair of the last vector, an odd count on the lower pair.
        const int lane = count_ % 2 == 0 ? 2 : 0;
        left[frame] = last[lane];
        right[frame] = last[lane + 1];
    }

    StereoSection* const* sections_;
    int count_;
    SectionLanes lanes_[Vectors];
    Lanes out_[Vectors] = {};
};

template <int Vectors>
void runSkewed(StereoSection* const* sections, int count, float* left, float* right, std::size_t frames)
{
    SkewedCascade<Vectors> cascade(sections, count);
    cascade.run(left, right, frames);
    cascade.storeStates();
}

} // namespace

void runCascade(StereoSection* const* sections, int count, float* left, float* right, std::size_t frames)
{
    if (count <= 0 || frames == 0)
        return;
    // One vector per two sections, rounded up: 3 sections need 2 vectors, and 8 need 4.
    switch ((count + 1) / 2) {
    case 1: runSkewed<1>(sections, count, left, right, frames); break;
    case 2: runSkewed<2>(sections, count, left, right, frames); break;
    case 3: runSkewed<3>(sections, count, left, right, frames); break;
    default: runSkewed<4>(sections, count, left, right, frames); break;
    }
}

} // namespace velorin
