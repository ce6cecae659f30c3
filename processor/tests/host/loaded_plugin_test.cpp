// The built bundle loaded through JUCE's VST3 hosting, as a host loads it:
// the parameters and buses the host sees, audio through the side chain, saved
// state moving between instances, and instances sharing one process.
#include "ExpectedParameters.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wshadow")
#include <pluginterfaces/vst/ivstcomponent.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

#include <array>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <limits>
#include <set>
#include <string>
#include <stdexcept>
#include <vector>

namespace
{
int instancesLoaded = 0;

std::unique_ptr<juce::AudioPluginInstance> loadVelorin()
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, VELORIN_VST3_BUNDLE);
    if (found.size() != 1)
    {
        ADD_FAILURE() << found.size() << " plug-ins found in " << VELORIN_VST3_BUNDLE;
        return nullptr;
    }
    juce::String error;
    auto plugin = format.createInstanceFromDescription (*found[0], 48000.0, 512, error);
    if (plugin == nullptr)
        ADD_FAILURE() << "cannot create an instance: " << error;
    else
        ++instancesLoaded;
    return plugin;
}

juce::AudioProcessorParameter& parameterAt (juce::AudioPluginInstance& plugin, const char* id)
{
    for (size_t i = 0; i < std::size (expectedHostOrder); ++i)
        if (juce::String (expectedHostOrder[i].id) == id)
            return *plugin.getParameters()[(int) i];
    throw std::invalid_argument (id);
}

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

/// Main input, reference and output arranged the way a host asks for them;
/// prepared with setBusesLayout and prepareToPlay, because
/// setPlayConfigDetails() would switch the reference bus off.
bool prepare (juce::AudioPluginInstance& plugin, const juce::AudioChannelSet& main, const juce::AudioChannelSet& reference)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (main);
    layout.inputBuses.add (reference);
    layout.outputBuses.add (main);
    if (! plugin.setBusesLayout (layout))
        return false;
    plugin.prepareToPlay (sampleRate, blockSize);
    return true;
}

/// A sine per main channel (a different pitch on each, so a swap shows) and
/// loud noise on the reference channels, which must never be mixed into the
/// output.
void fillBlock (juce::AudioBuffer<float>& buffer, int mainChannels, int64_t firstFrame, double baseHz, juce::Random& noise)
{
    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const double t = (double) (firstFrame + i) / sampleRate;
            buffer.setSample (ch, i, ch < mainChannels
                                         ? (float) (0.5 * std::sin (juce::MathConstants<double>::twoPi * baseHz * (ch + 1) * t))
                                         : noise.nextFloat() * 1.8f - 0.9f);
        }
}

/// Feeds `blocks` blocks through the plug-in and hands `inspect` the block
/// number, the input and the output of each.
template <typename Inspect>
void runBlocks (juce::AudioPluginInstance& plugin, int mainChannels, double baseHz, int blocks, Inspect&& inspect)
{
    const int channels = juce::jmax (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels());
    juce::AudioBuffer<float> buffer (channels, blockSize), input (channels, blockSize);
    juce::MidiBuffer midi;
    juce::Random noise (1234);
    for (int block = 0; block < blocks; ++block)
    {
        fillBlock (buffer, mainChannels, (int64_t) block * blockSize, baseHz, noise);
        input.makeCopyOf (buffer);
        plugin.processBlock (buffer, midi);
        inspect (block, input, buffer);
    }
}

/// Over the blocks after the first `settle`, the largest difference between
/// the output and the main input scaled by `gain` per channel; infinity when
/// a sample is not finite.
float largestDeviation (juce::AudioPluginInstance& plugin, int mainChannels, double baseHz, int blocks,
                        int settle = 0, std::array<float, 2> gain = { 1.0f, 1.0f })
{
    float largest = 0.0f;
    runBlocks (plugin, mainChannels, baseHz, blocks, [&] (int block, const auto& input, const auto& output)
    {
        if (block < settle)
            return;
        for (int ch = 0; ch < mainChannels; ++ch)
            for (int i = 0; i < blockSize; ++i)
            {
                const float out = output.getSample (ch, i);
                largest = std::isfinite (out) ? juce::jmax (largest, std::abs (out - gain[(size_t) ch] * input.getSample (ch, i)))
                                              : std::numeric_limits<float>::infinity();
            }
    });
    return largest;
}

