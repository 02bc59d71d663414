# One manual page from a program's --help and a hand-kept include file:
#   cmake -DPROGRAM=... -DINCLUDE=... -DOUTPUT=dir/name.1 [-DVERSION_STRING=...] -P MakeManPage.cmake
# writes OUTPUT and OUTPUT.gz (gzip -9n, as Debian wants it).
set(args --no-info --include=${INCLUDE} --output=${OUTPUT})
if(VERSION_STRING)
    # for a program whose --version means something else
    list(APPEND args --version-string=${VERSION_STRING})
endif()
execute_process(COMMAND help2man ${args} ${PROGRAM} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "help2man failed for ${PROGRAM}")
endif()

# A --help without an "Options:" heading leaves the option list inside
# DESCRIPTION; give it its own section, as readers of manual pages expect.
file(READ ${OUTPUT} page)
if(NOT page MATCHES "\n\\.SH OPTIONS\n")
    string(FIND "${page}" "\n.TP\n" first_option)
    if(first_option GREATER -1)
        string(SUBSTRING "${page}" 0 ${first_option} head)
        string(SUBSTRING "${page}" ${first_option} -1 tail)
        file(WRITE ${OUTPUT} "${head}\n.SH OPTIONS${tail}")
    endif()
endif()

# --help ends with the exit statuses in one paragraph; a page whose include
# gives them their own section says them there alone.
file(READ ${OUTPUT} page)
if(page MATCHES "\n\\.SH \"EXIT STATUS\"\n")
    string(REGEX REPLACE "(\n\\.PP)?\nExit status:[^\n]*(\n[^.\n][^\n]*)*" "" page "${page}")
    file(WRITE ${OUTPUT} "${page}")
endif()

execute_process(COMMAND gzip -9n -f -k ${OUTPUT} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip failed for ${OUTPUT}")
endif()
