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

# Programs the build and the tests run start under qemu-user, which finds
# the loader and the compiler's runtime libraries under the prefix.
find_program(VEXLOR_QEMU qemu-${CMAKE_SYSTEM_PROCESSOR} REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${VEXLOR_QEMU} -L /usr/${VEXLOR_CROSS_TRIPLET})
