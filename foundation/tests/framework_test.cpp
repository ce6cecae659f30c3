// The framework's number readers and its message-manager lock, where our
// patches to it (scripts/juce-patches) mend them. Every JSON text the product
// reads goes through these readers, Live's replies included.
#include "PumpUntil.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

namespace
{
constexpr auto int32Max = std::numeric_limits<int>::max();
constexpr auto int32Min = std::numeric_limits<int>::min();
constexpr auto int64Max = std::numeric_limits<juce::int64>::max();
constexpr auto int64Min = std::numeric_limits<juce::int64>::min();
constexpr auto infinity = std::numeric_limits<double>::infinity();

// Beyond 64 bits a number reads as the nearest one there is; within them
// (the limits included) as it always did.
TEST (FrameworkNumbers, JsonIntegersSaturateBeyondSixtyFourBits)
{
    const struct
    {
        const char* json;
        juce::int64 expected;
    } cases[] = {
        { "9223372036854775807", int64Max },
        { "-9223372036854775808", int64Min },
        { "9223372036854775808", int64Max },
        { "-9223372036854775809", int64Min },
        { "77777777777777777777", int64Max },
        { "-99999999999999999999999999999999", int64Min },
        { "1234567890123", 1234567890123 },
        { "-2147483649", -2147483649LL },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.json);
        juce::var parsed;
        ASSERT_TRUE (juce::JSON::parse (juce::String ("[") + c.json + "]", parsed).wasOk());
        ASSERT_TRUE (parsed[0].isInt64());
        EXPECT_EQ (static_cast<juce::int64> (parsed[0]), c.expected);
    }

    // Small numbers stay 32-bit values.
    const auto small = juce::JSON::parse ("[2147483647, -2147483647]");
    EXPECT_TRUE (small[0].isInt());
    EXPECT_TRUE (small[1].isInt());
    EXPECT_EQ (static_cast<int> (small[1]), -2147483647);
}

// A minus without a digit after it is no number (it read the next character
// as a digit, and so "[-]" as [-45]).
TEST (FrameworkNumbers, AMinusWithoutADigitIsASyntaxError)
{
    for (const auto* json : { "[-]", "[-x]", "[- ]", "{\"a\": -}" })
    {
        SCOPED_TRACE (json);
        juce::var parsed;
        EXPECT_TRUE (juce::JSON::parse (json, parsed).failed());
    }

    EXPECT_EQ (static_cast<int> (juce::JSON::parse ("[- 5]")[0]), -5);
}

// A double written with every digit it needs reads back as itself, however
// many zeros stand between the point and its first significant digit (they
// counted among the 18 digits kept, and the last digits were lost).
TEST (FrameworkNumbers, DoublesWithZerosAfterThePointReadExactly)
{
    const struct
    {
        const char* text;
        double expected;
    } cases[] = {
        { "0.0013472512345678912", 0.0013472512345678912 },
        { "-0.0001234567890123456", -0.0001234567890123456 },
        { "0.000000000012345678901234567", 0.000000000012345678901234567 },
        { "0.92124232632665526", 0.92124232632665526 },
        { "120.0000000000000142", 120.0000000000000142 },
        { "0.000", 0.0 },
        { "0.0005e3", 0.5 },
        { "0.00012e-3", 1.2e-7 },
        { "1e-320", 0.0 }, // subnormals were never read, and still are not
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (static_cast<double> (juce::JSON::parse (juce::String ("[") + c.text + "]")[0]), c.expected);
        EXPECT_EQ (juce::String (c.text).getDoubleValue(), c.expected);
    }

    juce::String zeros ("0.");
    for (int i = 0; i < 400; ++i)
        zeros << "0";
    EXPECT_EQ (static_cast<double> (juce::JSON::parse ("[" + zeros + "5]")[0]), 0.0) << "far below any double";
}

// An exponent too long for an int reads as beyond any double, whichever way
// its digits would have wrapped.
TEST (FrameworkNumbers, LongExponentsReadAsInfinityOrZero)
{
    const struct
    {
        const char* text;
        double expected;
    } cases[] = {
        { "1e4294967297", infinity },
        { "1e2147483648", infinity },
        { "-1e99999999999999999999", -infinity },
        { "1e-4294967297", 0.0 },
        { "2.5e-2147483648", 0.0 },
        { "1e308", 1e308 },
        { "1e-300", 1e-300 },
        { "12345678901234567890123e-20", 123.45678901234567890123 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (juce::String (c.text).getDoubleValue(), c.expected);
        EXPECT_EQ (static_cast<double> (juce::JSON::parse (juce::String ("[") + c.text + "]")[0]), c.expected);
    }
}

// Texts read as integers saturate at the type's limits, in every encoding
// the framework's strings come in.
TEST (FrameworkNumbers, TextIntegersSaturateAtTheirTypesLimits)
{
    const struct
    {
        const char* text;
        int expected32;
        juce::int64 expected64;
    } cases[] = {
        { "2147483647", int32Max, 2147483647 },
        { "-2147483648", int32Min, -2147483648LL },
        { "2147483648", int32Max, 2147483648LL },
        { "-99999999999", int32Min, -99999999999LL },
        { "  99999999999 tail", int32Max, 99999999999LL },
        { "9223372036854775807", int32Max, int64Max },
        { "-9223372036854775808", int32Min, int64Min },
        { "99999999999999999999", int32Max, int64Max },
        { "-99999999999999999999", int32Min, int64Min },
        { "-42abc", -42, -42 },
        { "abc", 0, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        const juce::String text (c.text);
        EXPECT_EQ (text.getIntValue(), c.expected32);
        EXPECT_EQ (text.getLargeIntValue(), c.expected64);
        EXPECT_EQ (text.toUTF16().getIntValue32(), c.expected32);
        EXPECT_EQ (text.toUTF16().getIntValue64(), c.expected64);
        EXPECT_EQ (text.toUTF32().getIntValue32(), c.expected32);
        EXPECT_EQ (text.toUTF32().getIntValue64(), c.expected64);
    }
}

// The lock taken on the message thread, which holds it already, is released
// by exit(): another thread can take it afterwards.
TEST (FrameworkMessageManagerLock, TakenOnTheMessageThreadIsFreeAgainAfterExit)
{
    const juce::ScopedJuceInitialiser_GUI messageManager;
    const juce::MessageManager::Lock lock;

    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE (round);
        ASSERT_TRUE (lock.tryEnter());
        lock.exit();

        std::atomic<int> taken { -1 };
        std::thread other ([&]
        {
            const bool ok = lock.tryEnter();
            if (ok)
                lock.exit();
            taken = ok ? 1 : 0;
        });
        // The other thread gets the lock when this one, the message thread,
        // runs its loop.
        EXPECT_TRUE (pumpUntil ([&] { return taken >= 0; }, 10000));
        other.join();
        EXPECT_EQ (taken, 1);
    }
}
} // namespace
