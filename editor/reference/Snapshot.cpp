/*
 * Converts Snapshot records to and from the JSON objects of the snapshot files. Float arrays
 * travel as Base64 text, and the loudness and level figures are driven by tables of key and member
 * pointer, so one table serves both writing and reading. Reading takes each key by name and falls
 * back to a default-constructed Snapshot's value when a key is missing or not a number; isValid
 * then judges the result.
 */
#include "Snapshot.h"

#include "FloatBase64.h"
#include "StrictBase64.h"

bool Snapshot::isValid() const noexcept
{
    // Empty spaceL and spaceR do not make a snapshot invalid; only the name, the spectrum length,
    // the block and the rate count.
    return name.isNotEmpty() && spectrum.size() >= 3 && block > 0 && sampleRate > 0;
}

namespace
{
juce::String base64Of (const std::vector<float>& values)
{
    return floatsToBase64 (values.data(), values.size());
}

double numberOr (const juce::DynamicObject& o, const char* key, double fallback)
{
    const auto& v = o.getProperty (key);
    // Only numeric vars are taken, so a number stored as text, such as "48000", gets the fallback
    // rather than being parsed.
    return v.isDouble() || v.isInt() || v.isInt64() ? (double) v : fallback;
}

juce::String textOf (const juce::DynamicObject& o, const char* key)
{
    // A missing key gives a void var, which reads as empty text.
    return o.getProperty (key).toString();
}

// The file writes the correlation last, under its whole name.
constexpr SnapshotFigure correlationInFile[] = { { "correlation", &Snapshot::correlation } };

/// Each figure by its key; a missing or non-number value takes the record's default.
void takeFigures (const juce::DynamicObject& o, Snapshot& out, std::span<const SnapshotFigure> figures)
{
    // A fresh record supplies each fallback, so a missing lufsI reads as -100 and a missing lra as
    // 0.
    const Snapshot defaults;
    for (const auto& f : figures)
        out.*f.value = (float) numberOr (o, f.key, defaults.*f.value);
}
} // namespace

void putSnapshotFigures (juce::DynamicObject& o, const Snapshot& s, std::span<const SnapshotFigure> figures)
{
    for (const auto& f : figures)
        o.setProperty (f.key, (double) (s.*f.value));
}

juce::String snapshotNameIn (const juce::var& fileObject)
{
    const auto* o = fileObject.getDynamicObject();
    // A non-object gives an empty name, which later fails isValid.
    return o != nullptr ? textOf (*o, "name") : juce::String();
}

juce::var snapshotToVar (const Snapshot& s)
{
    auto o = std::make_unique<juce::DynamicObject>();
    o->setProperty ("name", s.name);
    o->setProperty ("created", s.created);
    o->setProperty ("sampleRate", s.sampleRate);
    o->setProperty ("block", s.block);
    o->setProperty ("spectrum", base64Of (s.spectrum));
    o->setProperty ("spaceL", base64Of (s.spaceL));
    o->setProperty ("spaceR", base64Of (s.spaceR));
    // These calls follow the key order the file keeps, and moving one reorders the written JSON.
    putSnapshotFigures (*o, s, snapshotLoudness);
    putSnapshotFigures (*o, s, snapshotLevels);
    putSnapshotFigures (*o, s, correlationInFile);
    o->setProperty ("source", s.source);
    return juce::var (o.release());
}

bool snapshotFromVar (const juce::var& value, Snapshot& out)
{
    const auto* o = value.getDynamicObject();
    if (o == nullptr)
        return false;

    const Snapshot defaults;
    out.name = snapshotNameIn (value);
    out.created = textOf (*o, "created");
    out.sampleRate = numberOr (*o, "sampleRate", defaults.sampleRate);
    // Clamping before the int cast keeps a huge value such as 1e12 in range, where it becomes
    // 2147483647. A negative value stays negative and fails isValid.
    out.block = (int) juce::jlimit (-2147483648.0, 2147483647.0, numberOr (*o, "block", defaults.block));
    // A missing or malformed array decodes to empty, which fails isValid for the spectrum but not
    // for the space arrays.
    out.spectrum = decodeFloats (textOf (*o, "spectrum"));
    out.spaceL = decodeFloats (textOf (*o, "spaceL"));
    out.spaceR = decodeFloats (textOf (*o, "spaceR"));
    takeFigures (*o, out, snapshotLoudness);
    takeFigures (*o, out, snapshotLevels);
    takeFigures (*o, out, correlationInFile);
    out.source = textOf (*o, "source");
    // On a false result, out still holds the values read so far.
    return out.isValid();
}
