gx_add_test(test_core_b NO_WIDGETS
  SOURCES test_HarvestDataLog.cpp test_HarvestLifecycle.cpp test_HarvestSettings.cpp
  LIBS gx_core_rig gx_loopback_servers)
