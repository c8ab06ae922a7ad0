# The include roots of the core's libraries, one case a row: a file of one line including a
# header, compiled with the include folders the build gives a library, must build or must fail
# for want of the header. A library sees its own folder and those of the libraries it links,
# nothing else, so an include reaching a floor it does not link fails to build.
#
#   cmake -DCXX=<compiler> -DROOTS=<folder of <library>.includes> -DWORK=<scratch> -P ...
cmake_minimum_required(VERSION 3.22)

# library | header | builds or refused
set(cases
  "loading|sources/unique_fd.h|refused"
  "loading|decoder/record_store.h|builds"
  "loading|settings/user_folders.h|refused"
  "views|decoder/catalogue.h|builds"
  "decoder|views/record_time.h|refused"
  "analysis|views/record_time.h|builds"
  "analysis|export/writers.h|refused"
  "export|analysis/passes.h|builds"
  "sources|export/writers.h|refused"
  "sources|loading/frame_dump.h|builds"
  "network|sources/stop_wait.h|refused"
  "network|cli/options.h|refused"
  "network|settings/station.h|builds"
)

file(MAKE_DIRECTORY ${WORK})
set(failed "")
set(tried 0)
foreach(row IN LISTS cases)
  string(REPLACE "|" ";" fields "${row}")
  list(GET fields 0 library)
  list(GET fields 1 header)
  list(GET fields 2 expected)
  if(NOT EXISTS ${ROOTS}/${library}.includes)
    continue()  # a library this build goes without (the sources and network on Windows)
  endif()
  math(EXPR tried "${tried} + 1")
  file(READ ${ROOTS}/${library}.includes folders)
  set(flags "")
  foreach(folder IN LISTS folders)
    list(APPEND flags "-I${folder}")
  endforeach()
  set(source ${WORK}/case${tried}.cpp)
  file(WRITE ${source} "#include \"${header}\"\n")
  execute_process(COMMAND ${CXX} -std=c++20 -fsyntax-only ${flags} ${source}
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  file(REMOVE ${source})
  if(expected STREQUAL "builds" AND NOT status EQUAL 0)
    list(APPEND failed "${library} including ${header} should build:\n${err}")
  elseif(expected STREQUAL "refused")
    if(status EQUAL 0)
      list(APPEND failed "${library} including ${header} built; its include root should refuse it")
    elseif(NOT err MATCHES "${header}: No such file or directory")
      list(APPEND failed "${library} including ${header} failed, but not for want of it:\n${err}")
    endif()
  endif()
endforeach()

if(failed)
  foreach(line IN LISTS failed)
    message("${line}")
  endforeach()
  message(FATAL_ERROR "include roots: cases above not as expected")
endif()
message(STATUS "include roots: ${tried} cases as expected")
