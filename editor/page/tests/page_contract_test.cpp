// The page contract without a window: the resource provider, MIME types,
// allowed navigation, the Base64 float encoding, the native-function call
// convention and registration table, and the trace.
#include "AnalyserSettings.h"
#include "EditorTrace.h"
#include "FakeClock.h"
#include "FloatBase64.h"
#include "InstanceIdentity.h"
#include "KeyCapture.h"
#include "NativeCall.h"
#include "NativeFunctions.h"
#include "SpectrumRig.h"
#include "PageResources.h"
#include "ScopeSettings.h"
#include "VelorinAudioProcessor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>

namespace
{
// Copies a served resource into a std::string so it can be compared with the fixture's C strings;
// the explicit size keeps any zero bytes.
std::string bytesOf (const juce::WebBrowserComponent::Resource& resource)
{
    return std::string (reinterpret_cast<const char*> (resource.data.data()), resource.data.size());
}

// Each entry has its own distinct text, so the bytes served show which entry answered.
const char html[] = "<!doctype html>";
const char script[] = "export {};";
const char laterScript[] = "never served";
const char style[] = "body {}";
const char png[] = "\x89PNG";
const char bare[] = "bare";

// Resource set with the awkward members a generated set could have.
const std::vector<PageResources::Entry> fixture {
    { "index.html", html, (int) std::strlen (html) },
    { "index.js", script, (int) std::strlen (script) },
    { "index.css", style, (int) std::strlen (style) },
    { "empty.css", style, 0 },
    { "nodata.js", nullptr, 12 },
    { "js", bare, (int) std::strlen (bare) },
    { "LOGO.PNG", png, 4 },
    { "index.js", laterScript, (int) std::strlen (laterScript) },
};

// The expected answer: the fixture text the bytes must equal, and the MIME type.
struct Served
{
    const char* bytes;
    const char* mime;
};
} // namespace

// The paths "", "/" and "/assets/" end in an empty segment, so they get index.html. "/js" finds
// the entry named js, whose whole name counts as its extension. "/Index.html" and "/logo.png" miss
// because letter case counts. empty.css has size 0 and nodata.js has no data, so neither answers.
// The second index.js is never reached, so "/assets/index.js" serves the first one's script.
TEST (ResourceProvider, ServesByTheLastPathSegment)
{
    const struct
    {
        const char* path;
        std::optional<Served> expected;
    } cases[] = {
        { "", Served { html, "text/html" } },
        { "/", Served { html, "text/html" } },
        { "/index.html", Served { html, "text/html" } },
        { "/assets/", Served { html, "text/html" } },
        { "/assets/index.js", Served { script, "text/javascript" } },
        { "/a/b/index.css", Served { style, "text/css" } },
        { "/js", Served { bare, "text/javascript" } },
        { "/LOGO.PNG", Served { png, "image/png" } },
        { "/Index.html", std::nullopt },
        { "/missing.css", std::nullopt },
        { "/logo.png", std::nullopt },
        { "/empty.css", std::nullopt },
        { "/nodata.js", std::nullopt },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.path);
        const auto resource = PageResources::resolveResource (c.path, fixture);
        // On a mismatch, ASSERT_EQ returns from the test, so *resource below is never read when it
        // is empty.
        ASSERT_EQ (resource.has_value(), c.expected.has_value());
        if (! c.expected)
            continue;
        // The std::string is compared with the fixture's text up to its terminating zero, so the
        // whole copy must match.
        EXPECT_EQ (bytesOf (*resource), c.expected->bytes);
        EXPECT_EQ (resource->mimeType, c.expected->mime);
    }
}

