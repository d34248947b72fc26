# cmake/web.cmake: the browser build's program (scripts/web runs it under emcmake): gravanta.js
# and gravanta.wasm, with the assets and the fonts they name packed into gravanta.data at the
# paths the desktop finds them at (the install folder, /usr/share/fonts), and the page.
set(GRAVANTA_WEB_ASSETS "" CACHE PATH "The built assets (a native build's assets/) to pack")
set(GRAVANTA_WEB_OUT ${CMAKE_BINARY_DIR}/page CACHE PATH "Where the page and the program go")
if(NOT EXISTS ${GRAVANTA_WEB_ASSETS}/manifest.json)
  message(FATAL_ERROR "GRAVANTA_WEB_ASSETS=${GRAVANTA_WEB_ASSETS} holds no manifest.json: build the assets natively first")
endif()

# The font files the manifest names, from the machine's Debian font packages.
file(READ ${GRAVANTA_WEB_ASSETS}/manifest.json manifest)
string(JSON nfonts LENGTH "${manifest}" fonts)
math(EXPR lastfont "${nfonts} - 1")
set(font_files "")
foreach(i RANGE ${lastfont})
  string(JSON name MEMBER "${manifest}" fonts ${i})
  string(JSON ttf ERROR_VARIABLE none GET "${manifest}" fonts ${name} ttf)
  if(ttf AND NOT none)
    list(APPEND font_files ${ttf})
  endif()
endforeach()
list(REMOVE_DUPLICATES font_files)
# The assets go where the engine looks last, its install folder, named here for both.
set(web_assets_dir /usr/share/games/gravanta)
target_compile_definitions(gv_engine PRIVATE GRAVANTA_INSTALL_DATA_DIR="${web_assets_dir}")
# (SHELL: keeps CMake from merging the repeated --preload-file words)
set(preload "SHELL:--preload-file ${GRAVANTA_WEB_ASSETS}@${web_assets_dir}")
foreach(f ${font_files})
  file(GLOB_RECURSE found /usr/share/fonts/*/${f})
  if(NOT found)
    message(FATAL_ERROR "the font ${f} the manifest names is not under /usr/share/fonts (scripts/setup installs it)")
  endif()
  list(GET found 0 path)
  list(APPEND preload "SHELL:--preload-file ${path}@/usr/share/fonts/${f}")
endforeach()

set(web ${CMAKE_SOURCE_DIR}/platform/web)
set_target_properties(gravanta PROPERTIES SUFFIX ".js" RUNTIME_OUTPUT_DIRECTORY ${GRAVANTA_WEB_OUT})
target_link_options(gravanta PRIVATE
  -sALLOW_MEMORY_GROWTH=1
  -sINITIAL_MEMORY=64MB
  -sENVIRONMENT=web
  -sFETCH=1
  # a fetch with its IndexedDB store hangs this emscripten; the game keeps nothing there
  -sFETCH_SUPPORT_INDEXEDDB=0
  # the page's Content-Security-Policy allows no eval
  -sDYNAMIC_EXECUTION=0
  -lidbfs.js
  # (htons and ntohs: this emscripten's socket calls, which a library links, need them kept)
  "-sEXPORTED_FUNCTIONS=['_main','_malloc','_free','_gv_web_state','_htons','_ntohs']"
  "-sEXPORTED_RUNTIME_METHODS=['UTF8ToString','stringToUTF8','lengthBytesUTF8']"
  --pre-js ${web}/pre.js
  ${preload})
set_property(TARGET gravanta APPEND PROPERTY LINK_DEPENDS ${web}/pre.js ${GRAVANTA_WEB_ASSETS}/manifest.json)
foreach(page index.html page.css)
  configure_file(${web}/${page} ${GRAVANTA_WEB_OUT}/${page} COPYONLY)
endforeach()
