# The harvest's calendar and clocks, and its wake schedule.
gx_add_test(test_core_calendar NO_WIDGETS
  SOURCES test_HarvestCalendar.cpp
  LIBS gx_core_rig gx_loopback_servers)
