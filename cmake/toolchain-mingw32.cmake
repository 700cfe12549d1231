# Cross build for 32-bit Windows with Debian's mingw-w64 (i686-w64-mingw32).
# The "posix" flavour of the compiler is used because its C++ runtime has
# std::thread, which the tests use; the library itself calls the Win32 API
# directly. Everything is linked statically (libgcc, libstdc++, winpthread),
# so llc.dll and the .exe files need nothing beside them but system DLLs.
# Test programs run under Wine through the cross-compiling emulator.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(LLC_MINGW_PREFIX i686-w64-mingw32)
set(CMAKE_C_COMPILER ${LLC_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${LLC_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${LLC_MINGW_PREFIX}-windres)
set(CMAKE_AR ${LLC_MINGW_PREFIX}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${LLC_MINGW_PREFIX}-gcc-ranlib-posix CACHE FILEPATH "")

set(CMAKE_FIND_ROOT_PATH /usr/${LLC_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(LLC_STATIC_RUNTIME "-static -static-libgcc -static-libstdc++")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${LLC_STATIC_RUNTIME}")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${LLC_STATIC_RUNTIME}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${LLC_STATIC_RUNTIME}")

# add_test(COMMAND <target>) and gtest discovery run programs through this.
find_program(LLC_WINE wine)
if(LLC_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${LLC_WINE})
endif()