TEST (ResourceProvider, EmbeddedPageReachesEveryFileItLoads)
{
    const auto resources = PageResources::embedded();
    // Checks the real generated set: exactly six files, each reached by the path the shell refers
    // to.
    ASSERT_EQ (resources.size(), 6u);

    // The shell, the files it names, the framework's module that the page
    // script imports from beside itself, and the header's image.
    const auto shell = PageResources::resolveResource ("/", resources);
    ASSERT_TRUE (shell.has_value());
    EXPECT_EQ (shell->mimeType, "text/html");
    const auto text = bytesOf (*shell);
    EXPECT_NE (text.find ("src=\"./assets/index.js\""), std::string::npos) << text;
    EXPECT_NE (text.find ("href=\"./assets/index.css\""), std::string::npos) << text;
    EXPECT_NE (text.find ("href=\"./ombrafex-icon.png\""), std::string::npos) << text;
    EXPECT_NE (text.find ("<div id=\"root\"></div>"), std::string::npos) << text;
    EXPECT_NE (text.find ("\r\n"), std::string::npos) << "the shell has CRLF line ends";

    // The "/assets/" prefix makes no difference to lookup, since only the last segment is used.
    for (const auto& [path, mime] : { std::pair { "/assets/index.js", "text/javascript" },
                                      std::pair { "/assets/index.css", "text/css" },
                                      std::pair { "/assets/index2.js", "text/javascript" },
                                      std::pair { "/ombrafex-icon.png", "image/png" },
                                      std::pair { "/pemmo-head.png", "image/png" } })
    {
        SCOPED_TRACE (path);
        const auto resource = PageResources::resolveResource (path, resources);
        ASSERT_TRUE (resource.has_value());
        EXPECT_EQ (resource->mimeType, mime);
        // A file with no bytes would have answered nothing and failed the ASSERT above, so this
        // also checks that the copy is not empty.
        EXPECT_GT (resource->data.size(), 0u);
    }

    // The framework's module comes whole: one file, nothing left to import.
    const auto module = bytesOf (*PageResources::resolveResource ("/index2.js", resources));
    EXPECT_NE (module.find ("getNativeFunction"), std::string::npos);
    EXPECT_EQ (module.find ("check_native_interop"), std::string::npos);
}

// Traces the extension rule. "a.js.map" takes "map", giving application/json. "a.tar.gz" takes
// "gz", which is unknown. "a." has an empty extension. "js" and "css" have no dot, so the whole
// name counts. ".css" gives "css". "Page.HtMl" shows that letter case is ignored.
TEST (ResourceProvider, MimeTypeByExtension)
{
    const std::pair<const char*, const char*> cases[] = {
        { "index.html", "text/html" },        { "a.js", "text/javascript" },     { "a.mjs", "text/javascript" },
        { "a.css", "text/css" },              { "a.json", "application/json" },  { "a.png", "image/png" },
        { "a.jpg", "image/jpeg" },            { "a.jpeg", "image/jpeg" },        { "a.svg", "image/svg+xml" },
        { "a.ico", "image/x-icon" },          { "a.woff", "font/woff" },         { "a.woff2", "font/woff2" },
        { "a.js.map", "application/json" },   { "ICON.PNG", "image/png" },       { "Page.HtMl", "text/html" },
        { "js", "text/javascript" },          { "css", "text/css" },             { "README", "application/octet-stream" },
        { "a.txt", "application/octet-stream" }, { "a.tar.gz", "application/octet-stream" },
        { "a.", "application/octet-stream" }, { ".css", "text/css" },            { "", "application/octet-stream" },
    };
    for (const auto& [name, mime] : cases)
        EXPECT_EQ (PageResources::getMimeForExtension (name), mime) << name;
}

// Only an exact match passes. Each rejected address differs from the root by a path after it, a
// query, one character fewer, letter case, a whole other address, or being empty.
TEST (PageNavigation, OnlyTheResourceRootIsAllowed)
{
    const auto root = juce::WebBrowserComponent::getResourceProviderRoot();
    EXPECT_TRUE (PageResources::allowsNavigationTo (root));

    for (const auto& address : { juce::String ("about:blank"), root + "index.html", root + "elsewhere",
                                 root + "?x=1", root.dropLastCharacters (1), root.toUpperCase(),
                                 juce::String ("https://example.com/"), juce::String() })
        EXPECT_FALSE (PageResources::allowsNavigationTo (address)) << address;
}

TEST (FloatBase64, EncodesLittleEndianFloats)
{
    const float one[] = { 1.0f };
    const float pair[] = { 0.0f, -1.0f };
    EXPECT_EQ (floatsToBase64 (one, 1), "AACAPw==");
    EXPECT_EQ (floatsToBase64 (pair, 2), "AAAAAAAAgL8=");
    // A zero count and a null pointer both give empty text.
    EXPECT_EQ (floatsToBase64 (one, 0), "");
    EXPECT_EQ (floatsToBase64 (nullptr, 3), "");

    // A long array stays one line, four characters per three bytes.
    const std::vector<float> many (1000, 0.5f);
    const auto text = floatsToBase64 (many.data(), many.size());
    // 1000 floats are 4000 bytes: (4000 + 2) / 3 = 1334 groups of four characters, 5336 in all,
    // with the last group padded.
    EXPECT_EQ (text.length(), 4 * ((4000 + 2) / 3));
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));
}

