# Removes the files that the last `cmake --install` of this build installed,
# as listed in install_manifest.txt of the current directory (the build
# directory: `cmake --build BUILD --target uninstall`). Directories are
# left, since they may hold files of other software; a DESTDIR install is
# listed with its DESTDIR.
set(manifest "${CMAKE_CURRENT_BINARY_DIR}/install_manifest.txt")
if(NOT EXISTS "${manifest}")
  message(FATAL_ERROR "uninstall: no ${manifest}: nothing was installed from this build")
endif()
file(STRINGS "${manifest}" files)
set(removed 0)
foreach(f IN LISTS files)
  if(EXISTS "${f}" OR IS_SYMLINK "${f}")
    file(REMOVE "${f}")
    if(EXISTS "${f}" OR IS_SYMLINK "${f}")
      message(FATAL_ERROR "uninstall: could not remove ${f}")
    endif()
    message(STATUS "Removed: ${f}")
    math(EXPR removed "${removed} + 1")
  else()
    message(STATUS "Not there: ${f}")
  endif()
endforeach()
message(STATUS "uninstall: ${removed} files removed")
