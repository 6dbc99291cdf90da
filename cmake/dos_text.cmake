# Writes a text file for DOS: CR LF line ends, plain ASCII, no line longer
# than the 80 columns of a DOS screen (a line of 81 wraps there).
#   cmake -DIN=x.txt -DOUT=X.TXT [-DGROFF=groff] -P dos_text.cmake
# With GROFF, IN is a manual page, set as plain text (no overstrikes) in
# the words of DOS (the register dos, see man/brisel.1), with a narrower
# indent than a terminal's page so that the examples fit.
if(GROFF)
  execute_process(COMMAND ${GROFF} -man -Tascii -P-cbou -rdos=1 -rIN=4n ${IN}
                  OUTPUT_VARIABLE text RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0 OR NOT err STREQUAL "")
    message(FATAL_ERROR "groff failed on ${IN}: ${err}")
  endif()
else()
  file(READ ${IN} text)
endif()
if(text MATCHES "[^\t\n -~]")
  message(FATAL_ERROR "${IN} holds more than plain ASCII")
endif()
if(text MATCHES "\t")
  message(FATAL_ERROR "${IN} holds a tab, whose width DOS programs differ on")
endif()
string(REPEAT "[^\n]" 81 over_80)
string(REGEX MATCH "(^|\n)${over_80}[^\n]*" long "${text}")
if(long)
  string(STRIP "${long}" long)
  message(FATAL_ERROR "${IN} has a line longer than 80 columns: ${long}")
endif()
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUT} "${text}")
