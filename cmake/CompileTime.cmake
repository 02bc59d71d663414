# Precompiled headers for the targets whose sources spend most of their
# compile time in Qt's and GoogleTest's headers: each such header is read once
# per target instead of once per source file.
#
#   korvel_precompile(target QT_CORE|QT_SERIAL|QT_WIDGETS|QT_TEST|GTEST|GMOCK...)
#
# Each target names the sets its sources include; every other source is
# compiled with them too, which only ever adds declarations.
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

# The targets that gain, all chosen here: the window and everything built on
# it, the platform and korvel-load, and the test programs (GoogleTest's
# headers cost more than most of the sources that include them).
function(korvel_precompile_targets)
    set(choices
        korvel_window QT_CORE QT_WIDGETS
        korvel_gui_tests QT_CORE QT_WIDGETS QT_TEST GTEST GMOCK
        window-under-wine QT_CORE QT_WIDGETS QT_TEST
        korvel_platform QT_CORE QT_SERIAL
        korvel_cli_options QT_CORE
        korvel-load QT_CORE
        platform_tests QT_CORE QT_SERIAL GTEST
        e2e_tests QT_CORE GTEST
        korvel_cli_tests GTEST
        download_tests GTEST GMOCK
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
