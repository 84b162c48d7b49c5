# Runs logcheck in an empty folder: first plainly, then with a 300-character
# text that it raises as a critical error.
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")

execute_process(COMMAND "${LOGCHECK}" WORKING_DIRECTORY "${WORK_DIR}"
                RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "plain run ended with ${rc}")
endif()
file(READ "${WORK_DIR}/logcheck.log" log)
if(NOT log STREQUAL "logcheck started\nNo critical error asked for\nFinished\n")
  message(FATAL_ERROR "unexpected log of the plain run:\n${log}")
endif()

string(REPEAT "0123456789" 30 text)
string(SUBSTRING "${text}" 0 99 cut)
execute_process(COMMAND "${LOGCHECK}" "${text}" WORKING_DIRECTORY "${WORK_DIR}"
                RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
if(NOT rc EQUAL 1)
  message(FATAL_ERROR "critical run ended with ${rc}, not 1")
endif()
file(READ "${WORK_DIR}/logcheck.log" log)
set(expected "^logcheck started\nCritical error occurred at [^\n]*logcheck\\.cpp, [0-9]+\n${cut}\nReady to quit\nExiting\n$")
if(NOT log MATCHES "${expected}")
  message(FATAL_ERROR "unexpected log of the critical run:\n${log}")
endif()
file(GLOB files RELATIVE "${WORK_DIR}" "${WORK_DIR}/*")
if(NOT files STREQUAL "logcheck.log")
  message(FATAL_ERROR "unexpected files: ${files}")
endif()
