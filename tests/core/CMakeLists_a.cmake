# The harvest without windows: the graph and its export, the decode, the published page
# and the metrics.
gx_add_test(test_core_a NO_WIDGETS
  SOURCES test_HarvestGraph.cpp test_HarvestExport.cpp test_HarvestDecode.cpp test_HarvestPublish.cpp
          test_HarvestMetrics.cpp
  LIBS gx_core_rig gx_jpeg_readback gx_log_maker gx_loopback_servers gx_raw_sockets)
