# tests/assets.cmake: the asset test, included by tests/CMakeLists.txt.
# Checks the built manifest, PNGs, WAVs and fonts against the code's own list of names,
# directly and through the engine's asset loader that every backend shares.
add_executable(assets_test ${CMAKE_SOURCE_DIR}/tests/assets_test.cpp)
target_compile_definitions(assets_test PRIVATE GRAVANTA_ASSET_DIR="${GRAVANTA_ASSET_DIR}")
find_package(GTest REQUIRED)
# the name tables come from frame/, linked as a library (only what the test uses is pulled in)
target_link_libraries(assets_test PRIVATE gv_frame GTest::gtest_main nlohmann_json::nlohmann_json)
add_dependencies(assets_test gravanta_assets)
add_test(NAME assets COMMAND assets_test)
