# The web build: the game compiled to WebAssembly with emscripten, against the libraries that
# tools/web/deps builds into the user's cache (ZUBIRU_WEB_DEPS names that prefix). The page
# (tools/web/page) is copied beside the output, with the content as a preloaded package.
set(ZUBIRU_WEB_DEPS "" CACHE PATH "Prefix of the web libraries (printed by tools/web/deps)")
if(NOT EXISTS "${ZUBIRU_WEB_DEPS}/lib/libSDL2.a")
  message(FATAL_ERROR "ZUBIRU_WEB_DEPS must name the prefix that tools/web/deps printed")
endif()

set(ZB_WARNINGS -Wall -Wextra -Wshadow)
if(ZUBIRU_WERROR)
  list(APPEND ZB_WARNINGS -Werror)
endif()

# Exceptions are caught in a few parsers; everything else is the same code as on the desktop.
# The web compiler's library still names coroutines experimental (see src/platform/web/include).
set(ZB_WEB_FLAGS -fexceptions -O2 -Wno-deprecated-experimental-coroutine)
set(ZB_WEB_PAGE "${CMAKE_BINARY_DIR}/page")

file(GLOB_RECURSE ZB_PLATFORM_SOURCES CONFIGURE_DEPENDS src/platform/*.cpp)
# libcurl's requests make way for the page's fetch().
list(FILTER ZB_PLATFORM_SOURCES EXCLUDE REGEX "${CMAKE_SOURCE_DIR}/src/platform/net/Http\\.cpp$")
file(GLOB_RECURSE ZB_GAME_SOURCES CONFIGURE_DEPENDS
     src/shared/*.cpp src/level/*.cpp src/levels/*.cpp src/locks/*.cpp src/progress/*.cpp src/menu/*.cpp
     src/audio/*.cpp src/localization/*.cpp src/app/*.cpp)
list(FILTER ZB_GAME_SOURCES EXCLUDE REGEX "${CMAKE_SOURCE_DIR}/src/app/main\\.cpp$")
# The local cloud stand-ins are a desktop tool: they start servers and processes.
list(FILTER ZB_GAME_SOURCES EXCLUDE REGEX "${CMAKE_SOURCE_DIR}/src/app/CloudDev\\.cpp$")

add_executable(zubiru_web ${ZB_PLATFORM_SOURCES} ${ZB_GAME_SOURCES})
set_target_properties(zubiru_web PROPERTIES OUTPUT_NAME zubiru SUFFIX ".js"
                      RUNTIME_OUTPUT_DIRECTORY "${ZB_WEB_PAGE}")
target_include_directories(zubiru_web PRIVATE src)
target_include_directories(zubiru_web SYSTEM BEFORE PRIVATE src/platform/web/include)
target_include_directories(zubiru_web SYSTEM PRIVATE "${ZUBIRU_WEB_DEPS}/include" "${ZUBIRU_WEB_DEPS}/include/stb")
target_compile_options(zubiru_web PRIVATE ${ZB_WARNINGS} ${ZB_WEB_FLAGS})
target_compile_definitions(zubiru_web PRIVATE ZUBIRU_SOURCE_DIR="/")
set(ZB_PRECOMPILED <nlohmann/json.hpp> <filesystem> <functional> <map> <memory> <optional> <set>
    <string> <unordered_map> <vector> <algorithm> <chrono> <cstdint>)
target_precompile_headers(zubiru_web PRIVATE ${ZB_PRECOMPILED})
target_link_libraries(zubiru_web PRIVATE
  "${ZUBIRU_WEB_DEPS}/lib/libSDL2_ttf.a" "${ZUBIRU_WEB_DEPS}/lib/libSDL2_mixer.a"
  "${ZUBIRU_WEB_DEPS}/lib/libfreetype.a" "${ZUBIRU_WEB_DEPS}/lib/libSDL2.a"
  "${ZUBIRU_WEB_DEPS}/lib/libbox2d.a")
set_property(TARGET zubiru_web APPEND PROPERTY LINK_DEPENDS "${CMAKE_SOURCE_DIR}/src/platform/web/WebLibrary.js")
target_link_options(zubiru_web PRIVATE
  -fexceptions -O2
  -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=33554432 -sTOTAL_STACK=1048576
  -sFORCE_FILESYSTEM=1 -lidbfs.js
  "-sEXPORTED_FUNCTIONS=_main,_malloc,_free,_zb_state_json,_zb_stores_done,_zb_storage_store_now"
  "-sEXPORTED_RUNTIME_METHODS=FS,UTF8ToString,allocateUTF8"
  --js-library "${CMAKE_SOURCE_DIR}/src/platform/web/WebLibrary.js"
  -sENVIRONMENT=web -sEXIT_RUNTIME=0
  "--preload-file" "${CMAKE_SOURCE_DIR}/content@/content")

# The page around the game.
file(GLOB ZB_WEB_PAGE_FILES CONFIGURE_DEPENDS tools/web/page/*)
add_custom_command(TARGET zubiru_web POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${ZB_WEB_PAGE_FILES} "${ZB_WEB_PAGE}"
  VERBATIM)
