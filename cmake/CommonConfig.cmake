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

# ThreadSanitizer over every target, for a build folder of its own (.ci/run uses
# build-tsan): the fetch worker, the page publisher and the metrics server's pool run
# beside the event loop. A race it finds makes the test that met it fail. It cannot be
# combined with AddressSanitizer.
option(GX_SANITIZE_THREAD "Build with ThreadSanitizer" OFF)
if(GX_SANITIZE_THREAD)
  if(GX_SANITIZE)
    message(FATAL_ERROR "GX_SANITIZE_THREAD and GX_SANITIZE cannot be on together")
  endif()
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
  # Every program takes its options from here, also one a test starts.
  target_sources(gx_common INTERFACE ${CMAKE_CURRENT_LIST_DIR}/TsanOptions.cpp)
  target_compile_definitions(gx_common INTERFACE GX_TSAN_SUPPRESSIONS="${CMAKE_CURRENT_LIST_DIR}/tsan.supp")
endif()

# The stricter warnings: casts that drop const or hide their kind, virtual functions that
# hide others or a class with them and no virtual destructor, and no implicit QString from
# a const char* (every text names its encoding). On by default, so every build and CI meet
# them; -DGX_STRICT_WARNINGS=OFF leaves them to the targets that take gx_strict themselves.
option(GX_STRICT_WARNINGS "Turn on the stricter warnings over every target" ON)
add_library(gx_strict INTERFACE)
target_compile_options(gx_strict INTERFACE -Wcast-qual -Wold-style-cast -Woverloaded-virtual
                       -Wnon-virtual-dtor)
target_compile_definitions(gx_strict INTERFACE QT_NO_CAST_FROM_ASCII)
if(GX_STRICT_WARNINGS)
  target_link_libraries(gx_common INTERFACE gx_strict)
endif()

# Debian's hardening flags, as dpkg-buildflags gives them to a package built with every
# hardening feature (fortified functions, stack protector, read-only relocations bound at
# start); the compiler makes position-independent programs by default. The build type
# keeps choosing the optimisation and the debug information, and the fortified functions
# come only with optimisation, where they exist. The sanitizer and fuzz builds go without.
#
# Debian's name for the architecture built for (amd64, arm64, ...), from the compiler's
# multiarch triplet: a cross-build asks for the target's flags, and the package takes it.
find_program(GX_DPKG_ARCHITECTURE dpkg-architecture)
if(GX_DPKG_ARCHITECTURE AND CMAKE_LIBRARY_ARCHITECTURE)
  execute_process(
    COMMAND ${GX_DPKG_ARCHITECTURE} -t ${CMAKE_LIBRARY_ARCHITECTURE} -q DEB_HOST_ARCH
    OUTPUT_VARIABLE GX_DEB_ARCH OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
endif()
option(GX_HARDENING "Build with the hardening flags of dpkg-buildflags, as the Debian package is" ON)
if(GX_HARDENING AND NOT GX_SANITIZE AND NOT GX_SANITIZE_THREAD AND NOT GX_FUZZ)
  find_program(GX_DPKG_BUILDFLAGS dpkg-buildflags)
  if(NOT GX_DPKG_BUILDFLAGS)
    message(FATAL_ERROR "GX_HARDENING needs dpkg-buildflags (package dpkg-dev); or configure with -DGX_HARDENING=OFF")
  endif()
  set(target_arch)
  if(GX_DEB_ARCH)
    set(target_arch DEB_HOST_ARCH=${GX_DEB_ARCH})
  endif()
  foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all ${target_arch}
              ${GX_DPKG_BUILDFLAGS} --get ${kind}
      OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    separate_arguments(flags UNIX_COMMAND "${flags}")
    list(FILTER flags EXCLUDE REGEX "^-(g.*|O.*|ffile-prefix-map=.*|fdebug-prefix-map=.*)$")
    set(GX_HARDENING_${kind} ${flags})
  endforeach()
  set(fortify ${GX_HARDENING_CPPFLAGS})
  list(FILTER fortify INCLUDE REGEX "^-D_FORTIFY_SOURCE")
  list(FILTER GX_HARDENING_CPPFLAGS EXCLUDE REGEX "^-D_FORTIFY_SOURCE")
  target_compile_options(gx_common INTERFACE ${GX_HARDENING_CPPFLAGS} ${GX_HARDENING_CXXFLAGS}
                         $<$<NOT:$<CONFIG:Debug>>:${fortify}>)
  target_link_options(gx_common INTERFACE ${GX_HARDENING_LDFLAGS})
endif()

# Adds a widget-free library of one subsystem folder.
function(gx_add_logic_library name)
  add_library(${name} STATIC ${ARGN})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE gx_common)
endfunction()
