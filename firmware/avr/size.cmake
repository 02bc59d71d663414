# Reports how much flash an AVR image takes: a line on the output and, with
# REPORT, in that file. BUDGET is named in the line; LIMIT is named and
# enforced (the script fails above it).
#   cmake -DSIZE_TOOL=avr-size -DELF=image.elf [-DBUDGET=bytes | -DLIMIT=bytes]
#         [-DREPORT=file] -P size.cmake
execute_process(COMMAND ${SIZE_TOOL} ${ELF} OUTPUT_VARIABLE table RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "${SIZE_TOOL} could not read ${ELF}")
endif()
# Berkeley format: a heading, then text, data, bss, ...; flash holds text and data.
string(REGEX MATCH "\n[ \t]*([0-9]+)[ \t]+([0-9]+)" row "${table}")
math(EXPR bytes "${CMAKE_MATCH_1} + ${CMAKE_MATCH_2}")
get_filename_component(name ${ELF} NAME_WE)
if(DEFINED LIMIT)
    set(line "${name}: ${bytes} bytes of flash (limit ${LIMIT})")
elseif(DEFINED BUDGET)
    set(line "${name}: ${bytes} bytes of flash (of ${BUDGET})")
else()
    set(line "${name}: ${bytes} bytes of flash")
endif()
message("${line}")
if(DEFINED REPORT)
    file(WRITE ${REPORT} "${line}\n")
endif()
if(DEFINED LIMIT AND bytes GREATER LIMIT)
    message(FATAL_ERROR "${name} is ${bytes} bytes, more than the ${LIMIT} bytes its boot section has for code")
endif()
