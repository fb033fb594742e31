# Makes the manual pages from the program itself (cmake -P): mfpbox(1) from
# its --help and man/mfpbox.h2m, and one page per command, mfpbox-COMMAND(1),
# from `mfpbox COMMAND --help`; the commands are the ones the program lists,
# so a new command gets its page without an edit here.
# In: MFPBOX, HELP2MAN, SOURCE_DIR (this folder), OUT_DIR, VERSION.
execute_process(COMMAND ${MFPBOX} --completion-words OUTPUT_VARIABLE words RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "mfpbox --completion-words failed")
endif()
string(REPLACE "\n" ";" words "${words}")
set(commands "")
foreach(word IN LISTS words)
  if(word MATCHES "^[a-z]" AND NOT word STREQUAL "help")
    list(APPEND commands ${word})
  endif()
endforeach()

set(see_also "[SEE ALSO]\n")
foreach(command IN LISTS commands)
  string(APPEND see_also ".BR mfpbox\\-${command} (1),\n")
endforeach()
string(APPEND see_also ".B mfpbox help COMMAND\n(the same text as a command's page).\n")

# help2man runs the program for each page: with a sanitizer build, leaks at
# exit must not end it.
set(ENV{ASAN_OPTIONS} detect_leaks=0)
function(make_page out name include help_option version)
  execute_process(COMMAND ${HELP2MAN} --no-info --no-discard-stderr --name ${name}
    --help-option=${help_option} --version-string=${version} --include ${include}
    --output ${out} ${MFPBOX} RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "help2man failed for ${out}")
  endif()
endfunction()

file(READ ${SOURCE_DIR}/mfpbox.h2m main_text)
file(WRITE ${OUT_DIR}/mfpbox-main.h2m "${main_text}\n${see_also}.BR mfp\\-emulator \\-\\-help\n(the device emulator installed beside mfpbox), and the README of tarnwick.\n")
make_page(${OUT_DIR}/mfpbox.1
  "list, fetch and manage the document boxes of a multi-function printer"
  ${OUT_DIR}/mfpbox-main.h2m --help "mfpbox ${VERSION}")

foreach(command IN LISTS commands)
  execute_process(COMMAND ${MFPBOX} help ${command} OUTPUT_VARIABLE text)
  string(REGEX MATCH "^[^\n]*" summary "${text}")
  file(WRITE ${OUT_DIR}/mfpbox-${command}.h2m
    "[DESCRIPTION]\nThe global options of\n.BR mfpbox (1)\napply as well, before or after the command.\n\n[SEE ALSO]\n.BR mfpbox (1),\n.B mfpbox help ${command}\n")
  make_page(${OUT_DIR}/mfpbox-${command}.1 "${summary}" ${OUT_DIR}/mfpbox-${command}.h2m
    "${command} --help" "mfpbox-${command} ${VERSION}")
endforeach()
file(WRITE ${OUT_DIR}/man-pages.stamp "${commands}\n")
