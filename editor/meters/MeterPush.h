// The meter event "velorinMeters": every showing tick, the engine's meter
// snapshot, the reference source, a copy of the newest 512 output frames and a
// wave window (ScopeSettings, WaveWindow), the timer's own costs and the host
// transport, as one flat object. Message thread; the readout buffers are
// allocated once and reused.
//
// The page reads only the frame's "transport" (webui/src/lib/frames.js); the
// rest stays because it is the event's contract as it stands: its keys are
// held by the tests, and the page's event timing measures frames of this size.
#pragma once

#include "ActiveReference.h"
#include "EditorEvents.h"
#include "EditorTicker.h"
#include "ScopeSettings.h"
#include "WaveWindow.h"

#include <vector>

class VelorinAudioProcessor;

class MeterPush
{
public:
    static constexpr uint64_t scopeFrames = 512;

    MeterPush (VelorinAudioProcessor&, const ScopeSettings&, const ActiveReference&, const EditorTicker& timings,
               EmitEvent emit);

    /// One tick's event from the tick's meter snapshot.
    void push (const TarnMeters&, bool refActive);

    /// The frame push() sends, without sending it.
    juce::var makeFrame (const TarnMeters&, bool refActive);

private:
    VelorinAudioProcessor& processor;
    const ScopeSettings& settings;
    const ActiveReference& reference;
    const EditorTicker& timings;
    EmitEvent emit;

    std::vector<float> scopeBuffer = std::vector<float> (2 * scopeFrames, 0.0f);
    std::vector<float> waveBuffer = std::vector<float> (2 * WaveWindow::maxPoints, 0.0f);
    std::vector<float> waveRefBuffer = std::vector<float> (2 * WaveWindow::maxPoints, 0.0f);

    JUCE_DECLARE_NON_COPYABLE (MeterPush)
};
