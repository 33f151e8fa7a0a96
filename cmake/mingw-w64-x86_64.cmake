# Cross-build for 64-bit Windows with mingw-w64 (the posix thread model, for
# std::thread and std::mutex) and run what the build runs under wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VEXLOR_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VEXLOR_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VEXLOR_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${VEXLOR_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${VEXLOR_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Every program is one .exe: no compiler runtime DLLs to ship or to find
# through WINEPATH.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# pkg-config must look only at libraries built for Windows, or it finds the
# Linux ones (ncursesw) and the build links against them.
set(ENV{PKG_CONFIG_LIBDIR} /usr/${VEXLOR_MINGW_PREFIX}/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")

# Tests and test discovery run the .exe files under wine: see the project's
# CMakeLists, which knows the build folder that holds wine's prefix.
