# Installation layout (GNUInstallDirs): the programs go to bin/, installed by
# each program's own CMakeLists.txt, their manual pages to share/man/man1/
# and the examples to share/doc/sjis-filters/examples/. The Debian package
# holds the same files: debian/rules builds it with debhelper from this
# install (scripts/package.sh). A Windows build packs a zip instead
# (windows_zip.cmake).

if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/windows_zip.cmake)
  return()
endif()

foreach(prog IN LISTS FILTER_PROGRAMS)
  install(FILES ${PROJECT_SOURCE_DIR}/man/${prog}.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
# The sample texts and the commands that use them (examples/README.md).
file(GLOB example_files ${PROJECT_SOURCE_DIR}/examples/*)
install(FILES ${example_files} DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/sjis-filters/examples)

set(CPACK_PACKAGE_NAME sjis-filters)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# The source release: `cpack --config CPackSourceConfig.cmake` in a build
# directory packs the tree, less what git ignores, as
# sjis-filters-VERSION.tar.gz (scripts/source_release.sh builds and tests it).
set(CPACK_SOURCE_GENERATOR TGZ)
set(CPACK_SOURCE_PACKAGE_FILE_NAME ${CPACK_PACKAGE_NAME}-${PROJECT_VERSION})
# (The patterns are written into CPackSourceConfig.cmake as they are and read
# again, so each backslash of the escaped source path is doubled.)
string(REGEX REPLACE "([][+.*?()^$|\\])" "\\\\\\\\\\1" source_re "${PROJECT_SOURCE_DIR}")
set(CPACK_SOURCE_IGNORE_FILES "/[.]git(/|$)" "^${source_re}/build[^/]*/" "^${source_re}/out/" "[.]deb$")
include(CPack)

# `cmake --build BUILD --target uninstall` removes what `cmake --install`
# installed from that build, as listed in BUILD/install_manifest.txt.
add_custom_target(uninstall COMMAND ${CMAKE_COMMAND} -P ${PROJECT_SOURCE_DIR}/cmake/uninstall.cmake
                  WORKING_DIRECTORY ${PROJECT_BINARY_DIR} VERBATIM)

# Installs this build into a temporary prefix and runs every installed
# program on the examples, with the commands of examples/README.md (under
# the emulator of a build for another processor).
if(BUILD_TESTING)
  add_test(NAME install
           COMMAND bash ${PROJECT_SOURCE_DIR}/tests/install_test.sh ${PROJECT_BINARY_DIR}
                   ${PROJECT_SOURCE_DIR} ${CMAKE_COMMAND} ${CMAKE_CROSSCOMPILING_EMULATOR})
  set_tests_properties(install PROPERTIES LABELS install)
endif()
