# tests/replay.cmake: recording and replaying runs, through the program's own pieces (gv_app)
# and as a black box; included by tests/CMakeLists.txt.
add_executable(gv_replay_tests ${CMAKE_SOURCE_DIR}/tests/replay_test.cpp ${CMAKE_SOURCE_DIR}/tests/verify_mode_test.cpp)
target_link_libraries(gv_replay_tests PRIVATE gv_app GTest::gtest)
target_compile_definitions(gv_replay_tests PRIVATE
  GRAVANTA_ASSET_DIR="${GRAVANTA_ASSET_DIR}"
  GRAVANTA_BINARY="$<TARGET_FILE:gravanta>"
  GRAVANTA_RECORDINGS_DIR="${CMAKE_SOURCE_DIR}/tests/replays")
add_dependencies(gv_replay_tests gravanta gravanta_assets)
gtest_discover_tests(gv_replay_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)

# A game in the real window played through xdotool, recorded, and replayed to the same score.
add_test(NAME replay_window
         COMMAND ${CMAKE_SOURCE_DIR}/tests/xvfb_run.sh ${CMAKE_SOURCE_DIR}/tests/replay_window_test.sh
                 $<TARGET_FILE:gravanta>)
# about 20 s of real play in a window: labelled slow, so `ctest -LE slow` leaves it out
set_tests_properties(replay_window PROPERTIES TIMEOUT 180 LABELS slow)

# A new best's replay sent to the service, kept until answered, and its answer kept from the game.
add_executable(gv_upload_tests ${CMAKE_SOURCE_DIR}/tests/upload_test.cpp)
target_link_libraries(gv_upload_tests PRIVATE gv_app GTest::gtest)
target_compile_definitions(gv_upload_tests PRIVATE
  GRAVANTA_ASSET_DIR="${GRAVANTA_ASSET_DIR}"
  GRAVANTA_BINARY="$<TARGET_FILE:gravanta>")
add_dependencies(gv_upload_tests gravanta gravanta_assets)
gtest_discover_tests(gv_upload_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)

# A replay opened alone, as a file manager opens one, in the real window.
add_test(NAME replay_open
         COMMAND ${CMAKE_SOURCE_DIR}/tests/xvfb_run.sh ${CMAKE_SOURCE_DIR}/tests/replay_open_test.sh
                 $<TARGET_FILE:gravanta>)
set_tests_properties(replay_open PROPERTIES TIMEOUT 90)
