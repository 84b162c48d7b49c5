# Generates each growing layout twice with one seed and compares the files,
# then has the level tool read one back.
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})
foreach(layout race_random basick_simple race01)
  foreach(copy a b)
    execute_process(COMMAND ${RMTOOL} --game ${GAME} generate ${layout} 12345 ${WORK_DIR}/${layout}_${copy}.rlvl
                    RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
      message(FATAL_ERROR "generate ${layout} failed: ${result}")
    endif()
  endforeach()
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK_DIR}/${layout}_a.rlvl ${WORK_DIR}/${layout}_b.rlvl
                  RESULT_VARIABLE same)
  if(NOT same EQUAL 0)
    message(FATAL_ERROR "${layout} with one seed gave two different levels")
  endif()
  execute_process(COMMAND ${RMTOOL} --game ${GAME} dump ${WORK_DIR}/${layout}_a.rlvl RESULT_VARIABLE result
                  OUTPUT_QUIET ERROR_QUIET)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "the level of ${layout} does not load: ${result}")
  endif()
endforeach()
