# The MS-DOS build's package: `cmake --build --preset dos --target dos_zip`
# gives build/dos/sjis-filters-1.0.0-dos.zip, which holds at its top the five
# programs (BRISEL.COM ...), README.TXT for DOS users, LICENSE.TXT and the
# manual pages as plain text in the words of DOS (BRISEL.TXT ...), all text
# in CR LF lines of at most 80 columns, all names 8.3.
find_program(GROFF groff REQUIRED)
find_program(ZIP zip REQUIRED)
set(stage ${PROJECT_BINARY_DIR}/zip)
set(zip_name sjis-filters-${PROJECT_VERSION}-dos.zip)
set(zip_files "")
set(zip_depends "")
foreach(prog IN LISTS FILTER_PROGRAMS)
  string(TOUPPER ${prog} upper)
  add_custom_command(
    OUTPUT ${stage}/${upper}.TXT
    COMMAND ${CMAKE_COMMAND} -E make_directory ${stage}
    COMMAND ${CMAKE_COMMAND} -DGROFF=${GROFF} -DIN=${PROJECT_SOURCE_DIR}/man/${prog}.1
            -DOUT=${stage}/${upper}.TXT -P ${CMAKE_CURRENT_LIST_DIR}/dos_text.cmake
    DEPENDS ${PROJECT_SOURCE_DIR}/man/${prog}.1 ${CMAKE_CURRENT_LIST_DIR}/dos_text.cmake
    COMMENT "Manual page ${prog}.1 as ${upper}.TXT" VERBATIM)
  add_custom_command(
    OUTPUT ${stage}/${upper}.COM
    COMMAND ${CMAKE_COMMAND} -E make_directory ${stage}
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_BINARY_DIR}/bin/${upper}.COM ${stage}/${upper}.COM
    DEPENDS ${prog} ${PROJECT_BINARY_DIR}/bin/${upper}.COM VERBATIM)
  list(APPEND zip_files ${upper}.COM ${upper}.TXT)
  list(APPEND zip_depends ${stage}/${upper}.COM ${stage}/${upper}.TXT)
endforeach()
# README.TXT for DOS users, and LICENSE.TXT: the MIT licence goes with
# every copy.
foreach(text README.TXT LICENSE.TXT)
  if(text STREQUAL README.TXT)
    set(source ${PROJECT_SOURCE_DIR}/packaging/dos/README.TXT)
  else()
    set(source ${PROJECT_SOURCE_DIR}/LICENSE)
  endif()
  add_custom_command(
    OUTPUT ${stage}/${text}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${stage}
    COMMAND ${CMAKE_COMMAND} -DIN=${source} -DOUT=${stage}/${text} -P
            ${CMAKE_CURRENT_LIST_DIR}/dos_text.cmake
    DEPENDS ${source} ${CMAKE_CURRENT_LIST_DIR}/dos_text.cmake VERBATIM)
  list(APPEND zip_files ${text})
  list(APPEND zip_depends ${stage}/${text})
endforeach()
# -X: no extra attributes of this system, -D: no folder entries; made anew
# each time, so that it holds these files only.
add_custom_command(
  OUTPUT ${PROJECT_BINARY_DIR}/${zip_name}
  COMMAND ${CMAKE_COMMAND} -E rm -f ${PROJECT_BINARY_DIR}/${zip_name}
  COMMAND ${ZIP} -q -X -D ${PROJECT_BINARY_DIR}/${zip_name} ${zip_files}
  WORKING_DIRECTORY ${stage}
  DEPENDS ${zip_depends}
  COMMENT "${zip_name}" VERBATIM)
add_custom_target(dos_zip DEPENDS ${PROJECT_BINARY_DIR}/${zip_name})
