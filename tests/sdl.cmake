# tests/sdl.cmake: the desktop backend's tests, included by tests/CMakeLists.txt.
# gv_sdl_tests need no display (software renderer, OpenAL's null device, a
# local HTTP server); gv_sdl_window_tests open the real window under Xvfb.
find_package(GTest REQUIRED)
find_package(Threads REQUIRED)
pkg_check_modules(SDL_TEST_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)

add_executable(gv_sdl_tests ${CMAKE_SOURCE_DIR}/tests/sdl_backend_test.cpp)
target_link_libraries(gv_sdl_tests PRIVATE gv_app GTest::gtest_main PkgConfig::SDL_TEST_HTTPLIB Threads::Threads)
target_compile_definitions(gv_sdl_tests PRIVATE GRAVANTA_ASSET_DIR="${GRAVANTA_ASSET_DIR}")
add_dependencies(gv_sdl_tests gravanta_assets)
# OpenAL's null device mixes in real time without a sound card, so the voice
# pool is tested on the real library; no display is needed.
gtest_discover_tests(gv_sdl_tests DISCOVERY_TIMEOUT 60
  PROPERTIES TIMEOUT 120 ENVIRONMENT "ALSOFT_DRIVERS=null;DISPLAY=;WAYLAND_DISPLAY=")

add_executable(gv_sdl_window_tests ${CMAKE_SOURCE_DIR}/tests/sdl_window_test.cpp)
target_link_libraries(gv_sdl_window_tests PRIVATE gv_app
                      GTest::gtest_main)
target_compile_definitions(gv_sdl_window_tests PRIVATE GRAVANTA_ASSET_DIR="${GRAVANTA_ASSET_DIR}"
                           GRAVANTA_TEST_DIR="${CMAKE_SOURCE_DIR}/tests")
add_dependencies(gv_sdl_window_tests gravanta_assets)
# OpenAL's wave writer stands in for a sound card, so the test hears the game's mix.
set(SDL_TEST_MIX ${CMAKE_CURRENT_BINARY_DIR}/sdl_window_mix.wav)
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/sdl_window_alsoft.conf
     "[general]\ndrivers = wave\n[wave]\nfile = ${SDL_TEST_MIX}\n")
add_test(NAME sdl_window
         COMMAND ${CMAKE_SOURCE_DIR}/tests/xvfb_run.sh $<TARGET_FILE:gv_sdl_window_tests>)
set_tests_properties(sdl_window PROPERTIES TIMEOUT 180 ENVIRONMENT
  "ALSOFT_CONF=${CMAKE_CURRENT_BINARY_DIR}/sdl_window_alsoft.conf;GV_TEST_MIX_WAV=${SDL_TEST_MIX}")

# Killed by a time-out, the Xvfb wrapper takes its server and its command along.
add_test(NAME xvfb_run.ends_with_its_test COMMAND ${CMAKE_SOURCE_DIR}/tests/xvfb_run_test.sh)
set_tests_properties(xvfb_run.ends_with_its_test PROPERTIES TIMEOUT 30)
