# nlohmann-json (nlohmann-json3-dev), which the tests and the fuzz checks read JSON with: the
# target nlohmann_json::nlohmann_json and nlohmann_json_FOUND, in the directory that includes this.
# The library is headers alone, the same for every target: a cross build, which looks for packages
# in the target's root only, takes a copy of the host's headers (the copy, not the host's include
# directory, whose C library headers are the host's).
find_package(nlohmann_json 3 QUIET)
if(NOT nlohmann_json_FOUND AND CMAKE_CROSSCOMPILING)
  find_path(TRACED_GRID_HOST_NLOHMANN_JSON nlohmann/json.hpp NO_CMAKE_FIND_ROOT_PATH)
  if(TRACED_GRID_HOST_NLOHMANN_JSON)
    set(traced_grid_nlohmann_json_copy ${CMAKE_BINARY_DIR}/nlohmann-json/include)
    file(COPY ${TRACED_GRID_HOST_NLOHMANN_JSON}/nlohmann DESTINATION ${traced_grid_nlohmann_json_copy})
    add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
    target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE
                               ${traced_grid_nlohmann_json_copy})
    set(nlohmann_json_FOUND ON)
  endif()
endif()
