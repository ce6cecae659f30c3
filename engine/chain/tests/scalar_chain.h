// The processing chain written the plain way: one section and one channel at
// a time, sample by sample, with the engine's own designs, trainer level and
// level match. Every sum and product is taken in the order the engine takes
// it, so the engine's output must equal this one bit for bit; only the
// arrangement (vectors, chunks, skipped designs) is the engine's own.
#pragma once

#include "band_filter.h"
#include "biquad.h"
#include "biquad_design.h"
#include "crossover.h"
#include "engine_params.h"
#include "finite_figures.h"
#include "level_match.h"
#include "lib.h"
#include "listen_bands.h"
#include "pink_noise.h"
#include "trainer.h"
#include "trouble_eq.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace chain_test {

using velorin::BiquadCoeffs;
using velorin::BiquadState;

// One section with a state pair per channel (0 left, 1 right).
struct ScalarSection {
    // The coefficients are shared by both channels; each channel keeps its own state, so left and
    // right never mix inside a section.
    BiquadCoeffs c;
    BiquadState s[2];

    float run(int ch, float x) { return velorin::runBiquad(c, s[ch], x); }
    void clear() { s[0].clear(), s[1].clear(); }
    // Each channel's state repairs itself; process calls this on every section after each block.
    void repair() { s[0].repair(), s[1].repair(); }
};

class ScalarChain {
public:
    // The chain keeps a reference to params and changes it, since update steps its smoothed values
    // each block, so params must outlive the chain.
    ScalarChain(float rate, velorin::EngineParams& params) : rate_(rate), params_(params)
    {
        trainer_.reset(params.trainerOn);
        // The six split points depend only on the rate, so their designs are made once here: each
        // split runs two identical sections for its low side and two for its high side, plus one
        // all-pass at the same frequency.
        for (int k = 0; k < 6; ++k) {
            const float f = velorin::ListenBands::kSplitHz[k];
            for (ScalarSection& s : splitLow_[k])
                s.c = velorin::designLowPass(f, velorin::kButterworthQ, rate);
            for (ScalarSection& s : splitHigh_[k])
                s.c = velorin::designHighPass(f, velorin::kButterworthQ, rate);
            allPass_[k] = velorin::designAllPass(f, velorin::kButterworthQ, rate);
        }
        // Band k of the listen bands is delayed through the all-pass of every
        // split above its own; band 1 ends with an identity section.
        for (int band = 0; band < 5; ++band) {
            // Band b takes the all-pass of every split above it: band 0 gets five (splits 1 to 5),
            // band 4 one. Bands 5 and 6 have passed every split and need none.
            alignCount_[band] = 0;
            for (int k = band + 1; k < 6; ++k)
                align_[band][alignCount_[band]++].c = allPass_[k];
        }
        // The fifth section of band 1 keeps its default coefficients, so band 1 runs five sections
        // like band 0.
        alignCount_[1]++; // the identity
        // Forced, so every smoothed value is settled and every design made before the first block.
        update(true);
    }

