/*
 * Builds the status object carried by the snapshot functions, the spectrum event and the debug
 * dump. Each stored snapshot becomes a summary object. The active name, the wanted name and the
 * capture's fields are copied beside the list unchanged.
 */
#include "SnapshotsState.h"

namespace
{
// The status lists the correlation, as "corr", between the loudness figures and the levels.
constexpr SnapshotFigure correlationInStatus[] = { { "corr", &Snapshot::correlation } };

juce::var summaryOf (const Snapshot& s)
{
    auto o = std::make_unique<juce::DynamicObject>();
    o->setProperty ("name", s.name);
    o->setProperty ("created", s.created);
    // DynamicObject keeps insertion order, so these calls set the order of the keys in the written
    // JSON.
    putSnapshotFigures (*o, s, snapshotLoudness);
    putSnapshotFigures (*o, s, correlationInStatus);
    putSnapshotFigures (*o, s, snapshotLevels);
    o->setProperty ("source", s.source);
    return juce::var (o.release());
}
} // namespace

juce::var snapshotsState (const std::vector<Snapshot>& list, const ActiveReference& active, const juce::String& wanted,
                          const CaptureStatus& capture)
{
    juce::Array<juce::var> summaries;
    for (const auto& s : list)
        summaries.add (summaryOf (s));

    auto o = std::make_unique<juce::DynamicObject>();
    o->setProperty ("list", summaries);
    // The active name comes from the ActiveReference, not from the list, so it can name a snapshot
    // that is not in the list.
    o->setProperty ("active", active.loadedName());
    o->setProperty ("wanted", wanted);
    o->setProperty ("capturing", capture.capturing);
    o->setProperty ("name", capture.name);
    o->setProperty ("progress", capture.progress);
    o->setProperty ("waiting", capture.waiting);
    o->setProperty ("source", capture.source);
    o->setProperty ("error", capture.error);
    return juce::var (o.release());
}