// Only a list whose first element is an object yields that object. An empty list, void, a string,
// a number, an array holding an object, or an object in second place each yield an empty object
// rather than null.
TEST (NativeCallConvention, OnlyAnObjectAsFirstArgumentCounts)
{
    juce::DynamicObject::Ptr given = new juce::DynamicObject();
    given->setProperty ("name", "Bass");
    const juce::var object (given.get());

    EXPECT_EQ (NativeCall::argumentObject ({ object, juce::var ("second") }), object);

    const juce::Array<juce::var> notObjects[] = {
        {}, { juce::var() }, { juce::var ("Bass") }, { juce::var (3) },
        { juce::var (juce::Array<juce::var> { object }) }, { juce::var ("x"), object },
    };
    for (const auto& arguments : notObjects)
    {
        const auto read = NativeCall::argumentObject (arguments);
        ASSERT_NE (read.getDynamicObject(), nullptr);
        EXPECT_TRUE (read.getDynamicObject()->getProperties().isEmpty());
    }
}

// Void and undefined count as absent, while the falsy values "", 0 and false count as present. A
// non-object argument has no keys at all.
TEST (NativeCallConvention, AKeyIsPresentWithAnyValueButVoid)
{
    juce::DynamicObject::Ptr object = new juce::DynamicObject();
    object->setProperty ("void", juce::var());
    object->setProperty ("undefined", juce::var::undefined());
    object->setProperty ("empty", "");
    object->setProperty ("zero", 0);
    object->setProperty ("no", false);

    const juce::var arg (object.get());
    EXPECT_FALSE (NativeCall::isPresent (arg, "void"));
    EXPECT_FALSE (NativeCall::isPresent (arg, "undefined"));
    EXPECT_FALSE (NativeCall::isPresent (arg, "missing"));
    EXPECT_TRUE (NativeCall::isPresent (arg, "empty"));
    EXPECT_TRUE (NativeCall::isPresent (arg, "zero"));
    EXPECT_TRUE (NativeCall::isPresent (arg, "no"));
    EXPECT_FALSE (NativeCall::isPresent (juce::var ("text"), "empty"));
}

// What the page may send where a number belongs: the framework reads "nan"
// and "inf" as non-finite numbers, which must leave a setting as it was
// (never reach a clamp or an integer cast); huge numbers are clamped.
TEST (NativeCallConvention, ANumberThatIsNotFiniteLeavesTheSettingAsItWas)
{
    // Every numeric key gets the row's value, starting from known settings. The "nan", "inf" and
    // "-inf" strings and 1e400, which no double can hold, leave the replies at those starting
    // values. ±1e300 shows the clamp limits, and the long digit string reads as a huge number, so
    // it clamps to the top.
    const struct
    {
        const char* what;
        const char* json; // the value as the page's JSON carries it
        const char* scope;    // velorinSetScope's reply, its numbers only
        const char* analyser; // velorinSetAnalyser's reply, its numbers only
        int keyMs;            // the key capture's length
    } cases[] = {
        { "nan", R"("nan")", "20 0 0 1", "4096 1 100 8 1 3 0.5", 7000 },
        { "inf", R"("inf")", "20 0 0 1", "4096 1 100 8 1 3 0.5", 7000 },
        { "-inf", R"("-inf")", "20 0 0 1", "4096 1 100 8 1 3 0.5", 7000 },
        { "beyond a double", "1e400", "20 0 0 1", "4096 1 100 8 1 3 0.5", 7000 },
        { "1e300", "1e300", "5000 64 16 16", "65536 3 1000 64 2 12 1", 60000 },
        { "-1e300", "-1e300", "5 0 0 1", "256 0 16 1 0 -12 0", 2000 },
        { "a string of digits", R"("123456789012345678901234567890")", "5000 64 16 16", "65536 3 1000 64 2 12 1", 60000 },
    };
    // Each field passes through double into juce::String, so 0.5 shows as "0.5" and 4096 as
    // "4096"; the fields are joined with spaces so each settings object needs one comparison.
    const auto numbers = [] (const juce::var& reply, std::initializer_list<const char*> keys)
    {
        juce::StringArray shown;
        for (auto* key : keys)
            shown.add (juce::String ((double) reply[key]));
        return shown.joinIntoString (" ").toStdString();
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ScopeSettings scope;
        scope.set (juce::JSON::parse (R"({"windowMs": 20, "anchorBeat": 1})"), 48000.0);
        AnalyserSettings analyser;
        analyser.set (juce::JSON::parse (R"({"block": 4096, "channel": 1, "refreshMs": 100, "avg": 8, "maxMode": 1, "slope": 3, "smoothing": 0.5})"));
        FakeClock clock;
        KeyCapture key (clock);
        key.request (juce::JSON::parse (R"({"seconds": 7})"));

        // Gives every listed key the row's raw JSON text, so the nan row builds {"seconds":
        // "nan"}.
        const auto all = [&c] (std::initializer_list<const char*> keys)
        {
            juce::String json = "{";
            for (auto* k : keys)
                json << (json.length() > 1 ? ", " : "") << "\"" << k << "\": " << c.json;
            return juce::JSON::parse (json + "}");
        };
        EXPECT_EQ (numbers (scope.set (all ({ "windowMs", "windowBeats", "windowBars", "anchorBeat" }), 48000.0),
                            { "windowMs", "windowBeats", "windowBars", "anchorBeat" }),
                   c.scope);
        EXPECT_EQ (numbers (analyser.set (all ({ "block", "channel", "refreshMs", "avg", "maxMode", "slope", "smoothing" })),
                            { "block", "channel", "refreshMs", "avg", "maxMode", "slope", "smoothing" }),
                   c.analyser);
        key.request (all ({ "seconds" }));
        // The length is in milliseconds: the 7-second request gives 7000, and the rows show the
        // limits 2000 and 60000.
        EXPECT_EQ (key.lengthMs(), c.keyMs);
    }
}

