# tests/windows_live.cmake: the windows against a real gravanta-server on loopback, included by
# tests/CMakeLists.txt when the server is built. The case starts its own server on a free port.
if(GRAVANTA_SERVER AND EXISTS ${CMAKE_SOURCE_DIR}/server/CMakeLists.txt)
  pkg_check_modules(WINDOWS_LIVE_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
  add_executable(gv_windows_live_tests ${CMAKE_SOURCE_DIR}/tests/windows_live_test.cpp
                 ${CMAKE_SOURCE_DIR}/server/tests/server_process.cpp)
  target_link_libraries(gv_windows_live_tests PRIVATE GTest::gtest_main PkgConfig::WINDOWS_LIVE_HTTPLIB nlohmann_json::nlohmann_json)
  target_compile_definitions(gv_windows_live_tests PRIVATE
    GRAVANTA_BINARY="$<TARGET_FILE:gravanta>"
    GRAVANTA_SERVER_BINARY="$<TARGET_FILE:gravanta-server>")
  add_dependencies(gv_windows_live_tests gravanta gravanta-server gravanta_assets)
  # a whole session against a real server, about 20 s: labelled slow, so `ctest -LE slow` leaves it out
  gtest_discover_tests(gv_windows_live_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120 LABELS slow)
endif()
