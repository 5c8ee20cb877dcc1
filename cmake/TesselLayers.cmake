# The layers of Tessel's own code, lowest first. Each layer is one library built from its folders; it
# links only the layers it names under USES (and through them what those use), so a call upward does
# not link. tools/check-layers.py walks the #include lines of every source against the same table (the
# build runs it before the application links, and a test plants a back-arrow to show it fails), so an
# include upward fails the build even where it would link; it also fails on two file-local functions of
# one name in one unity batch, which would compile as overloads of one function.
#
# tessel_add_layer(<layer> FOLDERS <folders>... [USES <layers>...] [LIBS <targets>...]
#                  [NARROW <layer> <headers>...])
#   FOLDERS  source folders relative to the project root; every .cpp below them is compiled
#   USES     the layers directly below that this one may include and link
#   LIBS     third-party targets it links
#   NARROW   a layer above-or-beside that this one may reach only through the headers listed
#            (views see the processor only through its narrow face)

set_property(GLOBAL PROPERTY TESSEL_LAYER_TABLE "")
set_property(GLOBAL PROPERTY TESSEL_LAYER_SOURCES "")

function(tessel_add_layer layer)
    cmake_parse_arguments(ARG "" "" "FOLDERS;USES;LIBS;NARROW;EXCLUDE" ${ARGN})
    set(patterns)
    foreach(folder IN LISTS ARG_FOLDERS)
        list(APPEND patterns "${folder}/*.cpp")
    endforeach()
    tessel_glob(sources ${patterns})
    foreach(regex IN LISTS ARG_EXCLUDE)
        list(FILTER sources EXCLUDE REGEX "${regex}")
    endforeach()

    set(target tessel_${layer})
    if(sources)
        add_library(${target} STATIC ${sources})
        tessel_configure_target(${target})
        set(scope PUBLIC)
    else()
        add_library(${target} INTERFACE)
        target_include_directories(${target} INTERFACE "${TESSEL_ROOT}" "${TESSEL_ROOT}/source")
        set(scope INTERFACE)
    endif()

    foreach(used IN LISTS ARG_USES)
        target_link_libraries(${target} ${scope} tessel_${used})
    endforeach()
    if(ARG_NARROW)
        list(GET ARG_NARROW 0 narrow_layer)
        target_link_libraries(${target} ${scope} tessel_${narrow_layer})
    endif()
    if(ARG_LIBS)
        target_link_libraries(${target} ${scope} ${ARG_LIBS})
    endif()

    string(REPLACE ";" " " folders "${ARG_FOLDERS}")
    string(REPLACE ";" " " uses "${ARG_USES}")
    string(REPLACE ";" " " narrow "${ARG_NARROW}")
    set_property(GLOBAL APPEND_STRING PROPERTY TESSEL_LAYER_TABLE "${layer} | ${folders} | ${uses} | ${narrow}\n")
    set_property(GLOBAL APPEND PROPERTY TESSEL_LAYER_SOURCES ${sources})
endfunction()

# Writes the table for the include checker and runs it whenever a source of the project changes.
# The application depends on it, so a back-arrow stops the build. It also reads the unity batches
# CMake generated for the layers' targets (in this folder's CMakeFiles; call it where the layers are
# added), so that two file-local functions of one name in one batch stop the build too.
function(tessel_add_layer_check)
    set(table "${CMAKE_BINARY_DIR}/layers.table")
    get_property(rows GLOBAL PROPERTY TESSEL_LAYER_TABLE)
    get_property(layer_sources GLOBAL PROPERTY TESSEL_LAYER_SOURCES)
    file(WRITE "${table}.in" "# layer | folders | uses | narrow layer and its headers\n${rows}")
    configure_file("${table}.in" "${table}" COPYONLY)

    tessel_glob(headers source/*.h common/*.h bluetooth/*.h keyboard/*.h)
    set(stamp "${CMAKE_BINARY_DIR}/layers.checked")
    add_custom_command(OUTPUT "${stamp}"
        COMMAND "${Python3_EXECUTABLE}" "${TESSEL_ROOT}/tools/check-layers.py" --table "${table}" --root "${TESSEL_ROOT}"
                --unity "${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles"
        COMMAND "${CMAKE_COMMAND}" -E touch "${stamp}"
        DEPENDS "${table}" "${TESSEL_ROOT}/tools/check-layers.py" ${headers} ${layer_sources}
        COMMENT "Checking the include edges between layers"
        VERBATIM)
    add_custom_target(tessel_layer_check ALL DEPENDS "${stamp}")
endfunction()
