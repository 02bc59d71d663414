# The packages cannot rot: every ./run test checks the manual pages against
# --help, the installed layout with the desktop's own validators, the installed
# examples on the installed firmware, and the .debs with lintian. They carry
# the label "package" (ctest -LE package leaves them out).
set(checks ${CMAKE_CURRENT_SOURCE_DIR})

add_test(NAME package.man_pages_match_help
    COMMAND ${checks}/check-man-pages.sh ${man_dir}
            $<TARGET_FILE:korvel-bootloader> $<TARGET_FILE:korvel-load> $<TARGET_FILE:korvel-sim>
            $<TARGET_FILE:korvel-board>)

# cmake --install of this build folder into a scratch prefix
add_test(NAME package.install_tree
    COMMAND ${checks}/check-install-tree.sh ${CMAKE_BINARY_DIR}
            ${CMAKE_CURRENT_BINARY_DIR}/install-check ${KORVEL_APP_ID}
            $<TARGET_FILE:korvel-hexcheck>)

# cpack of this build folder: lintian, dependencies (korvel-load alone pulls no
# GUI library), the same layout under /usr
add_test(NAME package.deb
    COMMAND ${checks}/check-deb.sh ${CMAKE_BINARY_DIR}
            ${CMAKE_CURRENT_BINARY_DIR}/deb-check ${KORVEL_APP_ID})
# Both install this build folder; cpack also rebuilds it if something is stale.
set_tests_properties(package.install_tree package.deb PROPERTIES RESOURCE_LOCK build-folder)
set_tests_properties(package.man_pages_match_help package.install_tree package.deb
    PROPERTIES LABELS package)

# The check above must notice a missing option: korvel-sim's options are not in
# korvel-load's page.
add_test(NAME package.man_check_notices_a_missing_option
    COMMAND ${checks}/check-man-pages.sh ${man_dir} $<TARGET_FILE:korvel-sim>=korvel-load)
set_tests_properties(package.man_check_notices_a_missing_option
    PROPERTIES WILL_FAIL TRUE LABELS package)
