# The harvest's calendar and clocks, and its wake schedule.
gx_add_test(test_core_calendar
  SOURCES test_HarvestCalendar.cpp
  LIBS gx_rig gx_loopback_servers)
