/*
 * Moves the eleven smoothed values: settleAll jumps every one to its target, while
 * stepFilterValues glides all but outputGain, which Chain::process steps after the block's filter
 * designs.
 */
#include "engine_params.h"

#include <initializer_list>

namespace velorin {

void EngineParams::settleAll()
{
    for (SmoothedParam* p : {&hpFreq, &lpFreq, &bandFreq, &bandQ, &bandGain, &outputGain,
                             &xoverLow, &xoverHigh, &xoverGainLow, &xoverGainMid, &xoverGainHigh})
        p->settle();
}

void EngineParams::stepFilterValues()
{
    for (SmoothedParam* p : {&hpFreq, &lpFreq, &bandFreq, &bandQ, &bandGain, &xoverLow, &xoverHigh,
                             &xoverGainLow, &xoverGainMid, &xoverGainHigh})
        p->step();
}

} // namespace velorin
