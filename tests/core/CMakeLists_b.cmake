gx_add_test(test_core_b
  SOURCES test_HarvestDataLog.cpp test_HarvestLifecycle.cpp test_HarvestSettings.cpp
  LIBS gx_rig gx_loopback_servers)
