# The browser build: ORB compiled to WebAssembly with Debian's emscripten
# (emcmake cmake -S . -B build/web; scripts/web does it). The page's canvas is the
# platform back-end (platform/web.cpp) in place of the SDL window and libpng, so the
# build needs neither. Its output folder, site/, holds everything a static web server
# needs: orb.html, page.js, orb.js, orb.wasm (with data/ and examples/ inside) and the
# example event scripts.
list(FILTER ORB_SOURCES EXCLUDE REGEX "/platform/(window|pngfile)\\.cpp$")

add_library(orbcore STATIC ${ORB_SOURCES})
target_include_directories(orbcore PUBLIC ${CMAKE_SOURCE_DIR})
# The program sits in /orb-bundle/bin of the page's file system and finds its data in
# share/orb beside it, as an installed desktop program does (platform/web.cpp).
target_compile_definitions(orbcore PRIVATE ORB_DATA_FROM_BINARY="../share/orb"
                                           ORB_PACKAGE_VERSION="${PROJECT_VERSION}")

set(ORB_SITE_DIR ${CMAKE_BINARY_DIR}/site)
add_executable(orb model/main.cpp)
target_link_libraries(orb PRIVATE orbcore)
set_target_properties(orb PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${ORB_SITE_DIR} SUFFIX ".js")
# emcc runs node scripts while linking; Debian's node finds its acorn here.
set_property(TARGET orb PROPERTY RULE_LAUNCH_LINK "env NODE_PATH=/usr/share/nodejs")
target_link_options(orb PRIVATE
  # The event loop blocks; ASYNCIFY lets emscripten_sleep give the page its turn.
  -sASYNCIFY -sASYNCIFY_STACK_SIZE=131072
  -sALLOW_MEMORY_GROWTH=1
  -sMODULARIZE=1 -sEXPORT_NAME=createOrb -sINVOKE_RUN=0 -sENVIRONMENT=web
  -sFORCE_FILESYSTEM=1 -lidbfs.js
  "-sEXPORTED_RUNTIME_METHODS=['FS','callMain','ENV']"
  "-sEXPORTED_FUNCTIONS=['_main','_malloc','_free']"
  "SHELL:--js-library ${CMAKE_SOURCE_DIR}/platform/web-library.js"
  "SHELL:--embed-file ${CMAKE_SOURCE_DIR}/data@/orb-bundle/share/orb"
  "SHELL:--embed-file ${CMAKE_SOURCE_DIR}/examples@/orb-bundle/share/orb/examples")
set_property(TARGET orb APPEND PROPERTY LINK_DEPENDS ${CMAKE_SOURCE_DIR}/platform/web-library.js
  ${CMAKE_SOURCE_DIR}/data/ORB.RUL ${CMAKE_SOURCE_DIR}/data/MY.FNT ${CMAKE_SOURCE_DIR}/data/MY.MSG)

# The page and the event scripts served beside it (copied again whenever one changes).
file(GLOB ORB_WEB_PAGE CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/web/*.html ${CMAKE_SOURCE_DIR}/web/*.js
     ${CMAKE_SOURCE_DIR}/examples/*.txt)
foreach(page_file ${ORB_WEB_PAGE})
  get_filename_component(page_name ${page_file} NAME)
  configure_file(${page_file} ${ORB_SITE_DIR}/${page_name} COPYONLY)
endforeach()
