// The per-user folders the product writes to. One place decides them, so the
// plug-in, the standalone program and every file the editor and the Live link
// keep agree on where they live.
#pragma once

#include <juce_core/juce_core.h>

namespace UserFolders
{
/// The application-data folder: $XDG_CONFIG_HOME when it names an absolute
/// folder, else ~/.config. (The framework's own choice ignores XDG_CONFIG_HOME.)
juce::File applicationData();

/// The folder of the per-user files: <application data>/Ombrafex/Velorin.
juce::File productData();

/// The folder of the standalone program's settings file: <application data>/Velorin.
juce::File standaloneSettings();

/// The per-user cache folder: $XDG_CACHE_HOME when it names an absolute
/// folder, else ~/.cache (elsewhere the application-data folder). Its
/// content can be rebuilt: a run that finds it empty is only slower.
juce::File cache();

/// The product's cache: <cache>/Ombrafex/Velorin.
juce::File productCache();

/// The user's documents folder (XDG documents folder, else ~/Documents).
juce::File documents();

/// Creates `folder` and every missing folder above it, each owner-only
/// (0700): the product's folders hold one user's settings, secrets and
/// captures, and which feature happens to write first must not decide who
/// may look into them. Folders that exist keep their mode.
juce::Result createOwnerOnly (const juce::File& folder);
} // namespace UserFolders
