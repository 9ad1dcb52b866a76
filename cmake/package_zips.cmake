# Run by CPack once the Debian package is made (CPACK_POST_BUILD_SCRIPTS, set in
# cmake/package.cmake): the zips for DOS and Windows beside it, or a line that says why one is
# not made.
foreach(zip DOS WINDOWS)
  set(name ${CPACK_DISKTWIN_${zip}_ZIP})
  if(CPACK_DISKTWIN_${zip}_SKIPPED)
    message(STATUS "CPack: ${name} skipped: ${CPACK_DISKTWIN_${zip}_SKIPPED}")
    continue()
  endif()
  foreach(file IN LISTS CPACK_DISKTWIN_${zip}_FILES)
    if(NOT EXISTS ${file})
      message(FATAL_ERROR "CPack: ${name} can't be made: ${file} is missing (build first)")
    endif()
  endforeach()
  execute_process(
    COMMAND ${CPACK_DISKTWIN_PYTHON} ${CPACK_DISKTWIN_PACKAGE_FILES} zip
            ${CPACK_PACKAGE_DIRECTORY}/${name} ${CPACK_DISKTWIN_EPOCH} ${CPACK_DISKTWIN_${zip}_FILES}
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "CPack: ${name} could not be made")
  endif()
  message(STATUS "CPack: - package: ${CPACK_PACKAGE_DIRECTORY}/${name} generated.")
endforeach()
