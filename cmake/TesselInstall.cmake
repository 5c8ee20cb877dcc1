# What `cmake --install` puts where a Linux desktop finds it: the program in bin/, its desktop entry
# in share/applications/ and its icon (the maker's emblem) in the hicolor theme, both named by the
# application identifier. The entry names the installed program by its full path, worked out when
# installing, so it starts whatever prefix was given.

include(GNUInstallDirs)

set(TESSEL_APP_ID "com.corvelinstruments.tessel")

install(TARGETS Tessel RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")

set(desktop_entry "${CMAKE_BINARY_DIR}/install/${TESSEL_APP_ID}.desktop")
install(CODE "
    set(TESSEL_APP_ID \"${TESSEL_APP_ID}\")
    if(IS_ABSOLUTE \"${CMAKE_INSTALL_BINDIR}\")
        set(TESSEL_INSTALLED_BINARY \"${CMAKE_INSTALL_BINDIR}/Tessel\")
    else()
        set(TESSEL_INSTALLED_BINARY \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/Tessel\")
    endif()
    configure_file(\"${TESSEL_ROOT}/cmake/templates/tessel.desktop.in\" \"${desktop_entry}\" @ONLY)
")
install(FILES "${desktop_entry}" DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
install(FILES "${TESSEL_ROOT}/resources/icons/CorvelEmblem.svg"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps" RENAME "${TESSEL_APP_ID}.svg")
