# cmake/install.cmake: what `cmake --install` puts where, and the Debian packages cpack makes
# (scripts/package). Two components: `game` (the game, its built assets, desktop entry, icons,
# AppStream record) and `server` (gravanta-server, its systemd unit and its options file).
#
#   PREFIX/bin/gravanta                        finds PREFIX/share/games/gravanta beside it
#   PREFIX/share/games/gravanta/               manifest.json, sprites/*.png, atlas.json, atlas/*.png, sounds/*.wav
#   PREFIX/share/applications/gravanta.desktop  opens application/x-gravanta-replay
#   PREFIX/share/mime/packages/gravanta.xml     that type: *.gvr, or the replay magic
#   PREFIX/share/icons/hicolor/{48x48,128x128,256x256}/apps/gravanta.png, scalable/apps/gravanta.svg
#   PREFIX/share/metainfo/org.gravanta.gravanta.metainfo.xml
#   PREFIX/bin/gravanta-server, PREFIX/lib/systemd/system/gravanta-server.service
#   /etc/default/gravanta-server (PREFIX/etc/default/... unless PREFIX is /usr)
#
# The data goes where Debian's games keep theirs, never into PREFIX/share/gravanta: for an install
# into ~/.local that is the player's folder of saves, key and replays, which removing the install
# (deleting its data folder) would then delete too.
#
# Fonts are not installed: the game finds them under /usr/share/fonts, from the Debian font
# packages the game package depends on (GRAVANTA_FONT_PACKAGES).
include(GNUInstallDirs)

set(GRAVANTA_FONT_PACKAGES "fonts-comic-neue, fonts-league-spartan, fonts-dejavu-core"
    CACHE STRING "Debian packages holding the fonts the asset manifest names (found at run time)")

# The engine's last place to look for the assets, when the program's own folder is unknown.
target_compile_definitions(gv_engine PRIVATE GRAVANTA_INSTALL_DATA_DIR="${CMAKE_INSTALL_FULL_DATADIR}/games/gravanta")

# ---- icons: the art tools' SVG rendered at each hicolor size --------------------------------
set(_gv_icon_svg ${CMAKE_SOURCE_DIR}/assets/icons/gravanta.svg)
set(_gv_icon_dir ${CMAKE_BINARY_DIR}/icons/hicolor)
set(_gv_icons)
foreach(_size 48 128 256)
  set(_png ${_gv_icon_dir}/${_size}x${_size}/apps/gravanta.png)
  add_custom_command(
    OUTPUT ${_png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_gv_icon_dir}/${_size}x${_size}/apps
    COMMAND ${RSVG_CONVERT} -w ${_size} -h ${_size} ${_gv_icon_svg} -o ${_png}
    DEPENDS ${_gv_icon_svg}
    VERBATIM)
  list(APPEND _gv_icons ${_png})
endforeach()
add_custom_target(gravanta_icons ALL DEPENDS ${_gv_icons})

configure_file(${CMAKE_SOURCE_DIR}/dist/org.gravanta.gravanta.metainfo.xml.in
               ${CMAKE_BINARY_DIR}/dist/org.gravanta.gravanta.metainfo.xml @ONLY)

# ---- the game ---------------------------------------------------------------------------------
install(TARGETS gravanta RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT game)
install(DIRECTORY ${GRAVANTA_ASSET_DIR}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/games/gravanta COMPONENT game
        FILES_MATCHING PATTERN "manifest.json" PATTERN "atlas.json" PATTERN "*.png" PATTERN "*.wav"
        PATTERN "CMakeFiles" EXCLUDE)
install(FILES ${CMAKE_SOURCE_DIR}/dist/gravanta.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT game)
# Debian's shared-mime-info and desktop-file-utils rebuild their caches from these by trigger;
# an install elsewhere runs update-mime-database and update-desktop-database on PREFIX/share.
install(FILES ${CMAKE_SOURCE_DIR}/dist/gravanta-replay.xml RENAME gravanta.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages COMPONENT game)
install(DIRECTORY ${_gv_icon_dir} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons COMPONENT game)
install(FILES ${_gv_icon_svg} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT game)
install(FILES ${CMAKE_BINARY_DIR}/dist/org.gravanta.gravanta.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT game)
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT game)

