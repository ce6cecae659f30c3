// Writing requests to the control-surface script for it to run unattended:
// what a bridge that goes still has to get into the set. Nobody reads an
// answer; the script writes none for such a request.
#pragma once

#include <juce_core/juce_core.h>

namespace ScriptHandOff
{
/// Connects to the script on loopback `port` and writes `envelopes` (each
/// the text of one request marked unattended), in order, then closes the
/// connection. Spends at most limitMs, connecting included, and never waits
/// for the script to read beyond that. Answers how many envelopes went out
/// whole, from the first: the script gets exactly those.
int write (int port, const juce::StringArray& envelopes, int limitMs);
} // namespace ScriptHandOff