// Calls each registered function once with no arguments. The four named functions must answer
// without an "error" property, velorinLive with no action answers with its unknown-action text,
// and the rest are checked only for replying exactly once.
TEST (NativeFunctionTable, RegistersSixteenFunctionsInOrderAndAnswersEachOnce)
{
    SpectrumRig rig;
    const auto& functions = rig.core.functions;

    const char* expectedOrder[] = {
        "velorinGetInfo", "velorinSetScope", "velorinSetAnalyser", "velorinGetPeers", "velorinSetReference",
        "velorinSnapshots", "velorinSnapshotCapture", "velorinSimSnapshots", "velorinSnapshotDelete",
        "velorinSnapshotRename", "velorinSetName", "velorinSettings", "velorinDebug", "velorinLive",
        "velorinResetStats", "velorinKeyCapture",
    };
    const auto& table = functions.table();
    ASSERT_EQ (table.size(), std::size (expectedOrder));

    const juce::StringArray answered { "velorinGetInfo", "velorinGetPeers", "velorinSetReference", "velorinSetName" };
    for (size_t i = 0; i < table.size(); ++i)
    {
        const auto& entry = table[i];
        SCOPED_TRACE (entry.name.toString());
        EXPECT_EQ (entry.name.toString(), expectedOrder[i]);

        int calls = 0;
        juce::var reply;
        // The count is read straight after the call, so the reply is expected before the call
        // returns.
        entry.function ({}, [&] (juce::var r) { ++calls; reply = r; });
        EXPECT_EQ (calls, 1);
        if (answered.contains (entry.name.toString()))
            EXPECT_FALSE (reply.hasProperty ("error"));
        else if (entry.name.toString() == "velorinLive")
            EXPECT_EQ (reply, juce::var ("Unknown action: "));
    }
}

// Each line is prefixed with the clock's local time as HH:MM:SS. After 601 appends the oldest line
// has been dropped.
TEST (Trace, StampsLinesWithLocalTimeAndKeepsTheNewest600)
{
    FakeClock clock;
    clock.localTime = juce::Time (2025, 2, 14, 19, 4, 5, 250, true);
    EditorTrace trace (clock);

    for (int i = 1; i <= 601; ++i)
        trace.append ("line " + juce::String (i));

    ASSERT_EQ (trace.lines().size(), 600u);
    EXPECT_EQ (trace.lines().front(), "19:04:05 line 2");
    EXPECT_EQ (trace.lines().back(), "19:04:05 line 601");

    clock.localTime = juce::Time (2025, 2, 14, 7, 0, 9, 0, true);
    trace.append ("");
    EXPECT_EQ (trace.lines().back(), "07:00:09 ");
    EXPECT_EQ (trace.lines().front(), "19:04:05 line 3");
}