# ---- the service ------------------------------------------------------------------------------
if(TARGET gravanta-server)
  # Debian keeps a /usr package's configuration in /etc; any other prefix keeps it inside itself.
  if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
    set(_gv_default_dir /etc/default)
  else()
    set(_gv_default_dir ${CMAKE_INSTALL_SYSCONFDIR}/default)
  endif()
  set(GV_SERVER_CONFIG ${CMAKE_INSTALL_FULL_SYSCONFDIR}/default/gravanta-server)
  configure_file(${CMAKE_SOURCE_DIR}/dist/deb/server/conffiles.in ${CMAKE_BINARY_DIR}/dist/deb/server/conffiles @ONLY)
  configure_file(${CMAKE_SOURCE_DIR}/dist/gravanta-server.service.in
                 ${CMAKE_BINARY_DIR}/dist/gravanta-server.service @ONLY)
  install(TARGETS gravanta-server RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT server)
  install(FILES ${CMAKE_BINARY_DIR}/dist/gravanta-server.service
          DESTINATION lib/systemd/system COMPONENT server)
  install(FILES ${CMAKE_SOURCE_DIR}/dist/gravanta-server.default RENAME gravanta-server
          DESTINATION ${_gv_default_dir} COMPONENT server)
  install(FILES ${CMAKE_SOURCE_DIR}/server/README.md DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/gravanta-server
          COMPONENT server)
endif()

# ---- the test: install into a temporary prefix, run the installed game headless ---------------
if(GRAVANTA_TESTS)
  add_test(NAME install.headless
           COMMAND ${CMAKE_SOURCE_DIR}/tests/install_test.sh ${CMAKE_BINARY_DIR} ${gravanta_VERSION}
                   ${CMAKE_INSTALL_FULL_DATADIR}/games/gravanta $<IF:$<TARGET_EXISTS:gravanta-server>,server,no-server>)
  set_tests_properties(install.headless PROPERTIES TIMEOUT 120)
endif()

# ---- Debian packages (cpack -G DEB, run by scripts/package) ----------------------------------
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME gravanta)
set(CPACK_PACKAGE_VERSION ${gravanta_VERSION})
set(CPACK_PACKAGE_CONTACT "The Gravanta developers <dev@gravanta.org>")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL game server)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_DEBIAN_GAME_PACKAGE_NAME gravanta)
set(CPACK_DEBIAN_GAME_PACKAGE_SECTION games)
# shlibdeps adds the linked libraries' packages to these. What the game opens at run time
# comes on top: the fonts, and OpenGL with a driver, which SDL loads for its renderer (without
# them it falls back to a software renderer too slow to play).
set(CPACK_DEBIAN_GAME_PACKAGE_DEPENDS
    "${GRAVANTA_FONT_PACKAGES}, libgl1, libgl1-mesa-dri | libgl1-nvidia-glvnd-glx")
set(CPACK_DEBIAN_GAME_PACKAGE_RECOMMENDS gravanta-server)
set(CPACK_DEBIAN_GAME_DESCRIPTION "slingshot arcade game: fling cats at parachuting zombies
A slingshot at the bottom of the screen flings cats at zombies that float down on
parachutes; a cat that hits several zombies in one flight builds a combo worth more
points per hit. Supply crates give lives; your best score stays in a local save file,
and the online leaderboard is served by gravanta-server.")

set(CPACK_DEBIAN_SERVER_PACKAGE_NAME gravanta-server)
set(CPACK_DEBIAN_SERVER_PACKAGE_SECTION games)
set(CPACK_DEBIAN_SERVER_DESCRIPTION "account and leaderboard service of the Gravanta game
Keeps accounts, guest scores and the top ten in SQLite, answering the game on
127.0.0.1:8787 as a sandboxed systemd service (a dynamic user, a private state
directory, a read-only system).")
# The service verifies a best by playing its replay on the game's own build, the gravanta next to
# it in /usr/bin: the game of the same version comes with it.
set(CPACK_DEBIAN_SERVER_PACKAGE_DEPENDS "gravanta (= ${CPACK_PACKAGE_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE})")
set(CPACK_DEBIAN_SERVER_PACKAGE_CONTROL_EXTRA
    ${CMAKE_BINARY_DIR}/dist/deb/server/conffiles
    ${CMAKE_SOURCE_DIR}/dist/deb/server/postinst
    ${CMAKE_SOURCE_DIR}/dist/deb/server/prerm
    ${CMAKE_SOURCE_DIR}/dist/deb/server/postrm)

include(CPack)
