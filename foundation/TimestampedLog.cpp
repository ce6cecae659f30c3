#include "EditorTrace.h"

void EditorTrace::append (const juce::String& text)
{
    traceLines.push_back (clock.now().formatted ("%H:%M:%S ") + text);
    while (traceLines.size() > maxLines)
        traceLines.pop_front();
}