/// Over the blocks after the first `settle`, the output's RMS level over the
/// main input's, all main channels together.
double levelRatio (juce::AudioPluginInstance& plugin, int mainChannels, int blocks, int settle)
{
    double in = 0.0, out = 0.0;
    runBlocks (plugin, mainChannels, 220.0, blocks, [&] (int block, const auto& input, const auto& output)
    {
        if (block < settle)
            return;
        for (int ch = 0; ch < mainChannels; ++ch)
            for (int i = 0; i < blockSize; ++i)
            {
                in += juce::square ((double) input.getSample (ch, i));
                out += juce::square ((double) output.getSample (ch, i));
            }
    });
    return in > 0.0 ? std::sqrt (out / in) : 0.0;
}

/// The component's part of a host's saved state: the plug-in's own state
/// followed by the wrapper's private data. The host keeps it in base64 under
/// "IComponent".
juce::MemoryBlock componentState (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock hostState, component;
    plugin.getStateInformation (hostState);
    if (const auto head = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize()))
        if (const auto* part = head->getChildByName ("IComponent"))
            component.fromBase64Encoding (part->getAllSubText());
    return component;
}

/// The plug-in's own tree. JUCE's binary XML carries its own length, so the
/// wrapper's private data after it does not disturb reading it.
std::unique_ptr<juce::XmlElement> savedTree (juce::AudioPluginInstance& plugin)
{
    const auto component = componentState (plugin);
    return juce::AudioProcessor::getXmlFromBinary (component.getData(), (int) component.getSize());
}

/// A host state whose component part holds the given bytes.
juce::MemoryBlock hostStateWithComponent (const juce::MemoryBlock& component)
{
    juce::XmlElement head ("VST3PluginState");
    head.createNewChildElement ("IComponent")->addTextElement (component.toBase64Encoding());
    juce::MemoryBlock state;
    juce::AudioProcessor::copyXmlToBinary (head, state);
    return state;
}
} // namespace

// Instance numbers are never reused within a process, so this test needs a
// process of its own: ctest runs it alone, and it comes first in a plain run.
TEST (FreshProcess, ThreeInstancesAreNamedInOrderAndKeepTheirOwnAudio)
{
    ASSERT_EQ (instancesLoaded, 0) << "run alone: --gtest_filter=FreshProcess.*";

    std::array<std::unique_ptr<juce::AudioPluginInstance>, 3> plugins;
    for (size_t i = 0; i < plugins.size(); ++i)
    {
        plugins[i] = loadVelorin();
        ASSERT_NE (plugins[i], nullptr);
    }
    for (size_t i = 0; i < plugins.size(); ++i)
    {
        const auto tree = savedTree (*plugins[i]);
        ASSERT_NE (tree, nullptr) << "instance " << i + 1 << " saved no tree";
        EXPECT_EQ (tree->getTagName(), "VelorinState");
        EXPECT_EQ (tree->getStringAttribute ("instanceName"), "Velorin " + juce::String (i + 1));
    }

    // Blocks interleaved across the instances, each with its own signal: a
    // buffer or engine shared through the module would mix them.
    for (auto& plugin : plugins)
        ASSERT_TRUE (prepare (*plugin, juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo()));
    for (int round = 0; round < 8; ++round)
        for (size_t i = 0; i < plugins.size(); ++i)
            EXPECT_LE (largestDeviation (*plugins[i], 2, 110.0 * (double) (i + 1), 1), 1.0e-6f) << "instance " << i + 1;
}

TEST (LoadedBundle, ShowsTheParametersInHostOrderThenTheBypass)
{
    auto plugin = loadVelorin();
    ASSERT_NE (plugin, nullptr);
    const auto& params = plugin->getParameters();
    ASSERT_EQ (params.size(), 36);

    for (int i = 0; i < 35; ++i)
    {
        const auto& expected = expectedHostOrder[i];
        SCOPED_TRACE (expected.id);
        auto* param = dynamic_cast<juce::HostedAudioProcessorParameter*> (params[i]);
        ASSERT_NE (param, nullptr);
        // Hosts store automation under the hash of the ID string (JUCE's default,
        // sign bit masked); a renamed ID loses every saved automation lane.
        EXPECT_EQ (param->getParameterID(),
                   juce::String (juce::VST3ClientExtensions::convertJuceParameterId (expected.id, true)));
        EXPECT_EQ (param->getName (100), expected.name);
        EXPECT_EQ (param->getCurrentValueAsText(), expected.defaultText);
        EXPECT_EQ (param->getText (param->getDefaultValue(), 100), expected.defaultText);
        EXPECT_EQ (param->getLabel(), expected.label);
        EXPECT_TRUE (param->isAutomatable());
    }

    auto* bypass = plugin->getBypassParameter();
    EXPECT_EQ (bypass, params[35]);
    ASSERT_NE (bypass, nullptr);
    EXPECT_EQ (bypass->getName (100), "Bypass");
    EXPECT_EQ (bypass->getValue(), 0.0f);
}

