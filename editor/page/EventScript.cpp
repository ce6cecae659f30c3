#include "EventScript.h"

namespace
{
const auto singleLine = juce::JSON::FormatOptions {}.withSpacing (juce::JSON::Spacing::singleLine);

// The text's own UTF-8 bytes counted up to its end, which the framework's
// getNumBytesAsUTF8 does a character at a time: slow on frames of 100 kB.
size_t byteCount (const juce::String& text)
{
    return text.getCharPointer().sizeInBytes() - 1;
}

// Text without quotes, backslashes or control characters needs no escapes:
// copied as it is. Anything else goes through the framework's writer.
void writeString (juce::MemoryOutputStream& out, const juce::String& text)
{
    const char* bytes = text.toRawUTF8();
    const size_t size = byteCount (text);
    const bool plain = std::all_of (bytes, bytes + size, [] (char c)
                                    { return c >= 0x20 && c < 0x7f && c != '"' && c != '\\'; });
    if (! plain)
    {
        juce::JSON::writeToStream (out, juce::var (text), singleLine);
        return;
    }
    out << '"';
    out.write (bytes, size);
    out << '"';
}

void write (juce::MemoryOutputStream& out, const juce::var& v)
{
    if (v.isString())
    {
        writeString (out, v.toString());
    }
    else if (const auto* items = v.getArray())
    {
        out << '[';
        for (int i = 0; i < items->size(); ++i)
        {
            if (i > 0)
                out << ", ";
            write (out, items->getReference (i));
        }
        out << ']';
    }
    else if (auto* object = v.getDynamicObject())
    {
        out << '{';
        const auto& properties = object->getProperties();
        for (int i = 0; i < properties.size(); ++i)
        {
            if (i > 0)
                out << ", ";
            writeString (out, properties.getName (i).toString());
            out << ": ";
            write (out, properties.getValueAt (i));
        }
        out << '}';
    }
    else
    {
        juce::JSON::writeToStream (out, v, singleLine); // numbers, booleans, null
    }
}
// \uXXXX, or a surrogate pair of them beyond the basic plane.
void writeUnicodeEscape (juce::MemoryOutputStream& out, juce::juce_wchar c)
{
    juce::CharPointer_UTF16::CharType units[2] = {};
    juce::CharPointer_UTF16 utf16 (units);
    utf16.write (c);
    for (const auto unit : units)
        if (unit != 0)
            out << "\\u" << juce::String::toHexString ((int) (juce::uint16) unit).paddedLeft ('0', 4);
}
} // namespace

juce::String jsonOnOneLine (const juce::var& value)
{
    juce::MemoryOutputStream out (4096);
    write (out, value);
    return out.toUTF8();
}

juce::String eventScript (const juce::Identifier& event, const juce::var& payload)
{
    const auto json = jsonOnOneLine (payload);
    const char* p = json.toRawUTF8();
    const char* const end = p + byteCount (json);

    juce::MemoryOutputStream out ((size_t) (end - p) + 128);
    out << "window.__JUCE__.backend.emitByBackend(" << event.toString().quoted() << ", '";
    // The page's script parses the quoted text: backslashes and the quote
    // character are escaped once more, as the framework does. Characters
    // beyond ASCII become \u escapes of the script's string, which stand for
    // the same characters: on Linux the web view's pipe to its helper process
    // loses every message that holds raw UTF-8.
    const char* run = p;
    while (p != end)
    {
        const auto byte = (unsigned char) *p;
        if (byte < 0x80 && byte != '\\' && byte != '\'')
        {
            ++p;
            continue;
        }
        out.write (run, (size_t) (p - run));
        if (byte < 0x80)
        {
            out << '\\' << *p++;
        }
        else
        {
            juce::CharPointer_UTF8 character (p);
            writeUnicodeEscape (out, character.getAndAdvance());
            p = character.getAddress();
        }
        run = p;
    }
    out.write (run, (size_t) (end - run));
    out << "');";
    return out.toUTF8();
}

juce::String scriptsInTurn (const juce::StringArray& scripts)
{
    // try { a } finally { try { b } finally { c } }
    juce::String joined;
    for (int i = 0; i < scripts.size() - 1; ++i)
        joined << "try { " << scripts[i] << " } finally { ";
    joined << scripts[scripts.size() - 1];
    for (int i = 0; i < scripts.size() - 1; ++i)
        joined << " }";
    return joined;
}
