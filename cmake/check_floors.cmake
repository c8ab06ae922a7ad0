# Reads every #include of the program's folders against the floors of cmake/floors.cmake and
# fails, naming each file and include, when one reaches a higher floor, a folder of its own floor
# that its row does not name, the tests or tools, or Qt from a folder that must go without it.
# Catches what the include roots cannot: a header that only the floors above ever compile.
#
#   cmake -DSOURCE_DIR=<the tree to check> -P cmake/check_floors.cmake
cmake_minimum_required(VERSION 3.22)
if(NOT SOURCE_DIR)
  message(FATAL_ERROR "usage: cmake -DSOURCE_DIR=<tree> -P check_floors.cmake")
endif()
include(${CMAKE_CURRENT_LIST_DIR}/floors.cmake)

set(program_folders "")
foreach(floor IN LISTS VESKAR1_FLOORS)
  list(APPEND program_folders ${VESKAR1_FLOOR_${floor}})
endforeach()

set(faults "")
set(files_read 0)
set(includes_read 0)
foreach(folder IN LISTS program_folders)
  if(NOT IS_DIRECTORY ${SOURCE_DIR}/${folder})
    continue()
  endif()
  file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR}
       ${SOURCE_DIR}/${folder}/*.h ${SOURCE_DIR}/${folder}/*.hpp ${SOURCE_DIR}/${folder}/*.cpp)
  list(SORT sources)
  foreach(source IN LISTS sources)
    math(EXPR files_read "${files_read} + 1")
    file(STRINGS ${SOURCE_DIR}/${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
    foreach(line IN LISTS lines)
      if(NOT line MATCHES "#[ \t]*include[ \t]*([<\"])([^>\"]+)[>\"]")
        continue()
      endif()
      math(EXPR includes_read "${includes_read} + 1")
      set(quoted "${CMAKE_MATCH_1}")
      set(header "${CMAKE_MATCH_2}")
      set(fault "")
      if(header MATCHES "^Q|^qcustomplot" AND quoted STREQUAL "<")
        if(folder IN_LIST VESKAR1_QT_FREE)
          set(fault "${folder} goes without Qt")
        endif()
      elseif(header MATCHES "(^|/)\\.\\./")
        set(fault "an include reaching out of the folder with .. hides its floor")
      elseif(header MATCHES "^([A-Za-z0-9_]+)/")
        set(target_folder "${CMAKE_MATCH_1}")
        # A system header in angle brackets (<sys/socket.h>) is none of the program's.
        if(quoted STREQUAL "\"" OR target_folder IN_LIST program_folders
           OR target_folder MATCHES "^(tests|tools|bench|fuzz)$")
          veskar1_may_include(${folder} ${target_folder} allowed)
          if(NOT allowed)
            veskar1_floor_of(${folder} from_floor)
            veskar1_floor_of(${target_folder} to_floor)
            if(to_floor STREQUAL "")
              string(CONCAT fault "${folder} (floor ${from_floor}) may not use "
                     "${target_folder}/, which is no floor of the program")
            else()
              string(CONCAT fault "${folder} (floor ${from_floor}) may not include from "
                     "${target_folder} (floor ${to_floor})")
            endif()
          endif()
        endif()
      endif()
      if(fault)
        string(STRIP "${line}" shown)
        list(APPEND faults "${source}: ${shown}: ${fault}")
      endif()
    endforeach()
  endforeach()
endforeach()

if(faults)
  list(LENGTH faults count)
  foreach(fault IN LISTS faults)
    message("${fault}")  # to standard error, one line each
  endforeach()
  message(FATAL_ERROR "${count} include(s) above break the floors of cmake/floors.cmake")
endif()
message(STATUS "floors kept: ${includes_read} includes in ${files_read} files")
