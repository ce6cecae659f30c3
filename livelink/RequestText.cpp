/*
 * Turns a request into its wire text by hand: envelope writes the type, then the params through
 * write, which recurses through arrays and objects and emits each value in the framework's
 * one-line layout. Doubles go to writeNumber for their round-trip digits, while strings and
 * property names are escaped by the framework's own JSON writer.
 */
#include "RequestText.h"

#include <charconv>
#include <cmath>

namespace RequestText
{
namespace
{
// For example, 3.0 comes from to_chars as "3" and gains ".0", while 1e21 comes as "1e+21" and
// stays as it is.
void writeNumber (juce::String& out, double number)
{
    if (! std::isfinite (number))
    {
        out << "null";
        return;
    }

    // The shortest text that reads back as exactly this double.
    char digits[32];
    // Without a format, to_chars gives the shortest round-trip form, which fits in 32 bytes; 0.1 +
    // 0.2 goes out as 0.30000000000000004.
    const auto written = std::to_chars (std::begin (digits), std::end (digits), number);
    const std::string_view text (digits, (size_t) (written.ptr - digits));
    out << juce::String (text.data(), text.size());

    // A whole number keeps its ".0", as the framework's writer gives it.
    if (text.find_first_of (".e") == std::string_view::npos)
        out << ".0";
}

void write (juce::String& out, const juce::var& value)
{
    // Integers are tested before doubles, so an int 3 goes out as 3 while a double 3.0 goes out as
    // 3.0.
    if (value.isVoid() || value.isUndefined())
        out << "null";
    else if (value.isBool())
        out << ((bool) value ? "true" : "false");
    else if (value.isInt() || value.isInt64())
        out << juce::String ((juce::int64) value);
    else if (value.isDouble())
        writeNumber (out, (double) value);
    else if (value.isString())
        out << juce::JSON::toString (value, true);
    else if (const auto* list = value.getArray())
    {
        out << "[";
        for (int i = 0; i < list->size(); ++i)
        {
            if (i > 0)
                out << ", ";
            write (out, list->getReference (i));
        }
        out << "]";
    }
    else if (const auto* object = value.getDynamicObject())
    {
        out << "{";
        bool first = true;
        for (const auto& property : object->getProperties())
        {
            if (! first)
                out << ", ";
            first = false;
            out << juce::JSON::toString (property.name.toString(), true) << ": ";
            write (out, property.value);
        }
        out << "}";
    }
    else
        out << "null"; // methods and binary data have no JSON form
}
} // namespace

juce::String envelope (const juce::String& type, const juce::var& params, bool unattended)
{
    juce::String out;
    out << "{\"type\": " << juce::JSON::toString (type, true) << ", \"params\": ";
    if (params.getDynamicObject() != nullptr)
        write (out, params);
    else
        out << "{}";
    if (unattended)
        out << ", \"unattended\": true";
    out << "}";
    return out;
}
} // namespace RequestText
