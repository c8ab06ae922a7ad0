# The floors of the program: the one table of which folder may include from which. A folder's
# files may include from its own folder, from any folder of a lower floor, and from the folders of
# its own floor that its row names. Read by the build (each library's include root) and by the
# floor check that `ctest` runs over every #include (cmake/check_floors.cmake).
#
#   floor 4  cli, window               the batch tool; the Qt window
#   floor 3  sources, network          live reception; sharing with and fetching from the network
#   floor 2  views, orbit, loading,    what the window shows without widgets; orbits; files into
#            analysis, export          the store; limits and passes; files out of the store
#   floor 1  decoder, settings         framing, timestamps, payload, record store; settings file
set(VESKAR1_FLOORS 1 2 3 4)
set(VESKAR1_FLOOR_1 decoder settings)
set(VESKAR1_FLOOR_2 views orbit loading analysis export)
set(VESKAR1_FLOOR_3 sources network)
set(VESKAR1_FLOOR_4 cli window)
# Uses within a floor.
set(VESKAR1_SAME_FLOOR_views orbit)
set(VESKAR1_SAME_FLOOR_analysis views orbit)
set(VESKAR1_SAME_FLOOR_export views orbit analysis)
# Floors 1 to 3 and the batch tool are plain C++: no Qt header.
set(VESKAR1_QT_FREE decoder settings views orbit loading analysis export sources network cli)

# The floor of `folder` in `out`, or empty when the folder is none of the program's.
function(veskar1_floor_of folder out)
  set(found "")
  foreach(floor IN LISTS VESKAR1_FLOORS)
    if(folder IN_LIST VESKAR1_FLOOR_${floor})
      set(found ${floor})
    endif()
  endforeach()
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

# Whether a file of folder `from` may include a header of folder `to`, in `out` (TRUE or FALSE).
# Only the program's folders are judged; a folder that is not one (the tests, tools, benchmarks)
# may include anything, and a program folder may include nothing of theirs.
function(veskar1_may_include from to out)
  veskar1_floor_of(${from} from_floor)
  veskar1_floor_of(${to} to_floor)
  set(allowed FALSE)
  if(from_floor STREQUAL "" OR from STREQUAL to)
    set(allowed TRUE)
  elseif(to_floor STREQUAL "")
    set(allowed FALSE)
  elseif(to_floor LESS from_floor)
    set(allowed TRUE)
  elseif(to_floor EQUAL from_floor AND to IN_LIST VESKAR1_SAME_FLOOR_${from})
    set(allowed TRUE)
  endif()
  set(${out} ${allowed} PARENT_SCOPE)
endfunction()
