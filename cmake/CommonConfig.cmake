# One place for the compile settings that every target of the project shares.
add_library(gx_common INTERFACE)
target_compile_options(gx_common INTERFACE -Wall -Wextra)
include(${CMAKE_CURRENT_LIST_DIR}/Version.cmake)
target_include_directories(gx_common INTERFACE ${PROJECT_BINARY_DIR}/generated)

# CI turns this on (.ci/run); a local build only warns.
option(GX_WARNINGS_AS_ERRORS "Treat compiler warnings as errors" OFF)
if(GX_WARNINGS_AS_ERRORS)
  target_compile_options(gx_common INTERFACE -Werror)
endif()

# AddressSanitizer and UndefinedBehaviorSanitizer over every target, for a build folder of
# its own (.ci/run uses build-asan). Undefined behaviour aborts, so a test that meets it fails.
option(GX_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(GX_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# Adds a widget-free library of one subsystem folder.
function(gx_add_logic_library name)
  add_library(${name} STATIC ${ARGN})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE gx_common)
endfunction()
