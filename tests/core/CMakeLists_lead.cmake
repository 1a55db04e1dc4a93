gx_add_test(test_core NO_WIDGETS
  SOURCES test_HarvestAlone.cpp test_HarvestKeepsEveryReading.cpp test_HarvestSharedFolder.cpp
  LIBS gx_core_rig gx_loopback_servers)

# The harvest alone in a process of its own, for the tests that kill it.
add_executable(harvest_child harvest_child.cpp)
target_link_libraries(harvest_child PRIVATE gx_core gx_common)
add_dependencies(test_core harvest_child GX512 gx512-report)

# Loaded into the program under test: the data log's sync fails with EIO on demand.
add_library(eio_shim MODULE eio_shim.cpp)
target_link_libraries(eio_shim PRIVATE ${CMAKE_DL_LIBS})
add_dependencies(test_core eio_shim)
target_compile_definitions(test_core PRIVATE GX_EIO_SHIM="$<TARGET_FILE:eio_shim>")
