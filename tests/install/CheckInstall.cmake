# Installs the build BUILD_DIR into PREFIX and checks the tree: the program, the desktop entry that
# starts it by its installed path and names the icon, the icon in the hicolor theme, and (when
# desktop-file-validate is there, VALIDATE) an entry that desktop-file-validate finds well formed.

file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "cmake --install failed:\n${output}")
endif()

set(failures "")
set(binary "${PREFIX}/bin/Tessel")
set(entry "${PREFIX}/share/applications/${APP_ID}.desktop")
set(icon "${PREFIX}/share/icons/hicolor/scalable/apps/${APP_ID}.svg")

execute_process(COMMAND test -f "${binary}" -a -x "${binary}" RESULT_VARIABLE missing)
if(NOT missing EQUAL 0)
    string(APPEND failures "\n  no executable program at bin/Tessel")
endif()

if(NOT EXISTS "${icon}")
    string(APPEND failures "\n  no icon at share/icons/hicolor/scalable/apps/${APP_ID}.svg")
else()
    file(READ "${icon}" svg)
    if(NOT svg MATCHES "<svg[ >]")
        string(APPEND failures "\n  the icon is not an SVG image")
    endif()
endif()

if(NOT EXISTS "${entry}")
    string(APPEND failures "\n  no desktop entry at share/applications/${APP_ID}.desktop")
else()
    file(READ "${entry}" text)
    foreach(line "[Desktop Entry]" "Type=Application" "Name=Tessel" "Exec=${binary}" "Icon=${APP_ID}")
        string(FIND "${text}" "\n${line}\n" at)
        string(FIND "${text}" "${line}\n" first)
        if(at EQUAL -1 AND NOT first EQUAL 0)
            string(APPEND failures "\n  the entry lacks the line ${line}")
        endif()
    endforeach()

    if(VALIDATE)
        execute_process(COMMAND "${VALIDATE}" "${entry}" RESULT_VARIABLE invalid OUTPUT_VARIABLE report ERROR_VARIABLE report)
        if(NOT invalid EQUAL 0 OR NOT report STREQUAL "")
            string(APPEND failures "\n  desktop-file-validate: ${report}")
        endif()
    else()
        message(STATUS "desktop-file-validate not found: the entry's syntax is not checked")
    endif()
endif()

if(failures)
    message(FATAL_ERROR "The installed tree in ${PREFIX} is not what a desktop needs:${failures}")
endif()
message(STATUS "Installed tree in ${PREFIX} checked")
