# Helpers that keep the per-folder CMake lists short. New source files are picked up by the
# globs below (CONFIGURE_DEPENDS re-runs the glob at build time), so adding a file needs no edit.

set(TESSEL_ROOT "${CMAKE_CURRENT_LIST_DIR}/..")
cmake_path(NORMAL_PATH TESSEL_ROOT)

# tessel_glob(<var> <patterns>...): sorted source list relative to the project root.
function(tessel_glob var)
    set(patterns)
    foreach(p IN LISTS ARGN)
        list(APPEND patterns "${TESSEL_ROOT}/${p}")
    endforeach()
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${patterns})
    list(SORT found)
    set(${var} ${found} PARENT_SCOPE)
endfunction()

# Settings that every target built from the project's own sources shares.
function(tessel_configure_target target)
    target_link_libraries(${target} PRIVATE tessel_warnings)
    target_include_directories(${target} PUBLIC "${TESSEL_ROOT}" "${TESSEL_ROOT}/source")
endfunction()

# tessel_precompile(<target> [GUI] [TESTS]): the headers that nearly every unit of the target parses
# (the standard library, the framework's modules, GoogleTest) compiled once instead of once per unit,
# which is most of a unit's compile time. GUI takes the framework's graphical and audio modules, as the
# upper layers, the tests and the benchmarks include them; without it the lower layers get only the
# core modules. Every target is built with the same compile options, and the few definitions that only
# some targets add (paths of test files, which backends are built) are not read by these headers, so
# each set of headers is compiled once for the whole build: the first target that asks for a set makes
# it and the later ones reuse it. A target of a few units does not make a set of its own. A unit that
# sets the framework's configuration macros before its includes opts out with the source property
# SKIP_PRECOMPILE_HEADERS.
function(tessel_precompile target)
    cmake_parse_arguments(ARG "GUI;TESTS" "" "" ${ARGN})
    set(set_name "core")
    set(headers <algorithm> <array> <atomic> <cmath> <cstdint> <functional> <map> <memory> <optional>
                <string> <vector> <fmt/format.h>
                <juce_core/juce_core.h> <juce_events/juce_events.h> <juce_data_structures/juce_data_structures.h>)
    if(ARG_GUI)
        string(APPEND set_name "_gui")
        list(APPEND headers <juce_audio_utils/juce_audio_utils.h> <juce_gui_extra/juce_gui_extra.h>)
    endif()
    if(ARG_TESTS)
        string(APPEND set_name "_tests")
        list(APPEND headers <gtest/gtest.h>)
    endif()
    get_property(donor GLOBAL PROPERTY TESSEL_PRECOMPILED_${set_name})
    if(donor)
        target_precompile_headers(${target} REUSE_FROM ${donor})
        return()
    endif()
    get_target_property(sources ${target} SOURCES)
    list(FILTER sources INCLUDE REGEX "\\.cpp$")
    list(LENGTH sources count)
    if(count LESS 4)
        return()
    endif()
    target_precompile_headers(${target} PRIVATE ${headers})
    set_property(GLOBAL PROPERTY TESSEL_PRECOMPILED_${set_name} ${target})
endfunction()

# tessel_add_gtest(<name> SOURCES <files>... [LIBS <targets>...] [LABELS <labels>...] [SERIAL] [WINDOWS] [ALONE])
# One GoogleTest executable, its cases registered with ctest one by one. SERIAL (tests that move the
# pointer or inject keys) and WINDOWS (tests that open windows and depend on focus) give each case an
# X display of its own: tools/ctest-x.sh starts the displays and ctest hands them out as the resource
# "xdisplay", so such cases run side by side without disturbing each other. Under a plain ctest they
# take turns on the shared display instead (tests/support/TestDisplay). ALONE runs each case beside no
# other test, on the shared display: runs of the real program, which wait on the wall clock for what
# other processes do and would miss it on a machine that other tests load.
function(tessel_add_gtest name)
    cmake_parse_arguments(ARG "SERIAL;WINDOWS;ALONE" "" "SOURCES;LIBS;LABELS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    tessel_configure_target(${name})
    target_link_libraries(${name} PRIVATE tessel_test_main ${ARG_LIBS})
    target_compile_options(${name} PRIVATE ${TESSEL_TEST_COMPILE_OPTIONS})
    tessel_precompile(${name} GUI TESTS)
    set(props LABELS "${ARG_LABELS}" ENVIRONMENT "TESSEL_TEST_OUTPUT=${CMAKE_BINARY_DIR}/test-output")
    if(ARG_ALONE)
        list(APPEND props RUN_SERIAL TRUE)
    elseif(ARG_SERIAL OR ARG_WINDOWS)
        list(APPEND props ENVIRONMENT_MODIFICATION "TESSEL_TEST_OWN_DISPLAY=set:1" RESOURCE_GROUPS "xdisplay:1")
    endif()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 PROPERTIES ${props})
endfunction()

# tessel_add_fuzz_target(<name> SOURCES <files>... [LIBS <targets>...])
# A libFuzzer entry point (LLVMFuzzerTestOneInput). With TESSEL_FUZZ it links libFuzzer; otherwise it
# links a small driver that replays the seed corpus and a bounded run of mutated inputs, as a ctest case.
function(tessel_add_fuzz_target name)
    cmake_parse_arguments(ARG "" "RUNS" "SOURCES;LIBS" ${ARGN})
    if(NOT ARG_RUNS)
        set(ARG_RUNS 20000)
    endif()
    add_executable(fuzz_${name} ${ARG_SOURCES})
    tessel_configure_target(fuzz_${name})
    target_link_libraries(fuzz_${name} PRIVATE ${ARG_LIBS})
    set(corpus "${TESSEL_ROOT}/tests/fuzz/corpus/${name}")
    if(TESSEL_FUZZ)
        target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
        # tools/fuzz.sh builds only this target: the fuzz targets and what they link.
        if(NOT TARGET tessel_fuzz_all)
            add_custom_target(tessel_fuzz_all)
        endif()
        add_dependencies(tessel_fuzz_all fuzz_${name})
    else()
        target_link_libraries(fuzz_${name} PRIVATE tessel_fuzz_driver)
        add_test(NAME fuzz_${name} COMMAND fuzz_${name} -runs=${ARG_RUNS} -seed=1 -timeout=5 "${corpus}")
        set_tests_properties(fuzz_${name} PROPERTIES LABELS fuzz)
    endif()
endfunction()
