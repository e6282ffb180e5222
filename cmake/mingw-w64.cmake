# Cross-builds the client for 64-bit Windows with Debian's MinGW-w64
# toolchain (scripts/windows). The posix-threads variant of the compiler is
# the one whose standard library has std::thread, std::jthread and the
# mutexes. Every program is linked static (libgcc, libstdc++, winpthread):
# one .exe that runs alone, beside nothing but the system's DLLs.
#
# STRELVANE_WINDOWS_PREFIXES: the install folders of the libraries built for
# Windows (scripts/windows puts them in its cache), searched before the
# MinGW sysroot. Nothing outside these and the sysroot is ever found, so no
# Linux library or header can end up in the build.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(STRELVANE_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${STRELVANE_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${STRELVANE_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${STRELVANE_MINGW_TRIPLET}-windres)
set(CMAKE_AR ${STRELVANE_MINGW_TRIPLET}-gcc-ar-posix CACHE FILEPATH "archiver")
set(CMAKE_RANLIB ${STRELVANE_MINGW_TRIPLET}-gcc-ranlib-posix CACHE FILEPATH "archive indexer")

set(STRELVANE_WINDOWS_PREFIXES "" CACHE STRING "install folders of the libraries built for Windows")
set(CMAKE_FIND_ROOT_PATH ${STRELVANE_WINDOWS_PREFIXES} /usr/${STRELVANE_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# No link time in the program's header: the same sources give the same bytes.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -Wl,--no-insert-timestamp")

# pkg-config reads only the .pc files of the Windows libraries.
set(strelvane_pkgconfig_dirs "")
foreach(prefix ${STRELVANE_WINDOWS_PREFIXES} /usr/${STRELVANE_MINGW_TRIPLET})
  list(APPEND strelvane_pkgconfig_dirs ${prefix}/lib/pkgconfig)
endforeach()
string(JOIN ":" strelvane_pkgconfig_dirs ${strelvane_pkgconfig_dirs})
set(ENV{PKG_CONFIG_LIBDIR} "${strelvane_pkgconfig_dirs}")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
# The checks CMake compiles on the side see the same libraries.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES STRELVANE_WINDOWS_PREFIXES)
