/*
 * Hands out the process's real clocks as one function-local static, so every caller of system()
 * shares a single instance made on first use.
 */
#include "EditorClock.h"

namespace
{
class SystemClock final : public EditorClock
{
public:
    juce::uint32 millisecondCounter() override { return juce::Time::getMillisecondCounter(); }
    double highResolutionMs() override { return juce::Time::getMillisecondCounterHiRes(); }
    juce::Time now() override { return juce::Time::getCurrentTime(); }
};
} // namespace

EditorClock& EditorClock::system()
{
    static SystemClock clock;
    return clock;
}
