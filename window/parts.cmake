# The screenshot and Info window as a library of their own, linked by the main window and by
# their tests (the core gives the program's name, version and call sign). Included from
# window/CMakeLists.txt (or from the tests when the window is absent).
find_package(Qt6 REQUIRED COMPONENTS Widgets)

add_library(veskar1_window_parts STATIC
  ${CMAKE_CURRENT_LIST_DIR}/screenshot.cpp
  ${CMAKE_CURRENT_LIST_DIR}/info_window.cpp
  ${CMAKE_CURRENT_LIST_DIR}/info_window.h
)
set_target_properties(veskar1_window_parts PROPERTIES AUTOMOC ON)
target_include_directories(veskar1_window_parts PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(veskar1_window_parts PUBLIC veskar1_core Qt6::Widgets)
