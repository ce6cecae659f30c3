// The Live link's folders inside a test's temporary folder, laid out as the
// user's are: the settings under config/Ombrafex/Velorin, Live's default
// Remote Scripts folder under Documents.
#pragma once

#include "LiveBridge.h"
#include "TempFolder.h"

class TempLinkFolders
{
public:
    juce::File root() const { return temp.root(); }
    juce::File productData() const { return root().getChildFile ("config/Ombrafex/Velorin"); }
    juce::File documents() const { return root().getChildFile ("Documents"); }
    LiveBridge::Folders folders() const { return { productData(), documents() }; }

private:
    TempFolder temp;
};