    void process(float* left, float* right, const float* refLeft, const float* refRight, std::size_t frames)
    {
        using velorin::finiteOrZero;
        velorin::EngineParams& p = params_;
        // One glide step per block, before anything reads a current value, so gains and designs
        // stay constant within the block.
        update(false);
        p.outputGain.step();

        // Built from the already-stepped crossover gains; when these are neutral the whole
        // crossover is skipped for the block.
        const velorin::CrossoverBands bands{p.xoverGainLow.current, p.xoverGainMid.current, p.xoverGainHigh.current,
                                            p.xoverSoloLow, p.xoverSoloMid, p.xoverSoloHigh};
        const bool crossoverOn = !velorin::Crossover::neutral(bands);
        // A reference counts only when both channels are given.
        const bool hasReference = refLeft != nullptr && refRight != nullptr;
        levelMatch_.beginBlock(hasReference, p.levelMatch);
        // Whether the trainer runs comes from the trainer itself, not from trainerOn alone;
        // running with trainerOn off, fadeStep is negative and the crossfade moves back toward 0.
        const bool trainerRuns = trainer_.beginBlock(p.trainerOn, rate_);
        // Crossfade step for a 10 ms fade: at 48 kHz, 1 / 480 per frame.
        const float step = 1.0f / (0.01f * rate_);
        const float fadeStep = p.trainerOn ? step : -step;
        // Output gain times level-match gain, both fixed for the block.
        const float gain = p.outputGain.current * levelMatch_.gain;

        // Up to eight sections: high-pass, low-pass, band filter and five trouble bands. The first
        // before entries run ahead of the listen bands, the rest after them.
        ScalarSection* cascade[8];
        int before = 0;
        // High- and low-pass each join only while the current frequency is past its off threshold,
        // which is what lets the defaults pass bit for bit.
        if (p.hpFreq.current > ENGINE_HP_OFF_UP_TO_HZ)
            cascade[before++] = &highPass_;
        if (p.lpFreq.current < ENGINE_LP_OFF_FROM_HZ)
            cascade[before++] = &lowPass_;
        int count = before;
        if (p.bandMode != velorin::kBandOff)
            cascade[count++] = &bandFilter_;
        // Trouble bands join only if one of the five mask bits is set and the gain of their last
        // design is at least 0.001 dB; the stored design gain decides, not the current glide
        // value.
        if ((p.troubleMask & 0x1Fu) != 0 && troubleGainDb_ >= 0.001f)
            for (int k = 0; k < 5; ++k)
                if ((p.troubleMask >> k) & 1u)
                    cascade[count++] = &trouble_[k];

        // Float sums in frame order: input power before the trainer mix, noise power, and output
        // power after polarity but before any gain.
        float inputSum = 0.0f, noiseSum = 0.0f, mainSum = 0.0f;
        for (std::size_t i = 0; i < frames; ++i) {
            // A non-finite sample becomes 0 for this frame only.
            float x[2] = {finiteOrZero(left[i]), finiteOrZero(right[i])};
            const float inMono = (x[0] + x[1]) / 2.0f;
            inputSum += inMono * inMono;

            if (trainerRuns) {
                const float noise = velorin::nextPinkNoise(trainer_.noiseState, trainer_.pink);
                noiseSum += noise * noise;
                // The crossfade moves one step per frame and is clamped to [0, 1]; both channels
                // get the same wet noise, mixed in as x × (1 - fade) + wet.
                const float fade = std::clamp(trainer_.crossfade + fadeStep, 0.0f, 1.0f);
                trainer_.crossfade = fade;
                const float wet = noise * trainer_.level * fade;
                for (float& v : x)
                    v = v * (1.0f - fade) + wet;
            }
            // Left runs its whole path before right; each section keeps separate state per
            // channel, so only the stage order within a channel matters: high/low-pass, listen
            // bands, band and trouble filters, crossover.
            for (int ch = 0; ch < 2; ++ch) {
                for (int k = 0; k < before; ++k)
                    x[ch] = cascade[k]->run(ch, x[ch]);
                if (p.listenMask != 0)
                    x[ch] = listen(ch, x[ch], p.listenMask);
                for (int k = before; k < count; ++k)
                    x[ch] = cascade[k]->run(ch, x[ch]);
                if (crossoverOn)
                    x[ch] = crossover(ch, x[ch], bands);
            }

            float out[2] = {x[0] * (p.polarityLeft ? -1.0f : 1.0f), x[1] * (p.polarityRight ? -1.0f : 1.0f)};
            // Taken before gain, so mainSum includes neither the output gain nor the level-match
            // gain.
            const float mono = (out[0] + out[1]) / 2.0f;
            mainSum += mono * mono;
            out[0] *= gain;
            out[1] *= gain;
            // Monitor 1 and 2 both give mono; 3 gives half the difference, so a mono input comes
            // out silent.
            if (p.monitorMode == 1 || p.monitorMode == 2)
                out[0] = out[1] = (out[0] + out[1]) / 2.0f;
            else if (p.monitorMode == 3)
                out[0] = out[1] = (out[0] - out[1]) / 2.0f;
            // Checked again on the way out: a product that overflows to infinity leaves as 0.
            left[i] = finiteOrZero(out[0]);
            right[i] = finiteOrZero(out[1]);
        }

        // Every section is repaired, including those not run in this block.
        forEachSection([](ScalarSection& s) { s.repair(); });
        // The level match closes its block on mainSum before it measures the reference, and the
        // trainer closes last with the input and noise sums.
        levelMatch_.endBlock(mainSum, frames, rate_);
        if (hasReference)
            levelMatch_.measureReference(refLeft, refRight, frames, rate_);
        trainer_.endBlock(frames, rate_, inputSum, trainerRuns, noiseSum);
    }

private:
    // Block start: the glide, the single-section designs every block, the
    // crossover and trouble bands only when their values moved.
    void update(bool forced)
    {
        velorin::EngineParams& p = params_;
        // Forced jumps every value to its target; otherwise the filter values take one glide step,
        // while output gain is stepped in process.
        if (forced)
            p.settleAll();
        else
            p.stepFilterValues();
        // The single-section designs are redone every block, whether or not their values moved.
        highPass_.c = velorin::designHighPass(p.hpFreq.current, velorin::kButterworthQ, rate_);
        lowPass_.c = velorin::designLowPass(p.lpFreq.current, velorin::kButterworthQ, rate_);
        bandFilter_.c = velorin::designBandFilter(p.bandMode, p.bandFreq.current, p.bandQ.current,
                                                  p.bandGain.current, rate_);

        const velorin::CrossoverCorners corners = velorin::spacedCorners(p.xoverLow.current, p.xoverHigh.current, rate_);
        // A corner counts as moved when it shifts by more than 0.001 Hz.
        const bool moved = std::fabs(corners.low - corners_.low) > 0.001f || std::fabs(corners.high - corners_.high) > 0.001f;
        // A slope change outside a forced update clears the crossover state before the sections
        // are redesigned for the new count.
        if (!forced && p.xoverSlope48 != slope48_)
            forEachCrossoverSection([](ScalarSection& s) { s.clear(); });
        if (forced || moved || p.xoverSlope48 != slope48_) {
            // Per-section Q: two sections at 0.7071 for the 24 dB slope, four alternating 0.5412
            // and 1.3066 for the 48 dB slope, the Linkwitz-Riley pairs.
            static constexpr float kLr4Q[] = {0.70710677f, 0.70710677f};
            static constexpr float kLr8Q[] = {0.541196f, 1.306563f, 0.541196f, 1.306563f};
            corners_ = corners;
            slope48_ = p.xoverSlope48;
            sections_ = slope48_ ? 4 : 2;
            const float* q = slope48_ ? kLr8Q : kLr4Q;
            for (int k = 0; k < sections_; ++k) {
                xLow_[k].c = velorin::designLowPass(corners.low, q[k], rate_);
                xLowHigh_[k].c = velorin::designHighPass(corners.low, q[k], rate_);
                xHighLow_[k].c = velorin::designLowPass(corners.high, q[k], rate_);
                xHighHigh_[k].c = velorin::designHighPass(corners.high, q[k], rate_);
            }
            // Half as many all-pass sections as the slope has, at the high corner, using the first
            // Qs of the list.
            for (int k = 0; k < sections_ / 2; ++k)
                xAlign_[k].c = velorin::designAllPass(corners.high, q[k], rate_);
        }

        // Trouble bands are redesigned when the glided gain moves by more than 0.001 dB or cut
        // toggles; with cut, the same gain is applied as negative.
        if (forced || std::fabs(p.bandGain.current - troubleGainDb_) > 0.001f || p.troubleCut != troubleCut_) {
            troubleGainDb_ = p.bandGain.current;
            troubleCut_ = p.troubleCut;
            for (int k = 0; k < 5; ++k)
                trouble_[k].c = velorin::designPeaking(velorin::TroubleEq::kCentreHz[k], 2.0f,
                                                       troubleCut_ ? -troubleGainDb_ : troubleGainDb_, rate_);
        }
    }

