# The libraries of the Windows build (scripts/windows, cmake/mingw-w64.cmake):
# OpenSSL, curl and libdeflate from the install folders the script built them
# into (STRELVANE_WINDOWS_PREFIXES, all static), zlib from the MinGW sysroot,
# and the header-only libraries (Boost's Asio, Beast and URL, nlohmann-json)
# from STRELVANE_WINDOWS_HEADERS, a folder that holds nothing else: Debian's
# /usr/include never enters the include path.
set(STRELVANE_WINDOWS_HEADERS "" CACHE PATH "folder holding boost/ and nlohmann/ for the Windows build")
foreach(library boost nlohmann)
  if(NOT IS_DIRECTORY "${STRELVANE_WINDOWS_HEADERS}/${library}")
    message(FATAL_ERROR "STRELVANE_WINDOWS_HEADERS has no ${library}/: scripts/windows makes that folder")
  endif()
endforeach()

# The C library's printf (msvcrt's) lacks the standard's %zu and %lld:
# MinGW's own implementation takes its place, and the compiler checks the
# format strings against that one (base/format.h).
add_compile_definitions(__USE_MINGW_ANSI_STDIO=1 STRELVANE_PRINTF_DIALECT=gnu_printf)
# Every unit is compiled with the same definitions, so that the precompiled
# headers serve them all: Windows 10 is the oldest system the client targets,
# <windows.h> comes without its rarely used parts and min/max macros, and
# curl and Boost.URL are static libraries.
add_compile_definitions(_WIN32_WINNT=0x0A00 WIN32_LEAN_AND_MEAN NOMINMAX CURL_STATICLIB BOOST_URL_NO_LIB)

# The static archives, never an import library that needs a DLL beside the
# program (the MinGW sysroot holds both for zlib).
set(OPENSSL_USE_STATIC_LIBS TRUE)
set(ZLIB_USE_STATIC_LIBS TRUE)
find_package(OpenSSL 3 REQUIRED)
find_package(ZLIB REQUIRED)
find_package(CURL REQUIRED CONFIG)
find_package(GTest CONFIG)
find_package(PkgConfig REQUIRED)
pkg_check_modules(LIBDEFLATE REQUIRED IMPORTED_TARGET libdeflate)

# Asio's sockets are Winsock's.
add_library(Boost::headers INTERFACE IMPORTED)
set_target_properties(Boost::headers PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES ${STRELVANE_WINDOWS_HEADERS}
  INTERFACE_LINK_LIBRARIES "ws2_32;mswsock")

add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES ${STRELVANE_WINDOWS_HEADERS})

# Boost.URL has no library built for Windows: its sources are compiled here,
# once, from the headers.
set(strelvane_boost_url_source ${PROJECT_BINARY_DIR}/generated/boost_url.cpp)
file(WRITE ${strelvane_boost_url_source} "#include <boost/url/src.hpp>\n")
add_library(strelvane_boost_url STATIC ${strelvane_boost_url_source})
target_link_libraries(strelvane_boost_url PUBLIC Boost::headers)
add_library(Boost::url ALIAS strelvane_boost_url)

# The tests of this build are Windows programs: ctest runs them under Wine,
# in a prefix of the build's own (the Wine checks prepare it first).
find_program(STRELVANE_WINE NAMES wine wine64)
if(STRELVANE_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${STRELVANE_WINE})
endif()
