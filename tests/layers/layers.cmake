# The checks of the layers' include roots, added to the tests by the top CMakeLists.txt.
#
# A wrong include fails to compile: each case preprocesses a two-line file against one layer's
# include root, first a header of the layer itself and then one of a layer that it may not use,
# and must stop at "file not found" for the second (a failure at the first fails the case).
# Every cycle the modules once had is among them.
set(ZB_WRONG_INCLUDES
    "platform platform/core/Engine.h shared/CenaAtual.h level/ControleDeJogo.h"
    "shared shared/CenaAtual.h audio/ControleDeAudio.h progress/SalvarDados.h"
    "audio audio/ControleDeAudio.h localization/Traducao.h progress/SalvarDados.h"
    "localization localization/Traducao.h audio/ControleDeAudio.h app/Game.h"
    "progress progress/SalvarDados.h level/ControleDeJogo.h menu/FireFace.h app/Game.h"
    "level level/ControleDeJogo.h locks/TravaNew.h levels/LevelBuilder.h menu/FireFace.h app/Game.h"
    "locks locks/TravaNew.h levels/LevelBuilder.h menu/ControleMenu.h"
    "levels levels/LevelBuilder.h menu/FireFace.h app/Game.h"
    "menu menu/FireFace.h locks/TravaNew.h levels/LevelBuilder.h app/Game.h")

function(zb_capitalized word out)
  string(SUBSTRING ${word} 0 1 first)
  string(SUBSTRING ${word} 1 -1 rest)
  string(TOUPPER ${first} first)
  set(${out} "${first}${rest}" PARENT_SCOPE)
endfunction()

foreach(case ${ZB_WRONG_INCLUDES})
  separate_arguments(words UNIX_COMMAND "${case}")
  list(POP_FRONT words layer own)
  zb_capitalized(${layer} Layer)
  foreach(wrong ${words})
    string(REGEX REPLACE "/.*" "" other ${wrong})
    zb_capitalized(${other} Other)
    set(probe ${CMAKE_BINARY_DIR}/layer-probes/${layer}-${other}.cpp)
    file(WRITE ${probe} "#include \"${own}\"\n#include \"${wrong}\"\n")
    set(name Layers.${Layer}MayNotInclude${Other})
    add_test(NAME ${name}
             COMMAND ${CMAKE_CXX_COMPILER} -std=c++20 -E
                     "-I$<JOIN:$<TARGET_PROPERTY:zubiru_${layer},INCLUDE_DIRECTORIES>,;-I>" ${probe} -o /dev/null
             COMMAND_EXPAND_LISTS)
    # gcc: "menu/FireFace.h: No such file or directory"; clang: "'menu/FireFace.h' file not found"
    set_tests_properties(${name} PROPERTIES PASS_REGULAR_EXPRESSION "${wrong}(: No such file|' file not found)")
  endforeach()
endforeach()

# No source asks __has_include for a game header: under the include roots that would turn a wrong
# include into quietly missing code instead of an error.
add_test(NAME Layers.NoGameHeaderBehindHasInclude
         COMMAND ${CMAKE_COMMAND} -DSOURCES=${CMAKE_SOURCE_DIR}/src
                 "-DFOLDERS=platform;shared;audio;localization;progress;level;locks;levels;menu;app"
                 -P ${CMAKE_SOURCE_DIR}/tests/layers/no-has-include.cmake)
