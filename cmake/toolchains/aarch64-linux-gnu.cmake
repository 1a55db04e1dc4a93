# Cross-builds GX512 for 64-bit Arm Linux (Debian's arm64) on another Debian machine, with
# crossbuild-essential-arm64, pkgconf:arm64 and the -dev packages as :arm64 installed
# (scripts/package.sh --arch arm64 makes such a machine in a chroot). Qt's moc, rcc and uic
# come from qt6-base-dev-tools of the build machine and run natively.
#   cmake -S . -B build-arm64 --toolchain cmake/toolchains/aarch64-linux-gnu.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(GX_TARGET_TRIPLET aarch64-linux-gnu)

set(CMAKE_C_COMPILER ${GX_TARGET_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${GX_TARGET_TRIPLET}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${GX_TARGET_TRIPLET})
set(PKG_CONFIG_EXECUTABLE ${GX_TARGET_TRIPLET}-pkg-config CACHE FILEPATH "pkg-config for the target")

# Debian's multiarch folders keep the target's libraries apart (CMAKE_LIBRARY_ARCHITECTURE
# picks them); programs that run at build time are the build machine's. Qt's tools are the
# build machine's too, found through the target's Qt package files.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(QT_HOST_PATH /usr CACHE PATH "Where the build machine's Qt tools are")
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/${GX_TARGET_TRIPLET}/cmake CACHE PATH "Where Qt's tool package files are")

# The tests' programs run under qemu-user: gtest_discover_tests lists their tests at build
# time through this, and a kernel binfmt entry runs the programs that tests start.
find_program(GX_QEMU_AARCH64 NAMES qemu-aarch64-static qemu-aarch64)
if(GX_QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${GX_QEMU_AARCH64})
endif()
