# cmake -DGROFF=... -P check_pages.cmake PAGE...: fails when groff, with
# every warning on, has anything to say about a page, or formats it to
# nothing.
if(NOT GROFF)
  message(FATAL_ERROR "groff is missing (tools/install-deps installs it)")
endif()
set(failed FALSE)
math(EXPR last "${CMAKE_ARGC} - 1")
foreach(i RANGE 4 ${last})
  set(page ${CMAKE_ARGV${i}})
  execute_process(COMMAND ${GROFF} -ww -man -Tutf8 -P-cbou ${page}
                  OUTPUT_VARIABLE text ERROR_VARIABLE warnings
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR NOT warnings STREQUAL "")
    message(SEND_ERROR "${page}: groff status ${status}\n${warnings}")
    set(failed TRUE)
  elseif(NOT text MATCHES "NAME")
    message(SEND_ERROR "${page}: formatted to no manual page")
    set(failed TRUE)
  endif()
endforeach()
if(failed)
  message(FATAL_ERROR "manual pages with warnings")
endif()
