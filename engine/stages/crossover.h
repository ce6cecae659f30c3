// The three-band crossover: Linkwitz-Riley splits at a low and a high corner
// (24 or 48 dB/oct), a gain per band and solos.
#pragma once

#include "section_lanes.h"
#include "wide_lanes.h"

#include <cstddef>

namespace velorin {

struct CrossoverCorners {
    float low;
    float high;
};

// Keeps the high corner at least 5 % above the low one and both at or below
// 0.49 x sampleRate. When the low corner leaves no room for that (only at
// rates below about 4.3 kHz), the high corner sits at the limit and the low
// corner moves down to keep the spacing.
CrossoverCorners spacedCorners(float low, float high, float sampleRate);

struct CrossoverBands {
    float gainLow, gainMid, gainHigh; // linear
    bool soloLow, soloMid, soloHigh;
};

class Crossover {
public:
    // Designs for these corners at once (creation, reset, a new rate).
    void design(CrossoverCorners corners, bool slope48, float sampleRate);
    // Per block: redesigns only when a corner moved by more than 0.001 Hz or
    // the slope changed; a new slope also clears every state, since the
    // sections it would resume from belong to the other filter order.
    void follow(CrossoverCorners corners, bool slope48, float sampleRate);

    void clear();
    void repair();

    // True when the stage would give the input back and can be skipped:
    // no solo, every gain within 0.0001 of 1.
    static bool neutral(const CrossoverBands& bands);

    void process(float* left, float* right, std::size_t frames, const CrossoverBands& bands);

    // 8-lane vectors for some passes where the processor has them (the
    // default), or 4-lane vectors only; the output is the same.
    void useWideLanes(bool on) { wide_ = on && wideLanesAvailable(); }

    CrossoverCorners corners() const { return corners_; }

private:
    // The stage runs in two passes over stretches this long, the low split
    // and then the rest: a frame's path through all its sections is too long
    // for the processor to overlap enough frames.
    static constexpr std::size_t kStretch = 64;

    struct Gains {
        Lanes low, upper;           // lanes as the sum takes them: low, low, -, -; mid, mid, high, high
        LaneBits keepLow, keepUpper; // the bands that play
    };

    template <int Sections> void splitLow(Lanes* split, std::size_t frames);
    template <int Sections>
    void splitHighAndSum(const Lanes* split, float* left, float* right, std::size_t frames, const Gains& gains);
    // The same on 8-lane vectors (crossover_wide.cpp): the low band's
    // all-passes beside the high split's first sections.
    template <int Sections>
    VELORIN_WIDE void splitHighAndSumWide(const Lanes* split, float* left, float* right, std::size_t frames,
                                          const Gains& gains);
    bool wide_ = wideLanesAvailable();

    template <typename Visit> void forEachSection(Visit visit);

    CrossoverCorners corners_{300.0f, 4160.0f};
    bool slope48_ = false;

    int sections_ = 2;      // per filter: 2 for 24 dB/oct, 4 for 48
    int alignSections_ = 1; // all-pass sections that equal the high split's sum
    // Lanes: low-pass left, right, high-pass left, right at the low corner.
    SectionLanes lowSplit_[4];
    // The same at the high corner, fed with the upper band.
    SectionLanes highSplit_[4];
    // Lanes 0, 1: the low band through the high split's all-pass, so that it
    // stays in phase with the mid and high bands; lanes 2, 3 idle.
    SectionLanes lowAlign_[2];
};

} // namespace velorin
