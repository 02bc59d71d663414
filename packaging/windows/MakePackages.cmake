# cmake -DBUILD_DIR=... -DOUT_DIR=... -DVERSION=... -DSTRIP=... -P MakePackages.cmake
# The Windows build installed into a folder, that folder as a portable zip, and
# the NSIS installer of the same files.
set(name Korvel_Bootloader-${VERSION}-windows-x86_64)
set(stage ${OUT_DIR}/${name})
file(REMOVE_RECURSE ${stage} ${OUT_DIR}/${name}.zip ${OUT_DIR}/${name}-setup.exe)
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${stage} --strip
                OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
# MinGW's runtime comes with its debugging symbols: ten times the library.
file(GLOB_RECURSE libraries ${stage}/*.dll)
execute_process(COMMAND ${STRIP} --strip-unneeded ${libraries} COMMAND_ERROR_IS_FATAL ANY)

execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${name}.zip --format=zip ${name}
                WORKING_DIRECTORY ${OUT_DIR} COMMAND_ERROR_IS_FATAL ANY)

# The uninstaller removes the files it installed, one by one.
file(GLOB_RECURSE installed RELATIVE ${stage} ${stage}/*)
list(SORT installed)
set(deletes "")
foreach(file IN LISTS installed)
    string(REPLACE "/" "\\" file "${file}")
    string(APPEND deletes "Delete \"$INSTDIR\\${file}\"\n")
endforeach()
file(WRITE ${OUT_DIR}/installed-files.nsh "${deletes}")

find_program(MAKENSIS makensis REQUIRED)
execute_process(COMMAND ${MAKENSIS} -V2 -DVERSION=${VERSION} -DSTAGE=${stage}
                        -DOUTFILE=${OUT_DIR}/${name}-setup.exe
                        -DFILE_LIST=${OUT_DIR}/installed-files.nsh
                        ${CMAKE_CURRENT_LIST_DIR}/installer.nsi
                COMMAND_ERROR_IS_FATAL ANY)