TEST (LoadedBundle, OffersStereoInputReferenceAndOutputBuses)
{
    auto plugin = loadVelorin();
    ASSERT_NE (plugin, nullptr);

    // Read from the VST3 component itself: the bus type is what makes a host
    // offer the reference as a side-chain input.
    struct : juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }
        Steinberg::Vst::IComponent* component = nullptr;
    } visitor;
    plugin->getExtensions (visitor);
    ASSERT_NE (visitor.component, nullptr);

    using namespace Steinberg::Vst;
    struct Row { BusDirection direction; int index; const char* name; BusType type; };
    const Row rows[] = {
        { kInput, 0, "Input", kMain },
        { kInput, 1, "Reference", kAux },
        { kOutput, 0, "Output", kMain },
    };
    EXPECT_EQ (visitor.component->getBusCount (kAudio, kInput), 2);
    EXPECT_EQ (visitor.component->getBusCount (kAudio, kOutput), 1);
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        BusInfo info {};
        ASSERT_EQ (visitor.component->getBusInfo (kAudio, row.direction, row.index, info), Steinberg::kResultOk);
        EXPECT_EQ (juce::String (juce::CharPointer_UTF16 ((const juce::CharPointer_UTF16::CharType*) info.name)), row.name);
        EXPECT_EQ (info.busType, row.type);
        EXPECT_EQ (info.channelCount, 2);
    }

    EXPECT_EQ (plugin->getBus (true, 1)->getName(), "Reference");
    EXPECT_TRUE (plugin->getBus (true, 1)->isEnabled());
    EXPECT_FALSE (plugin->checkBusesLayoutSupported ({ { juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo() },
                                                       { juce::AudioChannelSet::mono() } }));
}

TEST (LoadedBundle, PassesAudioThroughWithAndWithoutTheReference)
{
    // The engine leaves audio unchanged at its defaults; the reference is only
    // listened to, never mixed in.
    struct Case { const char* what; juce::AudioChannelSet main, reference; };
    const Case cases[] = {
        { "stereo, reference fed", juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo() },
        { "stereo, reference off", juce::AudioChannelSet::stereo(), juce::AudioChannelSet::disabled() },
        { "mono, mono reference fed", juce::AudioChannelSet::mono(), juce::AudioChannelSet::mono() },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto plugin = loadVelorin();
        ASSERT_NE (plugin, nullptr);
        ASSERT_TRUE (prepare (*plugin, c.main, c.reference));
        EXPECT_EQ (plugin->getBus (true, 1)->isEnabled(), ! c.reference.isDisabled());
        EXPECT_EQ (plugin->getTotalNumInputChannels(), c.main.size() + c.reference.size());

        EXPECT_LE (largestDeviation (*plugin, c.main.size(), 220.0, 40), 1.0e-6f);
        plugin->releaseResources();
    }
}

