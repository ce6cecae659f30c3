# The CMake functions that several folders use.

# One layer of the plug-in's shared code: its own sources, compiled once with
# the framework's headers and settings but with no include folder beyond its
# own and those of the layers it names after SEES, so that an include that
# runs back up a layer fails to compile. The objects go into the plug-in's
# shared code (the framework's module sources are compiled only there).
# FOLDER names the layer's include folder when it is not the current one (a
# room of the editor in a folder of its own).
function(velorin_add_layer name)
    cmake_parse_arguments(PARSE_ARGV 1 layer "" "FOLDER" "SOURCES;SEES")
    if(NOT layer_FOLDER)
        set(layer_FOLDER ${CMAKE_CURRENT_SOURCE_DIR})
    endif()
    add_library(${name} OBJECT ${layer_SOURCES})
    target_include_directories(${name}
        PUBLIC ${layer_FOLDER}
        PRIVATE $<TARGET_PROPERTY:juce::juce_core,INTERFACE_INCLUDE_DIRECTORIES>)
    target_compile_definitions(${name} PRIVATE $<TARGET_PROPERTY:Velorin,COMPILE_DEFINITIONS>)
    target_link_libraries(${name}
        PUBLIC ${layer_SEES}
        PRIVATE juce::juce_recommended_config_flags juce::juce_recommended_warning_flags)
    # The flags the framework's modules give the plug-in's own code.
    set_target_properties(${name} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
    target_compile_options(${name} PRIVATE $<$<PLATFORM_ID:Linux>:-pthread>)
    target_link_libraries(Velorin PUBLIC ${name})
endfunction()

# An executable that links the plug-in's shared code, as the deliverables do,
# and sees every layer and the shared test helpers.
function(velorin_add_shared_code_executable name)
    add_executable(${name} ${ARGN})
    target_compile_definitions(${name} PRIVATE $<TARGET_PROPERTY:Velorin,COMPILE_DEFINITIONS>)
    target_include_directories(${name} PRIVATE $<TARGET_PROPERTY:Velorin,INCLUDE_DIRECTORIES>)
    target_link_libraries(${name} PRIVATE Velorin velorin_testsupport)
endfunction()

# Tests that need no window run with no display at all: with DISPLAY unset the
# framework (as patched) opens none, so the X server of a window test running
# beside them, which can end mid-test, is never theirs.
set(VELORIN_NO_DISPLAY "DISPLAY=unset:")

# Processors keep the transform planner's wisdom in the user's cache folder;
# the processors of a test keep theirs in the build folder instead.
set(VELORIN_TEST_CACHE "XDG_CACHE_HOME=set:${CMAKE_BINARY_DIR}/test-cache")

# A test of the plug-in's shared code; its sources bring their main.
function(velorin_add_juce_test name)
    velorin_add_shared_code_executable(${name} ${ARGN})
    target_link_libraries(${name} PRIVATE GTest::gtest)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES ENVIRONMENT_MODIFICATION "${VELORIN_NO_DISPLAY};${VELORIN_TEST_CACHE}")
endfunction()

# A console program that loads the built VST3 bundle the way a host does; its
# path is VELORIN_VST3_BUNDLE. The X error guard lives in processor/tests/host.
function(velorin_add_vst3_test_host target)
    juce_add_console_app(${target} PRODUCT_NAME "${target}")
    target_sources(${target} PRIVATE ${ARGN})
    target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/processor/tests/host)
    get_target_property(bundle Velorin_VST3 JUCE_PLUGIN_ARTEFACT_FILE)
    target_compile_definitions(${target} PRIVATE
        JUCE_PLUGINHOST_VST3=1
        JUCE_USE_CURL=0
        JUCE_WEB_BROWSER=0
        JUCE_USE_FLAC=0
        JUCE_USE_OGGVORBIS=0
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_REPORT_APP_USAGE=0
        VELORIN_VST3_BUNDLE="${bundle}")
    target_link_libraries(${target} PRIVATE
        juce::juce_audio_processors
        juce::juce_recommended_config_flags
        juce::juce_recommended_warning_flags
        ${CMAKE_DL_LIBS})
    add_dependencies(${target} Velorin_VST3)
endfunction()

# A benchmark of JUCE-side code; it brings its own main (the message loop
# must be alive).
function(velorin_add_juce_bench name)
    velorin_add_shared_code_executable(${name} ${ARGN})
    target_link_libraries(${name} PRIVATE benchmark::benchmark)
endfunction()
