// What the end-to-end test's console hosts share: answer lines on standard
// output, lines read from standard input onto the message thread, the level
// wave a test feeds an instance, and an audio thread at a device's pace.
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace ConsoleHost
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

inline void answer (const juce::String& line)
{
    std::printf ("%s\n", line.replaceCharacters ("\r\n", "  ").toRawUTF8());
    std::fflush (stdout);
}

/// The `where` command's answer: "ok X Y WIDTH HEIGHT", the component on the screen.
inline void answerScreenBounds (const juce::Component& component)
{
    const auto b = component.getScreenBounds();
    answer ("ok " + juce::String (b.getX()) + " " + juce::String (b.getY()) + " " + juce::String (b.getWidth()) + " "
            + juce::String (b.getHeight()));
}

/// Carries out a line "COMMAND N ARGUMENTS" on instance N (counted from 1) of
/// `instances`: "wave" and "where" here, any other command through
/// `own (command, instance, arguments)`, which returns false for a command it
/// does not know. Answers every line; false once the line is "quit".
template <typename Instance, typename Own>
bool handleInstanceLine (const juce::String& line, const std::vector<std::unique_ptr<Instance>>& instances, Own&& own)
{
    const auto command = line.upToFirstOccurrenceOf (" ", false, false);
    auto arguments = line.fromFirstOccurrenceOf (" ", false, false);
    if (command == "quit")
        return false;

    const int number = arguments.upToFirstOccurrenceOf (" ", false, false).getIntValue();
    arguments = arguments.fromFirstOccurrenceOf (" ", false, false);
    if (number < 1 || number > (int) instances.size())
    {
        answer ("error no instance " + juce::String (number));
        return true;
    }
    auto& instance = *instances[(size_t) number - 1];

    if (command == "wave")
    {
        instance.wave.set (arguments);
        answer ("ok");
    }
    else if (command == "where" && instance.editor == nullptr)
        answer ("error instance " + juce::String (number) + "'s window is closed");
    else if (command == "where")
        answerScreenBounds (*instance.editor);
    else if (! own (command, instance, arguments))
        answer ("error unknown command " + command);
    return true;
}

inline double monotonicSeconds()
{
    return std::chrono::duration<double> (std::chrono::steady_clock::now().time_since_epoch()).count();
}

/// A 220 Hz tone whose level follows 0.5 + 0.4 sin(2 pi (t / PERIOD + PHASE)),
/// t being the monotonic clock in seconds; silence until it is set.
struct LevelWave
{
    /// From "PERIOD PHASE", as the `wave` command takes them.
    void set (const juce::String& periodAndPhase)
    {
        phaseOffset = periodAndPhase.fromFirstOccurrenceOf (" ", false, false).getDoubleValue();
        period = periodAndPhase.upToFirstOccurrenceOf (" ", false, false).getDoubleValue();
    }

    /// Writes the tone into the first `channels` channels, at `seconds` on the monotonic clock.
    void fill (juce::AudioBuffer<float>& buffer, int channels, double seconds)
    {
        const double p = period.load();
        if (p <= 0)
            return;
        const double twoPi = juce::MathConstants<double>::twoPi;
        const double level = 0.5 + 0.4 * std::sin (twoPi * (seconds / p + phaseOffset.load()));
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const auto v = (float) (0.5 * level * std::sin (tonePhase));
            tonePhase = std::fmod (tonePhase + twoPi * 220.0 / sampleRate, twoPi);
            for (int ch = 0; ch < juce::jmin (channels, buffer.getNumChannels()); ++ch)
                buffer.setSample (ch, i, v);
        }
    }

    std::atomic<double> period { 0 }, phaseOffset { 0 };
    double tonePhase = 0; // the audio thread's own
};

/// Calls `block` with the monotonic time once per block at the pace of a
/// 48 kHz device until `runs` turns false. A stall brings no burst to catch up.
inline void runAtDevicePace (const std::atomic<bool>& runs, const std::function<void (double)>& block)
{
    const auto blockTime = std::chrono::microseconds ((int) (blockSize / sampleRate * 1e6));
    auto next = std::chrono::steady_clock::now();
    while (runs)
    {
        block (monotonicSeconds());
        next += blockTime;
        std::this_thread::sleep_until (next);
        if (std::chrono::steady_clock::now() - next > std::chrono::milliseconds (200))
            next = std::chrono::steady_clock::now();
    }
}

/// Reads standard input off the message thread and hands each non-empty
/// line, trimmed, to `handle` on it, in order; "quit" at the end of input.
/// Detach the thread at exit: it may wait on input that never comes.
inline std::thread readLinesOntoMessageThread (std::function<void (const juce::String&)> handle)
{
    return std::thread ([handle = std::move (handle)] {
        std::string line;
        while (std::getline (std::cin, line))
        {
            const auto text = juce::String::fromUTF8 (line.c_str()).trim();
            if (text.isNotEmpty())
                juce::MessageManager::callAsync ([handle, text] { handle (text); });
        }
        juce::MessageManager::callAsync ([handle] { handle ("quit"); });
    });
}
} // namespace ConsoleHost
