# Writes a text file for DOS: CR LF line ends, plain ASCII.
#   cmake -DIN=x.txt -DOUT=X.TXT [-DGROFF=groff] -P dos_text.cmake
# With GROFF, IN is a manual page, set as plain text (no overstrikes).
if(GROFF)
  execute_process(COMMAND ${GROFF} -man -Tascii -P-cbou ${IN} OUTPUT_VARIABLE text
                  RESULT_VARIABLE rc ERROR_VARIABLE err)
  if(NOT rc EQUAL 0 OR NOT err STREQUAL "")
    message(FATAL_ERROR "groff failed on ${IN}: ${err}")
  endif()
else()
  file(READ ${IN} text)
endif()
if(text MATCHES "[^\t\n -~]")
  message(FATAL_ERROR "${IN} holds more than plain ASCII")
endif()
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUT} "${text}")
