# Cross-build for 64-bit ARM Linux with Debian's aarch64 cross compiler; the
# libraries the programs link (ncursesw) come from Debian's arm64 packages,
# GoogleTest from its sources, and what the build runs goes through qemu-user.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(VEXLOR_CROSS_TRIPLET aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${VEXLOR_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${VEXLOR_CROSS_TRIPLET}-g++)

# The cross compiler's own libraries, and the arm64 packages' multiarch
# folders, which it searches itself.
set(CMAKE_FIND_ROOT_PATH /usr/${VEXLOR_CROSS_TRIPLET})
set(CMAKE_LIBRARY_ARCHITECTURE ${VEXLOR_CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config must look only at the arm64 packages' files.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${VEXLOR_CROSS_TRIPLET}/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")

# Programs the build and the tests run start under qemu-user. They load
# the arm64 packages' libraries (libc6, libstdc++6 and libncursesw6 of
# arm64) from the multiarch folders: qemu's -L prefix for the cross
# compiler's copies would also show the programs its folder as "/", and
# the worker threads' tests never end under it.
find_program(VEXLOR_QEMU qemu-${CMAKE_SYSTEM_PROCESSOR} REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${VEXLOR_QEMU})
