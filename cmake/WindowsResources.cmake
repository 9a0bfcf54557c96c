# Windows resources for the two executables: the long-path manifest and a version block for
# both, the program icon for the window program.
enable_language(RC)

function(tandrel_windows_resources target description icon)
    set(TANDREL_MANIFEST ${CMAKE_SOURCE_DIR}/cmake/windows/tandrel.manifest)
    set(TANDREL_DESCRIPTION "${description}")
    set(TANDREL_ICON_LINE "")
    if(icon)
        set(TANDREL_ICON_LINE "IDI_ICON1 ICON \"${icon}\"")
    endif()
    set(rc ${CMAKE_BINARY_DIR}/windows/${target}.rc)
    configure_file(${CMAKE_SOURCE_DIR}/cmake/windows/tandrel.rc.in ${rc} @ONLY)
    target_sources(${target} PRIVATE ${rc})
endfunction()

tandrel_windows_resources(tandrel-join "Tandrel folder join, command line" "")
if(TARGET tandrel)
    tandrel_windows_resources(tandrel "Tandrel" ${CMAKE_SOURCE_DIR}/assets/icons/tandrel.ico)
endif()
