# korvel_windows_resources(TARGET DESCRIPTION): the manifest, the program's icon
# and its version, compiled by windres into the .exe.
function(korvel_windows_resources target description)
    set(KORVEL_MANIFEST ${PROJECT_SOURCE_DIR}/packaging/windows/korvel.manifest)
    set(KORVEL_ICON ${PROJECT_SOURCE_DIR}/packaging/windows/korvel-bootloader.ico)
    set(KORVEL_DESCRIPTION ${description})
    set(KORVEL_FILE ${target}.exe)
    set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc)
    configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/korvel.rc.in ${rc} @ONLY)
    target_sources(${target} PRIVATE ${rc})
    set_property(SOURCE ${rc} TARGET_DIRECTORY ${target}
                 APPEND PROPERTY OBJECT_DEPENDS ${KORVEL_MANIFEST} ${KORVEL_ICON})
endfunction()
