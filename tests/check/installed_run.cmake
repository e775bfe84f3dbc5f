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
# Each front end has a menu entry whose command starts it, and the entry's icon.
foreach(flow difficulty career)
    set(entry ${PREFIX}/share/applications/carpark-${flow}.desktop)
    if(NOT EXISTS ${entry})
        message(FATAL_ERROR "no desktop entry for the ${flow} flow")
    endif()
    file(STRINGS ${entry} exec REGEX "^Exec=")
    file(STRINGS ${entry} icon REGEX "^Icon=")
    if(NOT exec STREQUAL "Exec=carpark --flow ${flow}")
        message(FATAL_ERROR "${entry}: '${exec}' does not start the ${flow} flow")
    endif()
    string(REPLACE "Icon=" "" icon "${icon}")
    if(NOT EXISTS ${PREFIX}/share/icons/hicolor/scalable/apps/${icon}.svg)
        message(FATAL_ERROR "${entry}: no installed icon ${icon}")
    endif()
    execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=CARPARK_CONTENT
        ${PREFIX}/bin/carpark --flow ${flow} --headless --frames 3 --data-dir ${PREFIX}/data-${flow}
        WORKING_DIRECTORY / RESULT_VARIABLE rc ERROR_VARIABLE err)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "the installed ${flow} entry's command did not start (${rc}): ${err}")
    endif()
endforeach()
