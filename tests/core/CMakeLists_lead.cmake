gx_add_test(test_core NO_WIDGETS
  SOURCES test_HarvestAlone.cpp test_HarvestKeepsEveryReading.cpp
  LIBS gx_core_rig gx_loopback_servers)

# The harvest alone in a process of its own, for the tests that kill it.
add_executable(harvest_child harvest_child.cpp)
target_link_libraries(harvest_child PRIVATE gx_core gx_common)
add_dependencies(test_core harvest_child GX512)
