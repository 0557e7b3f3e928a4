# 64-bit Windows, with MinGW-w64, run under Wine.
set(TRACED_GRID_MINGW_PROCESSOR x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw.cmake)
