# Cross-compiling for 64-bit Windows with MinGW-w64 from Debian
# (g++-mingw-w64-x86-64-posix: the variant with std::thread): the programs
# (preset mingw-w64) and the Qt they are built on (qt-mingw-w64/build-qt.sh).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(korvel_mingw_triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${korvel_mingw_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${korvel_mingw_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${korvel_mingw_triple}-windres)
set(CMAKE_AR ${korvel_mingw_triple}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${korvel_mingw_triple}-gcc-ranlib-posix CACHE FILEPATH "")

# Libraries and packages for the target only: the build machine's Qt and
# GoogleTest are Linux binaries. CMAKE_PREFIX_PATH adds a Qt built for Windows
# (with QT_HOST_PATH=/usr for its build tools); its folders become find roots
# too, or the ONLY modes below would look for them under the MinGW folder.
set(CMAKE_FIND_ROOT_PATH /usr/${korvel_mingw_triple} ${CMAKE_PREFIX_PATH})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The compiler's own runtime goes into each program, so that a program runs
# from any folder (and under Wine) without the MinGW DLLs beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# ctest and test discovery start the programs through Wine when it is there.
find_program(KORVEL_WINE NAMES wine wine64)
if(KORVEL_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${KORVEL_WINE})
endif()
