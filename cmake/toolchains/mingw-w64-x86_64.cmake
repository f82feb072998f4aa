# Cross-builds for 64-bit Windows with Debian's MinGW-w64 compilers (the posix-thread variants,
# which give std::thread and std::mutex). scripts/build-windows.sh uses this file for the
# third-party libraries and for Ostrel itself.
#
# OSTREL_WINDOWS_DEPS_PREFIX is the folder the Windows builds of the third-party libraries are
# installed in; it is searched next to the compiler's own root.

set (CMAKE_SYSTEM_NAME Windows)
set (CMAKE_SYSTEM_PROCESSOR x86_64)

set (_ostrel_triple x86_64-w64-mingw32)
set (CMAKE_C_COMPILER ${_ostrel_triple}-gcc-posix)
set (CMAKE_CXX_COMPILER ${_ostrel_triple}-g++-posix)
set (CMAKE_RC_COMPILER ${_ostrel_triple}-windres)

# try_compile projects read this file again; they need the prefix too.
list (APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES OSTREL_WINDOWS_DEPS_PREFIX)
if (NOT OSTREL_WINDOWS_DEPS_PREFIX AND DEFINED ENV{OSTREL_WINDOWS_DEPS_PREFIX})
    set (OSTREL_WINDOWS_DEPS_PREFIX "$ENV{OSTREL_WINDOWS_DEPS_PREFIX}")
endif()

set (CMAKE_FIND_ROOT_PATH /usr/${_ostrel_triple} ${OSTREL_WINDOWS_DEPS_PREFIX})
set (CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set (CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set (CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set (CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config must see only the Windows libraries, never the build machine's.
set (ENV{PKG_CONFIG_LIBDIR}
    "${OSTREL_WINDOWS_DEPS_PREFIX}/lib/pkgconfig:${OSTREL_WINDOWS_DEPS_PREFIX}/share/pkgconfig:/usr/${_ostrel_triple}/lib/pkgconfig")
set (ENV{PKG_CONFIG_PATH} "")

# Programs and plug-ins carry their C and C++ runtimes and the thread library, so that nothing but
# Windows' own DLLs has to be found next to them.
set (_ostrel_static_flags "-static -static-libgcc -static-libstdc++")
set (CMAKE_EXE_LINKER_FLAGS_INIT "${_ostrel_static_flags}")
set (CMAKE_SHARED_LINKER_FLAGS_INIT "${_ostrel_static_flags}")
set (CMAKE_MODULE_LINKER_FLAGS_INIT "${_ostrel_static_flags}")

# Tests and other programs run by the build run under Wine, in a prefix private to the build.
set (CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/wine-run.sh;${CMAKE_BINARY_DIR}")
