#pragma once
// Counting the game's typed events in tests.
#include "shared/GameEvent.h"

namespace zb::test {

/// How many ProgressoMudou events the program has seen so far (one listener, added on the first
/// call, beside the game's own). Tests compare the count before and after an action.
inline int ProgressosMudados() {
    static int contagem = 0;
    static const bool ouvindo = [] {
        GameEvent<ProgressoMudou>::Listen([](const ProgressoMudou&) { ++contagem; });
        return true;
    }();
    (void)ouvindo;
    return contagem;
}

}  // namespace zb::test