    float listen(int ch, float x, uint32_t mask)
    {
        float band[7];
        for (int k = 0; k < 6; ++k) {
            // Each split takes its low side as band k and hands the high side on, so band k lies
            // between split k - 1 and split k; band 6 is what remains above the last split.
            band[k] = splitLow_[k][1].run(ch, splitLow_[k][0].run(ch, x));
            x = splitHigh_[k][1].run(ch, splitHigh_[k][0].run(ch, x));
        }
        band[6] = x;
        // The all-passes give each lower band the phase shift of the splits it skipped.
        for (int b = 0; b < 5; ++b)
            for (int k = 0; k < alignCount_[b]; ++k)
                band[b] = align_[b][k].run(ch, band[b]);
        // A band whose mask bit is clear adds 0; in the sum below, the group of three carries a +
        // 0.0f, which also turns a -0.0 result into +0.0.
        const auto keep = [&](int b) { return (mask >> b) & 1u ? band[b] : 0.0f; };
        // The engine adds the bands in two lane groups, then the groups.
        return (((keep(0) + 0.0f) + keep(2)) + keep(5)) + (((keep(1) + keep(3)) + keep(4)) + keep(6));
    }

    float crossover(int ch, float x, const velorin::CrossoverBands& b)
    {
        float low = x, upper = x;
        // The low corner splits x into low and upper; the high corner then splits upper into mid
        // and high.
        for (int k = 0; k < sections_; ++k) {
            low = xLow_[k].run(ch, low);
            upper = xLowHigh_[k].run(ch, upper);
        }
        float mid = upper, high = upper;
        for (int k = 0; k < sections_; ++k) {
            mid = xHighLow_[k].run(ch, mid);
            high = xHighHigh_[k].run(ch, high);
        }
        // Low passes the high corner's all-passes so it carries the same phase shift as mid plus
        // high.
        for (int k = 0; k < sections_ / 2; ++k)
            low = xAlign_[k].run(ch, low);
        // With any band soloed only the soloed bands sound; otherwise all three do, each scaled by
        // its gain.
        const bool anySolo = b.soloLow || b.soloMid || b.soloHigh;
        const float l = b.soloLow || !anySolo ? b.gainLow * low : 0.0f;
        const float m = b.soloMid || !anySolo ? b.gainMid * mid : 0.0f;
        const float h = b.soloHigh || !anySolo ? b.gainHigh * high : 0.0f;
        // The 0.0f + h term fixes this grouping of the sum, which the bit-exact comparison depends
        // on.
        return (l + m) + (0.0f + h);
    }

