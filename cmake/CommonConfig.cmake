# One place for the compile settings that every target of the project shares.
add_library(gx_common INTERFACE)
target_compile_options(gx_common INTERFACE -Wall -Wextra)
include(${CMAKE_CURRENT_LIST_DIR}/Version.cmake)
target_include_directories(gx_common INTERFACE ${PROJECT_BINARY_DIR}/generated)
if(DEFINED ENV{CI} OR GX_WARNINGS_AS_ERRORS)
  target_compile_options(gx_common INTERFACE -Werror)
endif()

# Adds a widget-free library of one subsystem folder.
function(gx_add_logic_library name)
  add_library(${name} STATIC ${ARGN})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE gx_common)
endfunction()
