# Where a cold build's time goes, cut with the build's own tools; every choice
# is in this file, applied by korvel_compile_time_choices() once all targets
# exist.
#
# Precompiled headers, for the targets whose sources spend most of their
# compile time in Qt's and GoogleTest's headers: each such header is read once
# per target instead of once per source file.
#
#   korvel_precompile(target QT_CORE|QT_SERIAL|QT_WIDGETS|QT_TEST|GTEST|GMOCK...)
#
# Each target names the sets its sources include; every other source is
# compiled with them too, which only ever adds declarations.
# The compiler cache, when there is one: every build of a source it has
# compiled before (the three builds of ./run test share most sources, and so
# do earlier runs). The settings only widen what counts as a hit: the macros
# the precompiled headers define and __DATE__ are not part of its answer, a
# header made a moment before the compilation (the precompiled one is) may be
# used, and a miss, every compilation on a fresh machine, hashes the
# compiler's own list of included files rather than running the preprocessor
# once more.
option(KORVEL_CCACHE "Compile through ccache when it is installed" ON)
find_program(KORVEL_CCACHE_PROGRAM ccache)
if(KORVEL_CCACHE AND KORVEL_CCACHE_PROGRAM)
    set(korvel_launcher ${CMAKE_COMMAND} -E env
        CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
        CCACHE_DEPEND=true ${KORVEL_CCACHE_PROGRAM})
    set(CMAKE_C_COMPILER_LAUNCHER ${korvel_launcher})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${korvel_launcher})
endif()

# Line tables for debug information in the builds that carry it: backtraces,
# debuggers and the sanitizers' reports still name the file and line, and
# the build takes a fifth less time than with full information. Given after
# the build type's own -g, so it wins.
set(KORVEL_DEBUG_INFO -g1 CACHE STRING
    "Debug information of the Debug and RelWithDebInfo builds: -g1 (line tables) or -g")
add_compile_options("$<$<AND:$<COMPILE_LANGUAGE:C,CXX>,$<CONFIG:Debug,RelWithDebInfo>>:${KORVEL_DEBUG_INFO}>")

set(korvel_pch_QT_CORE <QByteArray> <QCoreApplication> <QDir> <QFile> <QFileInfo> <QObject>
    <QString> <QStringList> <QTemporaryDir> <QTimer>)
set(korvel_pch_QT_SERIAL <QSerialPort>)
set(korvel_pch_QT_WIDGETS <QAction> <QApplication> <QCheckBox> <QComboBox> <QDialog>
    <QGroupBox> <QLabel> <QLineEdit> <QMainWindow> <QProgressBar> <QPushButton> <QWidget>)
set(korvel_pch_QT_TEST <QTest>)
set(korvel_pch_GTEST <gtest/gtest.h>)
set(korvel_pch_GMOCK <gmock/gmock.h>)

function(korvel_precompile target)
    set(headers)
    foreach(set IN LISTS ARGN)
        if(NOT DEFINED korvel_pch_${set})
            message(FATAL_ERROR "korvel_precompile: no header set ${set}")
        endif()
        list(APPEND headers ${korvel_pch_${set}})
    endforeach()
    target_precompile_headers(${target} PRIVATE ${headers})
endfunction()

# Test code unoptimised: the test programs and the fuzz replays are mostly
# GoogleTest's macros and templates, which at -O0 compile in about two thirds
# of the time they take at -O2, and in about 40 % of it under the
# sanitizers. What they test (the libraries and programs) keeps the build's
# own optimisation; the debug information stays. Called at the top of each
# such folder; reaches the targets defined there and below.
function(korvel_unoptimised_test_code)
    add_compile_options(-O0)
endfunction()

# Unity builds (a few sources compiled as one) for the libraries and programs
# whose sources share no file-local names; the window's, the platform's and
# the tests' sources do (helpers of the same name in several files), and stay
# one compilation each.
set(korvel_unity_targets korvel_download korvel_settings korvel_hex korvel_sim_core
    korvel_target_io korvel_cli_report korvel_cli_options korvel-load korvel-board)

function(korvel_compile_time_choices)
    foreach(target IN LISTS korvel_unity_targets)
        if(TARGET ${target})
            set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
        endif()
    endforeach()
    # The targets that gain from precompiled headers: the window and
    # everything built on it, the platform, and the test programs
    # (GoogleTest's headers cost more than most of the sources that include
    # them). Not korvel-load and its options: as one or two unity files each
    # they would compile the headers once more than they read them. Not
    # download_tests: with GoogleTest precompiled, GCC 12
    # inlines std::string's operator+ in PortSetupTest.cpp differently and
    # then warns of bounds it does not pass (-Warray-bounds).
    set(choices
        korvel_window QT_CORE QT_WIDGETS
        korvel_gui_tests QT_CORE QT_WIDGETS QT_TEST GTEST GMOCK
        window-under-wine QT_CORE QT_WIDGETS QT_TEST
        korvel_platform QT_CORE QT_SERIAL
        platform_tests QT_CORE QT_SERIAL GTEST
        e2e_tests QT_CORE GTEST
        korvel_cli_tests GTEST
        korvel_settings_tests GTEST
        korvel_sim_tests GTEST
    )
    set(target)
    set(sets)
    foreach(word IN LISTS choices ITEMS END)
        if(word MATCHES "^[A-Z_]+$" AND NOT word STREQUAL END)
            list(APPEND sets ${word})
            continue()
        endif()
        if(target AND TARGET ${target})
            korvel_precompile(${target} ${sets})
        endif()
        set(target ${word})
        set(sets)
    endforeach()
endfunction()
