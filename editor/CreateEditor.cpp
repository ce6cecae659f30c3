// Defined with the editor, not the processor: the processor's layer cannot
// see the editor's folder.
#include "VelorinAudioProcessorEditor.h"

juce::AudioProcessorEditor* VelorinAudioProcessor::createEditor()
{
    return new VelorinAudioProcessorEditor (*this);
}
