# What both Windows toolchain files share; each sets TRACED_GRID_MINGW_PROCESSOR (x86_64 or i686)
# and includes this. Cross-compiles with Debian's MinGW-w64 compilers in their posix thread model
# (which GoogleTest needs), and runs what it builds under Wine, so that ctest runs the Windows
# executables as it runs native ones.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${TRACED_GRID_MINGW_PROCESSOR})
set(prefix ${TRACED_GRID_MINGW_PROCESSOR}-w64-mingw32)
set(CMAKE_C_COMPILER ${prefix}-gcc-posix)  # GoogleTest's project enables C too
set(CMAKE_CXX_COMPILER ${prefix}-g++-posix)
set(CMAKE_RC_COMPILER ${prefix}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${prefix})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Linked statically, so an executable runs on a Windows machine with no MinGW DLLs beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
