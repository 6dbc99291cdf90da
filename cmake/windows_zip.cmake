# The Windows build's package: `cpack` in build/windows gives
# sjis-filters-1.0.0-win64.zip, one folder holding the five programs (the
# windows preset installs them at the top, CMAKE_INSTALL_BINDIR "."),
# README.txt for the users of the programs on Windows (with CR LF line
# ends), LICENSE and the manual pages as HTML in doc/, in the words of
# Windows (man_html.cmake).
find_program(GROFF groff REQUIRED)
set(man_html "")
foreach(prog IN LISTS FILTER_PROGRAMS)
  if(TARGET ${prog} AND EXISTS ${PROJECT_SOURCE_DIR}/man/${prog}.1)
    set(html ${PROJECT_BINARY_DIR}/doc/${prog}.html)
    add_custom_command(
      OUTPUT ${html}
      COMMAND ${CMAKE_COMMAND} -DGROFF=${GROFF} -DIN=${PROJECT_SOURCE_DIR}/man/${prog}.1
              -DOUT=${html} -P ${CMAKE_CURRENT_LIST_DIR}/man_html.cmake
      DEPENDS ${PROJECT_SOURCE_DIR}/man/${prog}.1 ${CMAKE_CURRENT_LIST_DIR}/man_html.cmake
      COMMENT "Manual page ${prog}.1 as HTML" VERBATIM)
    list(APPEND man_html ${html})
  endif()
endforeach()
add_custom_target(man_html ALL DEPENDS ${man_html})
install(FILES ${man_html} DESTINATION doc)
configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/README.txt.in
               ${PROJECT_BINARY_DIR}/README.txt @ONLY NEWLINE_STYLE CRLF)
install(FILES ${PROJECT_BINARY_DIR}/README.txt DESTINATION .)
if(EXISTS ${PROJECT_SOURCE_DIR}/LICENSE)
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION .)
endif()

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME sjis-filters)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME sjis-filters-${PROJECT_VERSION}-win64)
set(CPACK_STRIP_FILES ON)
include(CPack)
