# The third-party libraries of the Windows build, as scripts/build-windows.sh leaves them in its cache
# (VELMORA_WIN_DEPS), under the same target names the Linux build gets from pkg-config and CMake's
# own modules, so the libraries above link them without knowing the platform.
set(VELMORA_WIN_DEPS "" CACHE PATH "Third-party libraries built for Windows by scripts/build-windows.sh")
if(NOT VELMORA_WIN_DEPS OR NOT EXISTS "${VELMORA_WIN_DEPS}/lib/liblua5.1.a")
  message(FATAL_ERROR "VELMORA_WIN_DEPS does not hold the Windows libraries: build with scripts/build-windows.sh")
endif()
list(APPEND CMAKE_FIND_ROOT_PATH "${VELMORA_WIN_DEPS}")
list(APPEND CMAKE_PREFIX_PATH "${VELMORA_WIN_DEPS}")

# The Windows headers define min/max macros and, unless kept lean, winsock 1 (which collides with
# asio); the system calls used need Windows 10's declarations.
add_compile_definitions(WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00 WINVER=0x0A00)
# One self-contained program per target: no mingw runtime DLLs beside it. Wine supplies DLLs of its own
# (zlib1.dll among them) that would hide a missing one, so the imports are checked after the build.
add_link_options(-static)

set(VELMORA_MINGW_SYSROOT /usr/x86_64-w64-mingw32)
add_library(ZLIB::ZLIB STATIC IMPORTED)
set_target_properties(ZLIB::ZLIB PROPERTIES IMPORTED_LOCATION ${VELMORA_MINGW_SYSROOT}/lib/libz.a
  INTERFACE_INCLUDE_DIRECTORIES ${VELMORA_MINGW_SYSROOT}/include)

add_library(PkgConfig::MINIZIP STATIC IMPORTED)
set_target_properties(PkgConfig::MINIZIP PROPERTIES IMPORTED_LOCATION ${VELMORA_WIN_DEPS}/lib/libminizip.a
  INTERFACE_INCLUDE_DIRECTORIES ${VELMORA_WIN_DEPS}/include INTERFACE_LINK_LIBRARIES ZLIB::ZLIB)

add_library(PkgConfig::SODIUM STATIC IMPORTED)
set_target_properties(PkgConfig::SODIUM PROPERTIES IMPORTED_LOCATION ${VELMORA_WIN_DEPS}/lib/libsodium.a
  INTERFACE_INCLUDE_DIRECTORIES ${VELMORA_WIN_DEPS}/include INTERFACE_COMPILE_DEFINITIONS SODIUM_STATIC
  INTERFACE_LINK_LIBRARIES advapi32)

add_library(PkgConfig::ZSTD STATIC IMPORTED)
set_target_properties(PkgConfig::ZSTD PROPERTIES IMPORTED_LOCATION ${VELMORA_WIN_DEPS}/lib/libzstd.a
  INTERFACE_INCLUDE_DIRECTORIES ${VELMORA_WIN_DEPS}/include)

add_library(PkgConfig::LUA51 STATIC IMPORTED)
set_target_properties(PkgConfig::LUA51 PROPERTIES IMPORTED_LOCATION ${VELMORA_WIN_DEPS}/lib/liblua5.1.a
  INTERFACE_INCLUDE_DIRECTORIES ${VELMORA_WIN_DEPS}/include)

# Boost is header-only here; its folder is reached through a link of its own so that /usr/include
# (the Linux headers) never enters the include path. Asio needs the socket libraries.
add_library(Boost::headers INTERFACE IMPORTED)
set_target_properties(Boost::headers PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${VELMORA_WIN_DEPS}/boost-include
  INTERFACE_SYSTEM_INCLUDE_DIRECTORIES ${VELMORA_WIN_DEPS}/boost-include INTERFACE_LINK_LIBRARIES "ws2_32;mswsock")
set(GTest_DIR ${VELMORA_WIN_DEPS}/lib/cmake/GTest CACHE PATH "GoogleTest built for Windows")
