# traced-grid-diagram --run as installed, away from the sources and the build tree: installs the
# build into a fresh prefix, copies a driver into a directory of its own, and records it there.
# The installed tool must find its own headers and recorder: outside its build tree it never
# looks in the sources.
#   cmake -DBUILD=<build dir> -DWORK=<scratch dir> -P record_installed.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/elsewhere)
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${WORK}/prefix
                OUTPUT_QUIET RESULT_VARIABLE installed)
if(NOT installed EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${installed}")
endif()
foreach(file IN ITEMS bin/traced-grid-diagram share/traced-grid/recorder.py
                      share/traced-grid/include/arrays.h share/traced-grid/include/trace_output.h)
  if(NOT EXISTS ${WORK}/prefix/${file})
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()
set(driver row.cpp)
file(WRITE ${WORK}/elsewhere/${driver}
     "#include \"arrays.h\"\nint main() {\n  Array1D row(2);\n  row[1] = 3;\n}\n")
execute_process(COMMAND ${WORK}/prefix/bin/traced-grid-diagram --run ${driver} --json --at 3
                WORKING_DIRECTORY ${WORK}/elsewhere
                OUTPUT_VARIABLE state ERROR_VARIABLE errors RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the installed tool failed (${status}): ${errors}")
endif()
string(JSON recorded GET "${state}" recorded)
string(JSON file GET "${state}" source file)
string(JSON line GET "${state}" source line)
if(NOT recorded OR NOT file STREQUAL driver OR NOT line EQUAL 4)
  message(FATAL_ERROR "the installed tool did not record ${driver}: ${state}")
endif()
file(REMOVE_RECURSE ${WORK})
