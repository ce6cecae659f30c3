// What lib.h's parameter interface is to the chain: each EngineParam index
// onto its field of the chain's parameter values, with its clamp, and the
// filters' bypass points. The chain knows nothing of lib.h; this is where
// dsp_engine_set_param's indices become its values.
#pragma once

#include "engine_params.h"

#include <cstdint>

namespace velorin {

// Clamps and stores one value by EngineParam index. Frequency limits follow
// `sampleRate`. Non-finite values and unknown indices change nothing.
// Returns true only when the simulate mode changed, which restarts the test
// signal. Never allocates: it runs on the audio thread every block.
bool setParam(EngineParams& params, uint32_t index, float value, float sampleRate);

} // namespace velorin
