/*
 * Gathers one instance's state into a single object for a dump's state.json. makeDebugState reads
 * the processor, the identity, the Live bridge, the experiment, the ticker's timings, the
 * transport, the meters, the scope and the parameters, and writes their keys in a fixed order.
 * Small helpers build the nested meters, scope and parameters objects. Each one fills a
 * DynamicObject held by a unique_ptr and turns it into a var only at the end.
 */
#include "DebugState.h"

#include "InstanceRegistry.h"
#include "MeterFields.h"
#include "TransportReading.h"
#include "VelorinAudioProcessor.h"

namespace
{
using Object = std::unique_ptr<juce::DynamicObject>;

// Hands the object over to the var, which counts references to it from then on; o is left null.
juce::var release (Object& o) { return juce::var (o.release()); }

juce::var metersOf (const TarnMeters& m)
{
    using namespace MeterFields;
    auto o = std::make_unique<juce::DynamicObject>();
    // The level-match gain last, where dumps have always had it.
    for (auto group : { Group::output, Group::reference, Group::lowEnd, Group::loudness, Group::levelMatch })
        write (*o, m, group, Writer::dump);
    return release (o);
}

juce::var scopeOf (const ScopeSettings& scope, const AnalyserSettings& analyser)
{
    // The scope's values are read once into s; the analyser's fields are atomics loaded one by
    // one, so each may come from a different moment.
    const auto s = scope.values();
    auto o = std::make_unique<juce::DynamicObject>();
    o->setProperty ("windowMs", s.windowMs);
    o->setProperty ("windowBeats", s.windowBeats);
    o->setProperty ("windowBars", s.windowBars);
    o->setProperty ("anchorBeat", s.anchorBeat);
    o->setProperty ("trigger", s.trigger);
    o->setProperty ("anBlock", analyser.block.load());
    o->setProperty ("anRefreshMs", analyser.refreshMs.load());
    o->setProperty ("showPeers", analyser.showPeers.load());
    return release (o);
}

juce::var parametersOf (const juce::AudioProcessor& processor)
{
    auto o = std::make_unique<juce::DynamicObject>();
    // Only parameters that carry an ID are written, keyed by that ID, with the parameter's own
    // text for its current value; any others are skipped.
    for (auto* parameter : processor.getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (parameter))
            o->setProperty (withId->getParameterID(), withId->getCurrentValueAsText());
    return release (o);
}
} // namespace

juce::String registryNameOf (const VelorinAudioProcessor& p)
{
    // The name is taken by its byte length and read as UTF-8, so an empty name gives "".
    const auto name = InstanceRegistry::instance().nameOf (p.getRegistrySlot());
    return juce::String::fromUTF8 (name.data(), (int) name.size());
}

juce::var makeDebugState (const DebugSources& s, const juce::var& page)
{
    auto& p = s.processor;
    const auto info = s.identity.getInfo();

    auto o = std::make_unique<juce::DynamicObject>();
    o->setProperty ("version", info["version"]);
    o->setProperty ("format", info["format"]);
    o->setProperty ("host", info["host"]);
    o->setProperty ("os", juce::SystemStats::getOperatingSystemName());
    o->setProperty ("sampleRate", p.getSampleRate());
    o->setProperty ("blockSize", p.getBlockSize());
    o->setProperty ("instance", registryNameOf (p));
    o->setProperty ("refPeer", p.getReferencePeer());
    o->setProperty ("refSnapshot", p.getReferenceSnapshot());
    o->setProperty ("refSource", p.getReferenceSource());
    o->setProperty ("peers", s.identity.makePeersObject (true));
    // Without a snapshot source the key is still written, as void, which JSON writes as null.
    o->setProperty ("snapshots", s.snapshots ? s.snapshots() : juce::var());
    o->setProperty ("live", s.bridge.getStatus().toVar());
    o->setProperty ("experiment", s.experiment.status());
    o->setProperty ("hostCostMs", s.ticker.tickMs);
    o->setProperty ("hostMetersMs", s.ticker.metersMs);
    o->setProperty ("hostSpectrumMs", s.ticker.spectrumMs);
    o->setProperty ("hostPeersMs", s.ticker.peersMs);
    o->setProperty ("transport", TransportReading::of (p.getTransport()).toVar());
    o->setProperty ("meters", metersOf (s.meters));
    o->setProperty ("scope", scopeOf (s.scope, s.analyser));
    o->setProperty ("page", page);
    o->setProperty ("parameters", parametersOf (p));
    return release (o);
}
