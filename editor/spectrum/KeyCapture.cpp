#include "KeyCapture.h"

#include "NativeCall.h"
#include "lib.h"

#include <cmath>
#include <numeric>

KeyCapture::KeyCapture (EditorClock& c) : clock (c)
{
}

juce::var KeyCapture::request (const juce::var& argument)
{
    // A value that is no finite number leaves the length as it was.
    if (const auto seconds = NativeCall::numberAt (argument, "seconds"))
        captureMs = NativeCall::integerIn (*seconds * 1000.0, 2000, 60000);
    startRequested = true;
    return true;
}

void KeyCapture::tick (const Chroma& liveChroma)
{
    const juce::uint32 now = clock.millisecondCounter();
    if (startRequested.exchange (false))
    {
        // A request during a capture restarts it; the last result stays.
        capturing = true;
        startMs = now;
        sum = {};
    }
    if (! capturing)
        return;

    for (size_t p = 0; p < sum.size(); ++p)
        sum[p] += liveChroma[p];

    if (now - startMs < (juce::uint32) captureMs)
        return;

    capturing = false;
    const float total = std::accumulate (sum.begin(), sum.end(), 0.0f);
    for (size_t p = 0; p < sum.size(); ++p)
        chroma[p] = total > 1e-9f ? sum[p] / total : 0.0f;
    index = dsp_detect_key (chroma.data(), &correlation, &margin, &runnerUp);
    // Each non-silent push adds a chroma summing to 1: only a capture silent
    // from start to end stays below this.
    valid = total > 1e-6f;
}

juce::var KeyCapture::state() const
{
    const double progress = capturing
        ? juce::jmin (1.0, (double) (clock.millisecondCounter() - startMs) / juce::jmax (captureMs, 1))
        : 0.0;
    auto o = std::make_unique<juce::DynamicObject>();
    o->setProperty ("capturing", capturing);
    o->setProperty ("progress", progress);
    o->setProperty ("valid", valid);
    o->setProperty ("index", index);
    o->setProperty ("runnerUp", runnerUp);
    o->setProperty ("correlation", (double) correlation);
    o->setProperty ("margin", (double) margin);
    o->setProperty ("chroma", chromaToVar (chroma));
    return juce::var (o.release());
}

juce::var chromaToVar (const KeyCapture::Chroma& values)
{
    juce::Array<juce::var> list;
    list.ensureStorageAllocated ((int) values.size());
    for (float v : values)
        list.add ((double) v);
    return list;
}
