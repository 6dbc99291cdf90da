# Run by cpack (CPACK_PRE_BUILD_SCRIPTS) on the files it has installed for
# the Debian package, before it packs them, to give them the form Debian
# policy asks for:
#  - the programs without the .comment and .note sections that strip leaves
#    (as dh_strip does);
#  - the manual pages compressed with gzip -9n (no name, no time stamp);
#  - /usr/share/doc/sjis-filters/ with the machine-readable copyright file
#    and the package's changelog, compressed alike.
# The variables come from CPackConfig.cmake (cmake/packaging.cmake sets them).
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
set(root "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}")

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "deb_staging: ${ARGN}: ${status}")
  endif()
endfunction()

file(GLOB programs "${root}/bin/*")
foreach(prog IN LISTS programs)
  run("${CPACK_SJIS_STRIP}" --remove-section=.comment --remove-section=.note "${prog}")
endforeach()

file(GLOB_RECURSE pages "${root}/share/man/*.[1-9]")
foreach(page IN LISTS pages)
  run(gzip -9nf "${page}")
endforeach()

set(doc "${root}/share/doc/${CPACK_PACKAGE_NAME}")
file(MAKE_DIRECTORY "${doc}")
file(COPY_FILE "${CPACK_SJIS_DEBIAN_DIR}/copyright" "${doc}/copyright")
file(COPY_FILE "${CPACK_SJIS_DEBIAN_DIR}/changelog" "${doc}/changelog")
run(gzip -9nf "${doc}/changelog")
file(GLOB_RECURSE staged LIST_DIRECTORIES false "${root}/share/doc/*")
foreach(f IN LISTS staged)
  file(CHMOD "${f}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endforeach()
