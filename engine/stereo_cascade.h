// Runs a list of stereo sections in series over a stretch of samples, two
// sections to a 4-lane vector.
#pragma once

#include "stereo_section.h"

#include <cstddef>

namespace velorin {

// Each section's arithmetic is runBiquad's, on each channel, so the result is
// the same as running them one by one. Vector j holds section 2j in lanes 0, 1
// (left, right) and section 2j + 1 in lanes 2, 3, which works one sample
// behind: each step only needs the outputs of the step before, so every
// vector's feedback runs in parallel and no lane idles. The list is built once
// per block from the stages that are on; at most kMaxCascade sections. left
// and right may not be one buffer.
inline constexpr int kMaxCascade = 8;
void runCascade(StereoSection* const* sections, int count, float* left, float* right, std::size_t frames);

} // namespace velorin
