# Installs the program into a fresh prefix and runs it from / with no content option.
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${PREFIX}
    RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cmake --install failed (${rc})")
endif()
if(NOT IS_DIRECTORY ${PREFIX}/share/carpark/content/scenes)
    message(FATAL_ERROR "no content under share/carpark in the installed layout")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=CARPARK_CONTENT
    ${PREFIX}/bin/carpark --headless --frames 3 --data-dir ${PREFIX}/data
    WORKING_DIRECTORY / RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "the installed program did not start (${rc}): ${err}")
endif()
