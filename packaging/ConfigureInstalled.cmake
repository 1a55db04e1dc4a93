# Runs inside `cmake --install` and cpack, once the prefix is known: writes the files that
# name installed paths. Takes GX_PACKAGING_DIR and the BINDIR, LIBEXECDIR and DATADIR
# of GNUInstallDirs, relative to the prefix.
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
# systemd looks for user units in lib/systemd/user under /usr and /usr/local alike.
gx_install_configured(gx512.service.in lib/systemd/user/gx512.service OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
