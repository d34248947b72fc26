# tests/online_live.cmake: the online client against a real gravanta-server on
# loopback, included by tests/CMakeLists.txt when the server is built. Each case
# starts its own server on a free port with a store of its own.
if(GRAVANTA_SERVER AND EXISTS ${CMAKE_SOURCE_DIR}/server/CMakeLists.txt)
  pkg_check_modules(LIVE_TEST_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
  add_executable(gv_online_live_tests ${CMAKE_SOURCE_DIR}/tests/online_live_test.cpp
                 ${CMAKE_SOURCE_DIR}/server/tests/server_process.cpp)
  target_link_libraries(gv_online_live_tests PRIVATE gv_game gv_headless gv_curl GTest::gtest_main
                        PkgConfig::LIVE_TEST_HTTPLIB)
  target_compile_definitions(gv_online_live_tests PRIVATE
    GRAVANTA_ASSET_DIR="${GRAVANTA_ASSET_DIR}"
    GRAVANTA_BINARY="$<TARGET_FILE:gravanta>"
    GRAVANTA_SERVER_BINARY="$<TARGET_FILE:gravanta-server>")
  add_dependencies(gv_online_live_tests gravanta gravanta-server gravanta_assets)
  gtest_discover_tests(gv_online_live_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)
endif()
