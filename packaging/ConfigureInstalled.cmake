# Runs inside `cmake --install` and cpack, once the prefix is known: writes the files that
# name installed paths, and the compressed manual pages and changelog. Takes
# GX_PACKAGING_DIR (the sources), GX_PACKAGING_BUILD_DIR (the configured pages), the
# BINDIR, LIBEXECDIR, DATADIR and MANDIR of GNUInstallDirs and DOCDIR, relative to the prefix.
set(GX_BINDIR "${CMAKE_INSTALL_PREFIX}/${BINDIR}")
set(GX_START_SCRIPT "${CMAKE_INSTALL_PREFIX}/${LIBEXECDIR}/gx512/gx512-in-data-folder")

function(gx_install_configured from to)
  set(to "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${to}")
  message(STATUS "Installing: ${to}")
  configure_file("${GX_PACKAGING_DIR}/${from}" "${to}" @ONLY FILE_PERMISSIONS ${ARGN})
endfunction()

gx_install_configured(gx512-in-data-folder.in ${LIBEXECDIR}/gx512/gx512-in-data-folder
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
gx_install_configured(gx512.desktop.in ${DATADIR}/applications/gx512.desktop OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
# systemd looks for user units in lib/systemd/user under /usr and /usr/local alike, but in
# no folder of a prefix in the home folder (~/.local/lib/systemd/user is not among its
# paths): there the units go to the user's own unit folder, $XDG_DATA_HOME/systemd/user
# (~/.local/share/systemd/user), wherever the prefix is.
set(GX_USER_UNIT_DIR "${CMAKE_INSTALL_PREFIX}/lib/systemd/user")
set(home "$ENV{HOME}")
if(home AND NOT home STREQUAL "/")
  cmake_path(IS_PREFIX home "${CMAKE_INSTALL_PREFIX}" NORMALIZE in_home)
  if(in_home)
    set(data_home "$ENV{XDG_DATA_HOME}")
    if(NOT IS_ABSOLUTE "${data_home}")
      set(data_home "${home}/.local/share")
    endif()
    set(GX_USER_UNIT_DIR "${data_home}/systemd/user")
  endif()
endif()
function(gx_install_unit from to)
  set(to "$ENV{DESTDIR}${GX_USER_UNIT_DIR}/${to}")
  message(STATUS "Installing: ${to}")
  configure_file("${GX_PACKAGING_DIR}/${from}" "${to}" @ONLY
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endfunction()
gx_install_unit(gx512.service.in gx512.service)
# The template unit: one GX512 per device, each instance with folders of its own.
gx_install_unit(gx512@.service.in gx512@.service)

# Compressed as Debian keeps them: gzip -9n, no name and no time stamp inside.
function(gx_install_gzipped from to)
  set(to "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${to}")
  message(STATUS "Installing: ${to}")
  get_filename_component(folder "${to}" DIRECTORY)
  file(MAKE_DIRECTORY "${folder}")
  execute_process(COMMAND gzip -9n -c "${from}" OUTPUT_FILE "${to}" RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "gzip ${from}: ${rc}")
  endif()
  file(CHMOD "${to}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endfunction()

foreach(page GX512 gx512-device-sim gx512-report)
  gx_install_gzipped("${GX_PACKAGING_BUILD_DIR}/man/${page}.1" "${MANDIR}/man1/${page}.1.gz")
endforeach()
# A package whose version has no Debian revision keeps its changelog as changelog.gz.
gx_install_gzipped("${GX_PACKAGING_BUILD_DIR}/changelog" "${DOCDIR}/changelog.gz")
