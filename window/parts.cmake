# The screenshot, the Info window and the texts and paths between the core and Qt, as a library of
# their own linked by the main window and by their tests (the core gives the program's name,
# version and call sign). Included from window/CMakeLists.txt (or from the tests when the window
# is absent).
find_package(Qt6 REQUIRED COMPONENTS Widgets)

add_library(veskar1_window_parts STATIC
  ${CMAKE_CURRENT_LIST_DIR}/screenshot.cpp
  ${CMAKE_CURRENT_LIST_DIR}/info_window.cpp
  ${CMAKE_CURRENT_LIST_DIR}/info_window.h
  ${CMAKE_CURRENT_LIST_DIR}/qt_convert.cpp
)
set_target_properties(veskar1_window_parts PROPERTIES AUTOMOC ON)
target_include_directories(veskar1_window_parts PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(veskar1_window_parts PUBLIC veskar1_core Qt6::Widgets)