    // Visits every section the chain owns, whether or not it ran: all five rows of align_ and all
    // four slots of each crossover array.
    template <typename Visit> void forEachSection(Visit visit)
    {
        for (ScalarSection* s : {&highPass_, &lowPass_, &bandFilter_})
            visit(*s);
        for (int k = 0; k < 6; ++k)
            for (int j = 0; j < 2; ++j)
                visit(splitLow_[k][j]), visit(splitHigh_[k][j]);
        for (auto& band : align_)
            for (ScalarSection& s : band)
                visit(s);
        for (ScalarSection& s : trouble_)
            visit(s);
        forEachCrossoverSection(visit);
    }

    template <typename Visit> void forEachCrossoverSection(Visit visit)
    {
        for (int k = 0; k < 4; ++k)
            visit(xLow_[k]), visit(xLowHigh_[k]), visit(xHighLow_[k]), visit(xHighHigh_[k]);
        for (ScalarSection& s : xAlign_)
            visit(s);
    }

    float rate_;
    velorin::EngineParams& params_;
    velorin::Trainer trainer_;
    velorin::LevelMatch levelMatch_;

    ScalarSection highPass_, lowPass_, bandFilter_;
    ScalarSection splitLow_[6][2], splitHigh_[6][2];
    // Kept only to be copied into align_.
    BiquadCoeffs allPass_[6];
    ScalarSection align_[5][5];
    // Sections used per align row; only entries below the count run in listen.
    int alignCount_[5];
    ScalarSection trouble_[5];
    // Gain and cut of the trouble bands' current design, compared against to decide a redesign.
    float troubleGainDb_ = 0.0f;
    bool troubleCut_ = false;

    // Corners, slope and section count of the current crossover design; the forced first update
    // overwrites these starting values.
    velorin::CrossoverCorners corners_{0.0f, 0.0f};
    bool slope48_ = false;
    int sections_ = 2;
    ScalarSection xLow_[4], xLowHigh_[4], xHighLow_[4], xHighHigh_[4], xAlign_[2];
};

} // namespace chain_test
