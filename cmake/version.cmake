# cmake/version.cmake: the build's version, written once in the top project() line, as a
# generated header (gravanta_version.hpp, target gv_version) for the game, the service and
# the credits. Included after project() by the top CMakeLists.txt, and by server/ when the
# service is configured on its own (it then reads the same project() line).
if(NOT DEFINED gravanta_VERSION OR gravanta_VERSION STREQUAL "")
  file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/../CMakeLists.txt _gv_project REGEX "^project\\(gravanta ")
  string(REGEX MATCH "VERSION ([0-9]+\\.[0-9]+\\.[0-9]+)" _gv_match "${_gv_project}")
  if(NOT CMAKE_MATCH_1)
    message(FATAL_ERROR "version.cmake: no VERSION in the top project(gravanta ...) line")
  endif()
  set(gravanta_VERSION ${CMAKE_MATCH_1})
endif()

if(NOT TARGET gv_version)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/gravanta_version.hpp.in
                 ${CMAKE_BINARY_DIR}/generated/gravanta_version.hpp @ONLY)
  add_library(gv_version INTERFACE)
  target_include_directories(gv_version INTERFACE ${CMAKE_BINARY_DIR}/generated)
endif()
