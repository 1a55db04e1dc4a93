gx_add_test(test_core
  SOURCES test_HarvestAlone.cpp
  LIBS gx_rig gx_loopback_servers)
