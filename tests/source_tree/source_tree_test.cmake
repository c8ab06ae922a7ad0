# The check that the tests leave the source tree as they found it, against a small tree: one
# case a row, each listing the tree before, doing one thing to it, then judging it.
#
#   cmake -DCHECK=<cmake/source_tree.cmake> -DWORK=<a scratch folder> -P source_tree_test.cmake
cmake_minimum_required(VERSION 3.22)

# name | what is done between the listings | "" to pass, or what the failure must say
set(cases
  "nothing done|none|"
  "a file left at the top|write:veskar1_satnogs_2026-12-01_2026-12-02.txt|left by the tests, or changed by them: veskar1_satnogs_2026-12-01_2026-12-02.txt 5 "
  "a file left in a folder|write:samples/out.csv|left by the tests, or changed by them: samples/out.csv 5 "
  "a hidden file left|write:tests/.stdout|left by the tests, or changed by them: tests/.stdout 5 "
  "a file changed|write:samples/pass.kss|removed or changed by the tests: samples/pass.kss 3 "
  "a file removed|remove:samples/pass.kss|removed or changed by the tests: samples/pass.kss 3 "
  "a file in build|write:build/tests/out.txt|"
  "a file in build-asan|write:build-asan/x.txt|"
  "a file in the run's build folder inside the tree|write:out/of/tree/x.txt|"
  "a file in .git|write:.git/index|"
)

set(failed "")
set(index 0)
foreach(row IN LISTS cases)
  string(REPLACE "|" ";" fields "${row}")
  list(GET fields 0 name)
  list(GET fields 1 action)
  list(LENGTH fields field_count)
  set(expected "")
  if(field_count GREATER 2)
    list(GET fields 2 expected)
  endif()
  math(EXPR index "${index} + 1")
  set(tree ${WORK}/case${index})
  file(REMOVE_RECURSE ${tree})
  file(WRITE ${tree}/samples/pass.kss "abc")
  file(WRITE ${tree}/README.md "read me\n")
  file(WRITE ${tree}/.git/index "git")
  file(MAKE_DIRECTORY ${tree}/build/tests ${tree}/build-asan ${tree}/out/of/tree)
  set(run -DSOURCE_DIR=${tree} -DBINARY_DIR=${tree}/out/of/tree -DLISTING=${WORK}/listing${index})
  execute_process(COMMAND ${CMAKE_COMMAND} ${run} -DMODE=before -P ${CHECK}
                  RESULT_VARIABLE status ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    list(APPEND failed "${name}: the listing before failed:\n${err}")
    continue()
  endif()
  # A second's pause would be needed to see a change of time alone; the sizes differ instead.
  if(action MATCHES "^write:(.*)")
    file(WRITE ${tree}/${CMAKE_MATCH_1} "12345")
  elseif(action MATCHES "^remove:(.*)")
    file(REMOVE ${tree}/${CMAKE_MATCH_1})
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} ${run} -DMODE=after -P ${CHECK}
                  RESULT_VARIABLE status ERROR_VARIABLE err)
  file(REMOVE_RECURSE ${tree})
  if(expected STREQUAL "")
    if(NOT status EQUAL 0)
      list(APPEND failed "${name}: refused, should pass:\n${err}")
    endif()
  elseif(status EQUAL 0)
    list(APPEND failed "${name}: passed, should be refused")
  else()
    string(FIND "${err}" "${expected}" at)
    if(at EQUAL -1)
      list(APPEND failed "${name}: refused without \"${expected}\":\n${err}")
    endif()
  endif()
endforeach()

if(failed)
  foreach(line IN LISTS failed)
    message("${line}")
  endforeach()
  message(FATAL_ERROR "source tree check: cases above not as expected")
endif()
message(STATUS "source tree check: ${index} cases as expected")
