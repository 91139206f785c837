# dk4xx-load.exe as a Windows user runs it, through Wine: the run's exit status, a text it must
# print, and no working file left in its folder. An argument "firmware.hex" is a HEX file of the
# first 20 records of the sample, made in that folder.
# Run as: cmake -DEMULATOR=... -DLOADER=... -DSAMPLE=... -DFOLDER=... -DSTATUS=... -DTEXT=...
#   -DARGS=a;b;c -P LoadCommandCheck.cmake
file(REMOVE_RECURSE "${FOLDER}")
file(MAKE_DIRECTORY "${FOLDER}")
file(READ "${SAMPLE}" sample)
string(REGEX MATCHALL ":10[0-9A-Fa-f]+" records "${sample}")
list(SUBLIST records 0 20 records)
list(APPEND records ":00000001FF")
list(JOIN records "\n" text)
file(WRITE "${FOLDER}/firmware.hex" "${text}\n")
execute_process(COMMAND ${EMULATOR} "${LOADER}" ${ARGS}
  WORKING_DIRECTORY "${FOLDER}" RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors TIMEOUT 60)
set(problem "")
if(NOT result STREQUAL "${STATUS}")
  set(problem "dk4xx-load ${ARGS} ended with ${result}, not ${STATUS}")
elseif(NOT "${output}${errors}" MATCHES "${TEXT}")
  set(problem "dk4xx-load ${ARGS} did not say '${TEXT}'")
endif()
file(GLOB left "${FOLDER}/writehex_*" "${FOLDER}/readhex_*")
if(left)
  set(problem "${problem} working files left: ${left}")
endif()
file(REMOVE_RECURSE "${FOLDER}")
if(problem)
  message(FATAL_ERROR "${problem}\n${output}${errors}")
endif()
