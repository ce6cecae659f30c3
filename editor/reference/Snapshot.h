// A stored analysis of a stretch of audio, and its JSON form in the snapshot
// files: the averaged spectrum, the left and right "space" spectra, and the
// loudness and level figures. The file format is shared by every instance and
// both deliverables, so its keys and their order stay as they are.
#pragma once

#include <juce_core/juce_core.h>

#include <span>
#include <vector>

struct Snapshot
{
    juce::String name;
    juce::String created;      ///< ISO 8601; also the listing order
    double sampleRate = 48000;
    int block = 8192;          ///< FFT size: the spectrum has block / 2 + 1 bins
    std::vector<float> spectrum, spaceL, spaceR; ///< dB per bin
    float lufsI = -100, lufsS = -100, lra = 0;
    float truePeak = 0, rms = 0, peak = 0;       ///< linear
    float correlation = 0;
    juce::String source;       ///< what was captured, in words

    /// A name, a spectrum of at least 3 values, and a block and rate above 0.
    bool isValid() const noexcept;
};

/// A loudness or level figure of a snapshot, by the key the file gives it.
struct SnapshotFigure
{
    const char* key;
    float Snapshot::* value;
};

/// The loudness figures, in the order the file and the snapshot status list them.
inline constexpr SnapshotFigure snapshotLoudness[] = {
    { "lufsI", &Snapshot::lufsI },
    { "lufsS", &Snapshot::lufsS },
    { "lra", &Snapshot::lra },
    { "truePeak", &Snapshot::truePeak },
};

/// The levels, in the order the file and the snapshot status list them.
inline constexpr SnapshotFigure snapshotLevels[] = {
    { "rms", &Snapshot::rms },
    { "peak", &Snapshot::peak },
};

/// Sets each figure of `s` on `o` under its key, widened to double, so that
/// each reads back as the same float.
void putSnapshotFigures (juce::DynamicObject& o, const Snapshot& s, std::span<const SnapshotFigure> figures);

/// The file's object: name, created, sampleRate, block, spectrum, spaceL,
/// spaceR (Base64 float arrays), lufsI, lufsS, lra, truePeak, rms, peak,
/// correlation, source, in that order.
juce::var snapshotToVar (const Snapshot&);

/// The "name" of a file's object as the list shows it: a text as it is, a
/// number as its digits, nothing as "".
juce::String snapshotNameIn (const juce::var& fileObject);

/// Fills `out` from a file's object, each key by name (missing keys take the
/// record's defaults, other keys are ignored), and tells whether the result is
/// valid. A value that is not an object leaves `out` untouched and gives false.
bool snapshotFromVar (const juce::var&, Snapshot& out);
