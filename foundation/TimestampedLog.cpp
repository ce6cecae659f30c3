/*
 * Adds the stamped line first, then drops the oldest lines beyond the limit.
 */
#include "TimestampedLog.h"

void TimestampedLog::append (const juce::String& text)
{
    stampedLines.push_back (now().formatted ("%H:%M:%S ") + text);
    while (stampedLines.size() > limit)
        stampedLines.pop_front();
}
