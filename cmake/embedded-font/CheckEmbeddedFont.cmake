# cmake -DGENERATOR=… -DFONT_DIR=… -DRESOURCE_DIR=… -DWORK_DIR=… -P CheckEmbeddedFont.cmake
# Fails when a committed face differs from the one the generator makes from the TTF file now.
file (REMOVE_RECURSE ${WORK_DIR})
file (MAKE_DIRECTORY ${WORK_DIR})

foreach (face DejaVuSans DejaVuSans-Bold)
    execute_process (COMMAND ${GENERATOR} ${FONT_DIR}/${face}.ttf ${WORK_DIR}/${face}.typeface
                     RESULT_VARIABLE result)

    if (NOT result EQUAL 0)
        message (FATAL_ERROR "the generator failed on ${FONT_DIR}/${face}.ttf")
    endif()

    execute_process (COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK_DIR}/${face}.typeface
                             ${RESOURCE_DIR}/${face}.typeface
                     RESULT_VARIABLE differs)

    if (NOT differs EQUAL 0)
        message (FATAL_ERROR "resources/${face}.typeface differs from the data made from ${face}.ttf; "
                             "remake it with scripts/make-embedded-font.sh")
    endif()
endforeach()
