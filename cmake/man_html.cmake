# Writes a manual page as HTML for the Windows zip:
#   cmake -DGROFF=... -DIN=x.1 -DOUT=x.html -P man_html.cmake
# The register windows set to 1 gives the pages' Windows passages (the
# console, cmd.exe, fc /b) in place of the POSIX ones. groff's comment with
# the time of the run is dropped, so that the same page gives the same file.
execute_process(COMMAND ${GROFF} -man -rwindows=1 -Thtml ${IN} OUTPUT_VARIABLE html RESULT_VARIABLE rc
                ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR NOT err STREQUAL "")
  message(FATAL_ERROR "groff failed on ${IN}: ${err}")
endif()
string(REGEX REPLACE "<!-- CreationDate:[^\n]*-->\n" "" html "${html}")
file(WRITE ${OUT} "${html}")
