/*
 * Writes the meter table's rows into a DynamicObject. write walks every row and keeps those that
 * belong to the requested group and that the chosen writer names. It sets each one under an
 * identifier built once per writer, converting the float by that writer's kind. A row the writer
 * leaves unnamed keeps a default identifier in its slot and is never set.
 */
#include "MeterFields.h"

#include <array>

namespace MeterFields
{
namespace
{
using Identifiers = std::array<juce::Identifier, std::size (fields)>;

// Made once: an identifier made from text looks it up in the process's pool,
// and the event is written 30 times a second.
Identifiers makeIdentifiers (Writer writer)
{
    Identifiers ids;
    for (size_t i = 0; i < ids.size(); ++i)
        if (const auto* name = (writer == Writer::event ? fields[i].event : fields[i].dump).name)
            ids[i] = name;
    return ids;
}

const Identifiers& identifiers (Writer writer)
{
    // Both arrays are built on the first call, and function-local statics are initialised
    // thread-safely.
    static const Identifiers event = makeIdentifiers (Writer::event), dump = makeIdentifiers (Writer::dump);
    return writer == Writer::event ? event : dump;
}

juce::var threeValues (const float (&values)[3])
{
    return juce::Array<juce::var> { (double) values[0], (double) values[1], (double) values[2] };
}

juce::var valueOf (const Field& field, Kind kind, const TarnMeters& m)
{
    if (kind == Kind::bands)
        return threeValues (m.*field.bands);
    const float v = m.*field.value;
    switch (kind)
    {
        // Clamping before the cast keeps out-of-range floats defined, so 3e9 becomes 2147483647.
        case Kind::wholeNumber: return (int) juce::jlimit (-2147483648.0, 2147483647.0, (double) v);
        case Kind::yesNo: return v > 0.5f;
        // 0.5 splits on/off: refActive at 1.0 gives 1, at 0.0 gives 0.
        case Kind::zeroOrOne: return v > 0.5f ? 1 : 0;
        case Kind::number:
        // Listed so the switch covers every enumerator; bands never reach here and fall through to
        // the double.
        case Kind::bands: break;
    }
    return (double) v;
}
} // namespace

void write (juce::DynamicObject& object, const TarnMeters& m, Group group, Writer writer)
{
    const auto& ids = identifiers (writer);
    for (size_t i = 0; i < std::size (fields); ++i)
    {
        const auto& field = fields[i];
        const auto& key = writer == Writer::event ? field.event : field.dump;
        // Both are required, so the dump skips refPeak, whose dump key has no name.
        if (field.group == group && key.name != nullptr)
            object.setProperty (ids[i], valueOf (field, key.kind, m));
    }
}
} // namespace MeterFields
