// What a host learns about the bundle before it creates an instance: the
// module's entry points and the class list in moduleinfo.json, read with the
// VST3 SDK's own parser, the one hosts use.
#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <public.sdk/source/vst/moduleinfo/moduleinfoparser.h>

#include <algorithm>
#include <dlfcn.h>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// Path of the built bundle, given to the build as `VELORIN_VST3_BUNDLE`.
const juce::File bundle { VELORIN_VST3_BUNDLE };

// Compared as a whole vector, so both order and count must match.
const std::vector<std::string> subCategories { "Fx", "Analyzer", "Filter" };
} // namespace

TEST (Bundle, ModuleExportsTheLinuxEntryPoints)
{
    // The Linux x86_64 binary inside the VST3 bundle layout.
    const auto module = bundle.getChildFile ("Contents/x86_64-linux/Velorin.so");
    ASSERT_TRUE (module.existsAsFile()) << module.getFullPathName();

    // RTLD_LOCAL keeps the module's symbols out of the global namespace for later loads. `dlsym`
    // on the handle still finds them.
    void* handle = dlopen (module.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE (handle, nullptr) << dlerror();
    for (const char* entry : { "GetPluginFactory", "ModuleEntry", "ModuleExit" })
        EXPECT_NE (dlsym (handle, entry), nullptr) << entry;
    dlclose (handle);
}

TEST (Bundle, ModuleInfoNamesTheProcessorAndItsController)
{
    const auto file = bundle.getChildFile ("Contents/Resources/moduleinfo.json");
    ASSERT_TRUE (file.existsAsFile()) << file.getFullPathName();

    const auto text = file.loadFileAsString().toStdString();
    std::ostringstream errors;
    // Returns an empty optional when parsing fails and writes the reasons to `errors`.
    const auto info = Steinberg::ModuleInfoLib::parseJson (text, &errors);
    ASSERT_TRUE (info.has_value()) << errors.str();

    EXPECT_EQ (info->name, "Velorin");
    EXPECT_EQ (info->version, "0.1.0");
    EXPECT_EQ (info->factoryInfo.vendor, "Ombrafex");

    for (const char* category : { "Audio Module Class", "Component Controller Class" })
    {
        SCOPED_TRACE (category);
        // Takes the first class of each category, so a second class of the same category would go
        // unchecked.
        const auto found = std::find_if (info->classes.begin(), info->classes.end(),
                                         [&] (const auto& c) { return c.category == category; });
        ASSERT_NE (found, info->classes.end());
        EXPECT_EQ (found->name, "Velorin");
        EXPECT_EQ (found->vendor, "Ombrafex");
        EXPECT_EQ (found->version, "0.1.0");
        EXPECT_EQ (found->subCategories, subCategories);
    }
}
