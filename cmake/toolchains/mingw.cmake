# What both Windows toolchain files share; each sets CMAKE_SYSTEM_PROCESSOR (x86_64 or i686), which
# names Debian's MinGW-w64 compilers, and includes this. Cross-compiles with those compilers in
# their posix thread model (which GoogleTest needs), and runs what it builds under Wine, so that
# ctest runs the Windows executables as it runs native ones. It sets CMake's own toolchain
# variables only.
set(CMAKE_SYSTEM_NAME Windows)
# GoogleTest's project enables C too.
set(CMAKE_C_COMPILER ${CMAKE_SYSTEM_PROCESSOR}-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER ${CMAKE_SYSTEM_PROCESSOR}-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER ${CMAKE_SYSTEM_PROCESSOR}-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${CMAKE_SYSTEM_PROCESSOR}-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Linked statically, so an executable runs on a Windows machine with no MinGW DLLs beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
