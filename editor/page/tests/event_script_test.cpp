// The editor's event script is the framework's, byte for byte but for
// characters beyond ASCII: the same JSON text for every kind of value and for
// real frames, escaped the same way.
#include "EventScript.h"
#include "SpectrumRig.h"
#include "MeterPush.h"

#include <gtest/gtest.h>

namespace
{
// The framework's script, but for characters beyond ASCII, written as the
// \u escapes (UTF-16) that stand for them in a script's string.
juce::String frameworkScript (const juce::Identifier& event, const juce::var& payload)
{
    const auto escaped = juce::JSON::toString (payload, true).replace ("\\", "\\\\").replace ("'", "\\'");
    juce::String ascii;
    for (auto p = escaped.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (c < 0x80)
        {
            ascii += juce::String::charToString (c);
            continue;
        }
        const auto character = juce::String::charToString (c);
        for (auto* unit = character.toUTF16().getAddress(); *unit != 0; ++unit)
            ascii += "\\u" + juce::String::toHexString ((int) (juce::uint16) *unit).paddedLeft ('0', 4);
    }
    return "window.__JUCE__.backend.emitByBackend(" + event.toString().quoted() + ", " + ascii.quoted ('\'') + ");";
}
/// What Node prints running `program`; empty without Node.
juce::String runInNode (const juce::String& program)
{
    juce::TemporaryFile file (".js");
    juce::ChildProcess node;
    if (! file.getFile().replaceWithText (program)
        || ! node.start (juce::StringArray { "node", file.getFile().getFullPathName() }))
        return {};
    return node.readAllProcessOutput().trim();
}
} // namespace

TEST (EventScript, SameTextAsTheFramework)
{
    const juce::var values[] = {
        juce::var(),
        true,
        -3,
        (juce::int64) 1 << 40,
        0.1,
        1.0e-7,
        -140.0,
        std::numeric_limits<double>::quiet_NaN(),
        "plain",
        "",
        "quote \" backslash \\ apostrophe ' slash /",
        "line\nbreak\ttab\rreturn\x01",
        juce::String::fromUTF8 ("Caf\xc3\xa9 \xe2\x99\xab \xf0\x9f\x8e\xb8"),
        juce::Array<juce::var> {},
        juce::Array<juce::var> { 1, "two", juce::Array<juce::var> { 3.5 } },
        object ({}),
        object ({ { "name's", "it's" }, { "nested", object ({ { "a", juce::Array<juce::var> {} } }) } }),
    };
    for (const auto& v : values)
        EXPECT_EQ (eventScript ("velorinMeters", object ({ { "v", v } })),
                   frameworkScript ("velorinMeters", object ({ { "v", v } })));

    SpectrumRig rig;
    rig.play (100, 440);
    rig.call ("velorinSetAnalyser", { object ({ { "maxMode", 1 } }) });
    rig.push (true);
    const auto spectrum = rig.push (true);
    EXPECT_EQ (eventScript ("velorinSpectrum", spectrum), frameworkScript ("velorinSpectrum", spectrum));

    ScopeSettings scope;
    MeterPush meters (*rig.host.processor, scope, rig.reference, rig.ticker, {});
    TarnMeters m {};
    dsp_engine_get_meters (rig.host.processor->getEngine(), &m);
    const auto frame = meters.makeFrame (m, true);
    EXPECT_EQ (eventScript ("velorinMeters", frame), frameworkScript ("velorinMeters", frame));
}