TEST (LoadedBundle, LevelMatchFollowsTheReferenceTheHostFeeds)
{
    // Level match brings the output's power to the reference's, so it shows
    // from outside that the side-chain channels arrive as the reference. Mono
    // sums: the two sines of amplitude 0.5 have a power of 0.0625, the two
    // independent uniform noises in +-0.9 one of 0.135, a gain of
    // sqrt (0.135 / 0.0625) = 1.47.
    struct Case { const char* what; juce::AudioChannelSet reference; double gain; };
    const Case cases[] = {
        { "reference fed", juce::AudioChannelSet::stereo(), 1.47 },
        { "reference off", juce::AudioChannelSet::disabled(), 1.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto plugin = loadVelorin();
        ASSERT_NE (plugin, nullptr);
        ASSERT_TRUE (prepare (*plugin, juce::AudioChannelSet::stereo(), c.reference));
        parameterAt (*plugin, "levelmatch").setValueNotifyingHost (1.0f);

        // Three seconds to settle, the last quarter second measured.
        EXPECT_NEAR (levelRatio (*plugin, 2, 282, 258), c.gain, 0.02 * c.gain);
        plugin->releaseResources();
    }
}

TEST (LoadedBundle, HostParameterChangesReachTheAudio)
{
    // Changes travel from the host's controller to the audio callback in the
    // blocks' parameter queues; the bypass is the wrapper's own.
    struct Change { const char* id; float normalised; };
    struct Case { const char* what; std::vector<Change> changes; bool bypass; std::array<float, 2> gain; };
    const Case cases[] = {
        { "Output at -12.0 dB", { { "output.gain", 0.25f } }, false, { 0.2512f, 0.2512f } },
        { "Invert L", { { "polarity.left", 1.0f } }, false, { -1.0f, 1.0f } },
        { "Invert R and Output at +6.0 dB", { { "polarity.right", 1.0f }, { "output.gain", 0.625f } }, false, { 1.9953f, -1.9953f } },
        { "bypassed, Output at -12.0 dB", { { "output.gain", 0.25f } }, true, { 1.0f, 1.0f } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto plugin = loadVelorin();
        ASSERT_NE (plugin, nullptr);
        ASSERT_TRUE (prepare (*plugin, juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo()));
        for (const auto& change : c.changes)
            parameterAt (*plugin, change.id).setValueNotifyingHost (change.normalised);
        if (c.bypass)
            plugin->getBypassParameter()->setValueNotifyingHost (1.0f);

        // Half a second for the engine's parameter smoothing, then one block measured.
        EXPECT_LE (largestDeviation (*plugin, 2, 220.0, 48, 47, c.gain), 1.0e-3f);
        plugin->releaseResources();
    }
}

TEST (LoadedBundle, SavedStateCarriesParametersAndBypassIntoAnotherInstance)
{
    auto source = loadVelorin();
    auto target = loadVelorin();
    ASSERT_NE (source, nullptr);
    ASSERT_NE (target, nullptr);

    struct Change { const char* id; float normalised; const char* text; };
    const Change changes[] = {
        { "band.gain", 0.5f, "12.0 dB" }, // middle of 0..24 dB
        { "xover.slope", 1.0f, "48 dB" },
        { "polarity.right", 1.0f, "On" },
        { "output.gain", 0.25f, "-12.0 dB" },
    };
    for (const auto& change : changes)
        parameterAt (*source, change.id).setValueNotifyingHost (change.normalised);
    source->getBypassParameter()->setValueNotifyingHost (1.0f);

    juce::MemoryBlock state;
    source->getStateInformation (state);
    target->setStateInformation (state.getData(), (int) state.getSize());

    for (const auto& change : changes)
        EXPECT_EQ (parameterAt (*target, change.id).getCurrentValueAsText(), change.text) << change.id;
    EXPECT_EQ (target->getBypassParameter()->getValue(), 1.0f);

    // Out of bypass, the restored values act on the audio: band and crossover
    // stay neutral, Invert R and Output -12.0 dB apply.
    ASSERT_TRUE (prepare (*target, juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo()));
    target->getBypassParameter()->setValueNotifyingHost (0.0f);
    EXPECT_LE (largestDeviation (*target, 2, 330.0, 48, 47, { 0.2512f, -0.2512f }), 1.0e-3f);
}

TEST (LoadedBundle, UnusableStateLeavesTheInstanceAsItWas)
{
    juce::MemoryBlock garbage (700);
    juce::Random random (99);
    for (size_t i = 0; i < garbage.getSize(); ++i)
        garbage[i] = (char) random.nextInt (256);

    juce::MemoryBlock truncated;
    {
        auto donor = loadVelorin();
        ASSERT_NE (donor, nullptr);
        const auto whole = componentState (*donor);
        ASSERT_GT (whole.getSize(), 64u);
        truncated.append (whole.getData(), whole.getSize() / 2);
    }

    juce::MemoryBlock foreign;
    {
        juce::XmlElement other ("SomeOtherState");
        auto* param = other.createNewChildElement ("PARAM");
        param->setAttribute ("id", "band.gain");
        param->setAttribute ("value", 20.0);
        juce::AudioProcessor::copyXmlToBinary (other, foreign);
    }

    struct Case { const char* what; juce::MemoryBlock component; };
    const Case cases[] = {
        { "random bytes", garbage },
        { "half of a saved state", truncated },
        { "another plug-in's tree", foreign },
        { "nothing", {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto plugin = loadVelorin();
        ASSERT_NE (plugin, nullptr);
        parameterAt (*plugin, "band.gain").setValueNotifyingHost (0.5f);

        const auto state = hostStateWithComponent (c.component);
        plugin->setStateInformation (state.getData(), (int) state.getSize());

        EXPECT_EQ (parameterAt (*plugin, "band.gain").getCurrentValueAsText(), "12.0 dB");
        ASSERT_TRUE (prepare (*plugin, juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo()));
        EXPECT_LE (largestDeviation (*plugin, 2, 440.0, 2), 1.0e-6f);
    }
}

TEST (LoadedBundle, RestoredStateReadsBackOverAnyEarlierValues)
{
    // A host restores into instances whose parameters it has already moved to
    // arbitrary normalised values; every value it then reads back, toggles and
    // choices included, is the stored one, and it hears of every change.
    auto source = loadVelorin();
    ASSERT_NE (source, nullptr);
    struct Change { const char* id; float normalised; };
    const Change changes[] = {
        { "band.gain", 0.5f }, { "xover.slope", 1.0f }, { "listen.mid", 1.0f }, { "monitor", 1.0f },
        { "hp.freq", 0.25f },
    };
    for (const auto& change : changes)
        parameterAt (*source, change.id).setValueNotifyingHost (change.normalised);
    source->getBypassParameter()->setValueNotifyingHost (1.0f);
    juce::MemoryBlock state;
    source->getStateInformation (state);

    struct Listener : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { told.insert (index); }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        std::set<int> told;
    };

    juce::Random random (2026);
    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        auto target = loadVelorin();
        ASSERT_NE (target, nullptr);
        const auto& params = target->getParameters();
        ASSERT_EQ (params.size(), 36);
        std::vector<float> before;
        for (auto* param : params)
        {
            param->setValueNotifyingHost (random.nextFloat());
            before.push_back (param->getValue());
        }

        Listener listener;
        target->addListener (&listener);
        target->setStateInformation (state.getData(), (int) state.getSize());
        target->removeListener (&listener);

        for (int i = 0; i < params.size(); ++i)
        {
            SCOPED_TRACE (params[i]->getName (100).toStdString());
            // Floats travel as their denormalised value in text: a rounding apart.
            const float expected = source->getParameters()[i]->getValue();
            EXPECT_NEAR (params[i]->getValue(), expected, 1.0e-6f);
            if (i < 35 && std::abs (before[(size_t) i] - expected) > 1.0e-6f)
            {
                EXPECT_EQ (listener.told.count (i), 1u) << "changed silently";
            }
        }
    }
}

// A host that loads the plug-in and never shows its window must outlive the
// X server: Xlib ends every process connected to a server that goes. Run by
// x_server_goes_test.sh, which starts the server (its pid in
// VELORIN_X_SERVER_PID) on display :0 of a private namespace, once with
// DISPLAY unset and once with DISPLAY naming it.
TEST (XServerGoes, AHostWhosePluginShowsNoWindowOutlivesIt)
{
    const char* serverPid = std::getenv ("VELORIN_X_SERVER_PID");
    if (serverPid == nullptr)
        GTEST_SKIP() << "run by x_server_goes_test.sh, which starts the X server it ends";

    auto plugin = loadVelorin();
    ASSERT_NE (plugin, nullptr);
    ASSERT_TRUE (prepare (*plugin, juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo()));
    EXPECT_LE (largestDeviation (*plugin, 2, 220.0, 4), 1.0e-6f);
    // The plug-in's message thread runs meanwhile; it would have connected by now.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (500);

    ASSERT_EQ (::kill (static_cast<pid_t> (std::atoi (serverPid)), SIGTERM), 0);
    // The server removes its socket as it ends.
    for (int i = 0; i < 100 && juce::File ("/tmp/.X11-unix/X0").exists(); ++i)
        juce::Thread::sleep (100);
    ASSERT_FALSE (juce::File ("/tmp/.X11-unix/X0").exists()) << "the X server did not end";

    // A connected process ends here, on the first event loop turn that reads the closed connection.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (1000);
    EXPECT_LE (largestDeviation (*plugin, 2, 220.0, 4), 1.0e-6f);
    plugin.reset();
}
