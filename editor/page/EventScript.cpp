#include "EventScript.h"

namespace
{
// The text's own UTF-8 bytes counted up to its end, which the framework's
// getNumBytesAsUTF8 does a character at a time: slow on frames of 100 kB.
size_t byteCount (const juce::String& text)
{
    return text.getCharPointer().sizeInBytes() - 1;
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

juce::String eventScript (const juce::Identifier& event, const juce::var& payload)
{
    const auto json = juce::JSON::toString (payload, true);
    const char* p = json.toRawUTF8();
    const char* const end = p + byteCount (json);

    juce::MemoryOutputStream out ((size_t) (end - p) + 128);
    out << "window.__JUCE__.backend.emitByBackend(" << event.toString().quoted() << ", '";
    // The page's script parses the quoted text: backslashes and the quote
    // character are escaped once more, as the framework does. Characters
    // beyond ASCII become \u escapes of the script's string, which stand for
    // the same characters, so the script is pure ASCII. (The web view's pipe
    // to its helper process needed that until it was patched to carry UTF-8.)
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
