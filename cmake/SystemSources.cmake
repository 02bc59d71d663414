# One rule for the two systems. A part X that POSIX systems and Windows do
# each their own way is one header X.h with two halves beside it, XPosix.cpp
# and XWin.cpp; every such pair of a folder is named in one list and the half
# for the system being built is chosen here, nowhere else. In the code, _WIN32
# is the one macro that tells the systems apart.
#
#   korvel_system_sources(library: Part Part... other_library: Part...)
#
# A part that only one system needs is named with its suffix (PartWin) and is
# built for that system alone.
function(korvel_system_sources)
    if(WIN32)
        set(own Win)
        set(other Posix)
    else()
        set(own Posix)
        set(other Win)
    endif()
    set(library)
    foreach(entry IN LISTS ARGN)
        if(entry MATCHES "^(.+):$")
            set(library ${CMAKE_MATCH_1})
        elseif(NOT library)
            message(FATAL_ERROR "korvel_system_sources: ${entry} comes before any library:")
        elseif(entry MATCHES "${own}$")
            target_sources(${library} PRIVATE ${entry}.cpp)
        elseif(NOT entry MATCHES "${other}$")
            target_sources(${library} PRIVATE ${entry}${own}.cpp)
        endif()
    endforeach()
endfunction()
