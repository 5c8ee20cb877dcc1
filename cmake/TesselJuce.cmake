# The JUCE modules, compiled once into one static library that the app, the tests, the
# benchmarks and the tools all link. JUCE's own helpers would compile them again per target.

# The modules are compiled from a patched copy (TesselJucePatches.cmake).
include(TesselJucePatches)

set(TESSEL_JUCE_MODULES
    juce_core juce_events juce_data_structures juce_graphics juce_gui_basics juce_gui_extra
    juce_audio_basics juce_audio_devices juce_audio_formats juce_audio_processors juce_audio_utils
    juce_dsp juce_analytics juce_cryptography)

add_library(tessel_juce STATIC)

set(TESSEL_JUCE_DEFINITIONS
    JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_PLUGINHOST_VST3=1
    JUCE_PLUGINHOST_LV2=1
    JUCE_PLUGINHOST_AU=0
    JUCE_PLUGINHOST_VST=0
    JUCE_PLUGINHOST_LADSPA=0
    JUCE_USE_FLAC=1
    JUCE_USE_OGGVORBIS=1
    JUCE_JACK=1
    JUCE_ALSA=1
    JUCE_STRICT_REFCOUNTEDPOINTER=1
    JUCE_SILENCE_XCODE_15_LINKER_WARNING=1
    # No modal loops anywhere: the application uses the asynchronous dialog and file-chooser calls,
    # and tests pump the message queue step by step (tests/support/MessagePump.h).
    JUCE_MODAL_LOOPS_PERMITTED=0)

foreach(module IN LISTS TESSEL_JUCE_MODULES)
    target_link_libraries(tessel_juce PRIVATE juce::${module})
    target_compile_definitions(tessel_juce PUBLIC
        $<TARGET_PROPERTY:juce::${module},INTERFACE_COMPILE_DEFINITIONS>)
    target_include_directories(tessel_juce SYSTEM PUBLIC
        $<TARGET_PROPERTY:juce::${module},INTERFACE_INCLUDE_DIRECTORIES>)
endforeach()

target_compile_definitions(tessel_juce PUBLIC ${TESSEL_JUCE_DEFINITIONS})
target_compile_options(tessel_juce PRIVATE -w)
# Position-independent, so that the in-tree test instrument (a plug-in module) links this same library
# instead of compiling the modules a second time. Without semantic interposition the compiler still
# inlines and calls the library's own functions directly, as it does for an executable.
set_target_properties(tessel_juce PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_compile_options(tessel_juce PRIVATE -fno-semantic-interposition)
target_link_libraries(tessel_juce PUBLIC
    PkgConfig::TESSEL_CODECS PkgConfig::TESSEL_LINUX_DEPS ZLIB::ZLIB Threads::Threads ${CMAKE_DL_LIBS} rt)

# Tessel's JACK client carries the program's name (the framework's default is "JUCEJack"), which is
# what users see in their patchbay. Only the audio-devices unit reads it.
set_source_files_properties("${TESSEL_JUCE_PATCHED_DIR}/juce_audio_devices/juce_audio_devices.cpp"
    TARGET_DIRECTORY tessel_juce
    PROPERTIES COMPILE_DEFINITIONS "JUCE_JACK_CLIENT_NAME=\"Tessel\"")
