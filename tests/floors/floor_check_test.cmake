# The floor check against small trees, one a case: each case writes one file with one include
# into an empty tree and runs cmake/check_floors.cmake over it, which must pass, or fail with the
# message given.
#
#   cmake -DCHECK=<cmake/check_floors.cmake> -DWORK=<a scratch folder> -P floor_check_test.cmake
cmake_minimum_required(VERSION 3.22)

# name | file | include line | "" to pass, or what the failure must say
set(cases
  "header-only file of a higher floor|loading/log_files.cpp|#include \"sources/unique_fd.h\"|loading (floor 2) may not include from sources (floor 3)"
  "settings beside the decoder on floor 1|decoder/record_store.h|#include \"settings/user_folders.h\"|decoder (floor 1) may not include from settings (floor 1)"
  "the window from the batch tool|cli/main.cpp|#include \"window/form1.h\"|cli (floor 4) may not include from window (floor 4)"
  "export from analysis, backwards on floor 2|analysis/passes.h|#include \"export/writers.h\"|analysis (floor 2) may not include from export (floor 2)"
  "a tool's header in the core|sources/live_source.cpp|#include \"tools/kiss_log_writer.h\"|sources (floor 3) may not use tools/, which is no floor of the program"
  "a folder reached with ..|network/sharer.cpp|#include \"../sources/stop_wait.h\"|an include reaching out of the folder with .. hides its floor"
  "Qt in the core|views/series_view.h|#include <QString>|views goes without Qt"
  "Qt in the batch tool|cli/live.cpp|#  include <QtCore/QFile>|cli goes without Qt"
  "analysis from export, named in its row|export/analysis_writers.h|#include \"analysis/passes.h\"|"
  "a lower floor|network/sids.h|#include \"settings/station.h\"|"
  "the same folder without its name|decoder/log_reader.cpp|#include \"log_reader.h\"|"
  "a system header in a folder|sources/stream_source.cpp|#include <sys/socket.h>|"
  "Qt in the window|window/form1.h|#include <QMainWindow>|"
  "the tests use every floor|tests/window/form1_test.cpp|#include \"window/form1.h\"|"
)

set(failed "")
set(index 0)
foreach(row IN LISTS cases)
  string(REPLACE "|" ";" fields "${row}")
  list(GET fields 0 name)
  list(GET fields 1 file)
  list(GET fields 2 include_line)
  list(LENGTH fields field_count)
  set(expected "")
  if(field_count GREATER 3)
    list(GET fields 3 expected)
  endif()
  math(EXPR index "${index} + 1")
  set(tree ${WORK}/case${index})
  file(REMOVE_RECURSE ${tree})
  file(WRITE ${tree}/${file} "// a file of the case\n${include_line}\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${tree} -P ${CHECK}
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  file(REMOVE_RECURSE ${tree})
  if(expected STREQUAL "")
    if(NOT status EQUAL 0)
      list(APPEND failed "${name}: refused, should pass:\n${err}")
    endif()
  elseif(status EQUAL 0)
    list(APPEND failed "${name}: passed, should be refused")
  else()
    string(FIND "${err}" "${file}: ${include_line}: ${expected}" at)
    if(at EQUAL -1)
      list(APPEND failed "${name}: refused without \"${file}: ${include_line}: ${expected}\":\n${err}")
    endif()
  endif()
endforeach()

if(failed)
  list(JOIN failed "\n" text)
  message(FATAL_ERROR "${text}")
endif()
message(STATUS "${index} cases as expected")