// The web view sends every script through the framework's JSON writer and its
// helper reads it back through the framework's parser, both patched to handle
// plain text a run at a time: each character, alone and inside runs, is
// written with exactly the escapes it needs and read back as it was.
TEST (EventScript, FrameworkJsonTextEscapesAndReadsBackEveryCharacter)
{
    const auto expectedText = [] (const juce::String& s)
    {
        juce::String out ("\"");
        for (auto p = s.getCharPointer(); ! p.isEmpty();)
        {
            const auto c = p.getAndAdvance();
            switch (c)
            {
                case '"': out << "\\\""; break;
                case '\\': out << "\\\\"; break;
                case '\b': out << "\\b"; break;
                case '\f': out << "\\f"; break;
                case '\t': out << "\\t"; break;
                case '\r': out << "\\r"; break;
                case '\n': out << "\\n"; break;
                default:
                    if (c < 0x20)
                        out << "\\u" << juce::String::toHexString ((int) c).paddedLeft ('0', 4);
                    else
                        out << juce::String::charToString (c);
            }
        }
        return out + "\"";
    };

    juce::StringArray texts { "", juce::String::fromUTF8 ("\xc3\xa9\xe2\x99\xab\xf0\x9f\x8e\xb8 caf\xc3\xa9") };
    for (juce::juce_wchar c = 1; c < 0x80; ++c)
    {
        const auto one = juce::String::charToString (c);
        texts.add (one);
        texts.add ("run before " + one + " run after" + one + one);
    }
    for (const auto& text : texts)
    {
        const auto json = juce::JSON::toString (text);
        EXPECT_EQ (json, expectedText (text)) << text;
        EXPECT_EQ (juce::JSON::parse ("[" + json + "]")[0].toString(), text) << json;
    }

    const auto single = juce::JSON::fromString ("'it\\'s \"quoted\" \\u00e9 and \\\\ done'");
    EXPECT_EQ (single.toString(), juce::String::fromUTF8 ("it's \"quoted\" \xc3\xa9 and \\ done"));
    EXPECT_TRUE (juce::JSON::parse ("[\"never closed ]").isVoid());
}

// A tick's scripts run as one: each in turn, the later ones also after an
// earlier one throws, and the error still reaches the caller. Run by Node.
TEST (EventScript, ScriptsInTurnRunEachAndKeepTheError)
{
    const auto joined = scriptsInTurn ({ "ran.push ('a');", "ran.push ('b'); throw new Error ('b failed');",
                                         "ran.push ('c \\' } finally { x');" });
    const auto program = "const ran = []; let error = 'none';\n"
                         "try { " + joined + "\n} catch (e) { error = e.message; }\n"
                         "console.log (JSON.stringify ({ ran, error }));";
    const auto output = runInNode (program);
    if (output.isEmpty())
        GTEST_SKIP() << "no node on PATH";
    EXPECT_EQ (output, R"({"ran":["a","b","c ' } finally { x"],"error":"b failed"})") << program;
    EXPECT_EQ (scriptsInTurn ({ "only();" }), "only();");
}

// The script is pure ASCII, and the page still reads every character of the
// payload as it was.
TEST (EventScript, AsciiScriptCarriesEveryCharacter)
{
    const auto name = juce::String::fromUTF8 ("Caf\xc3\xa9 \xe2\x99\xab \xf0\x9f\x8e\xb8 it's \\ \"done\"");
    const auto payload = object ({ { "name", name }, { "list", juce::Array<juce::var> { name, 1.5 } } });
    const auto script = eventScript ("velorinSpectrum", payload);
    EXPECT_TRUE (std::all_of (script.toRawUTF8(), script.toRawUTF8() + script.getNumBytesAsUTF8(),
                              [] (char c) { return c > 0 && c < 0x7f; }));

    const auto output = runInNode ("const window = { __JUCE__: { backend: { emitByBackend: (id, text) =>"
                                   " console.log (JSON.stringify ({ id, payload: JSON.parse (text) })) } } };\n"
                                   + script);
    if (output.isEmpty())
        GTEST_SKIP() << "no node on PATH";
    const auto seen = juce::JSON::parse (output);
    EXPECT_EQ (seen["id"].toString(), "velorinSpectrum");
    EXPECT_EQ (juce::JSON::toString (seen["payload"]), juce::JSON::toString (payload)) << output;
}
