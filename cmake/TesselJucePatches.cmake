# Mends to faults of the JUCE modules, applied to a copy of Debian's modules in the build folder: the
# module targets are pointed at the copy, so the JUCE library (and the test plug-in) compile it in
# place of /usr/share/juce/modules. Each patch under cmake/juce-patches/ says which fault it mends.
#
# The copy is made and patched only when the modules' version or a patch changed (a stamp file records
# both, and the files the patches touch), so a re-configure touches no file and rebuilds nothing. A new
# copy keeps the original files' times, except for the files patched now or before, so only the units
# that include those are compiled again.

file(GLOB TESSEL_JUCE_PATCHES CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/juce-patches/*.patch")
list(SORT TESSEL_JUCE_PATCHES)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${TESSEL_JUCE_PATCHES}) # an edited patch re-configures

set(TESSEL_JUCE_PATCHED_DIR "${CMAKE_BINARY_DIR}/juce-patched/modules")
set(stamp_file "${TESSEL_JUCE_PATCHED_DIR}/.tessel-patches")

set(stamp "JUCE ${JUCE_VERSION} from ${JUCE_MODULES_DIR}\n")
set(patched_files)
foreach(patch_file IN LISTS TESSEL_JUCE_PATCHES)
    file(SHA256 "${patch_file}" hash)
    get_filename_component(name "${patch_file}" NAME)
    string(APPEND stamp "${name} ${hash}\n")
    file(STRINGS "${patch_file}" targets REGEX "^\\+\\+\\+ b/")
    foreach(target IN LISTS targets)
        string(REGEX REPLACE "^\\+\\+\\+ b/([^\t\r]*).*$" "\\1" target "${target}")
        list(APPEND patched_files "${target}")
    endforeach()
endforeach()
list(REMOVE_DUPLICATES patched_files)
foreach(target IN LISTS patched_files)
    string(APPEND stamp "file ${target}\n")
endforeach()

set(old_stamp "")
if(EXISTS "${stamp_file}")
    file(READ "${stamp_file}" old_stamp)
endif()

if(NOT old_stamp STREQUAL stamp)
    message(STATUS "Copying the JUCE modules to ${TESSEL_JUCE_PATCHED_DIR} and patching them")
    find_program(TESSEL_PATCH patch REQUIRED)
    file(REMOVE_RECURSE "${TESSEL_JUCE_PATCHED_DIR}")
    file(COPY "${JUCE_MODULES_DIR}/" DESTINATION "${TESSEL_JUCE_PATCHED_DIR}")

    foreach(patch_file IN LISTS TESSEL_JUCE_PATCHES)
        execute_process(COMMAND "${TESSEL_PATCH}" -p1 --forward --batch --no-backup-if-mismatch -i "${patch_file}"
                        WORKING_DIRECTORY "${TESSEL_JUCE_PATCHED_DIR}"
                        RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
        if(NOT result EQUAL 0)
            file(REMOVE_RECURSE "${TESSEL_JUCE_PATCHED_DIR}")
            message(FATAL_ERROR "The JUCE patch ${patch_file} does not apply to ${JUCE_MODULES_DIR}:\n${output}")
        endif()
    endforeach()

    # A file patched now or by the patches of the last copy gets a new time, so what was compiled from
    # it is compiled again (the other files keep the times that let their objects stay).
    string(REGEX MATCHALL "file [^\n]+" old_files "${old_stamp}")
    list(TRANSFORM old_files REPLACE "^file " "")
    foreach(target IN LISTS patched_files old_files)
        if(EXISTS "${TESSEL_JUCE_PATCHED_DIR}/${target}")
            file(TOUCH "${TESSEL_JUCE_PATCHED_DIR}/${target}")
        endif()
    endforeach()

    file(WRITE "${stamp_file}" "${stamp}")
endif()

# Every module target (and the SDK header targets the modules use, and the plug-in client's per-format
# targets) now names the copy for its sources and include folders. A unit compiled from the original
# folder would include a header a second time from the copy, which clang, unlike gcc, does not take as
# the same file.
get_property(module_names GLOBAL PROPERTY _juce_module_names)
set(plugin_client_targets juce_audio_plugin_client_utils)
foreach(format AAX ARA AU AUv3 LV2 Standalone Unity VST2 VST3)
    list(APPEND plugin_client_targets juce_audio_plugin_client_${format})
endforeach()
foreach(module IN LISTS module_names plugin_client_targets ITEMS juce_vst3_headers juce_lilv_headers juce_ara_headers)
    if(NOT TARGET ${module})
        continue()
    endif()
    foreach(property INTERFACE_SOURCES INTERFACE_INCLUDE_DIRECTORIES INTERFACE_JUCE_MODULE_PATH)
        get_target_property(value ${module} ${property})
        if(value)
            string(REPLACE "${JUCE_MODULES_DIR}" "${TESSEL_JUCE_PATCHED_DIR}" value "${value}")
            set_target_properties(${module} PROPERTIES ${property} "${value}")
        endif()
    endforeach()
endforeach()
