#pragma once
// The sound ids that every module plays through the audio controller: the game sounds and the
// three button sounds.
#include <cstdint>

/// Game-sound ids: the index of the sound's source in the audio controller's `SonsGame`.
enum class GameSom : std::int32_t {
    Contador = 0,         ///< countdown warning in the last ten seconds
    Derrota = 1,          ///< defeat
    vitoria = 2,          ///< victory
    FerroBatendo = 3,     ///< a lock step is blocked
    FerroArrastando = 4,  ///< a lock starts moving
    SomArco = 5,          ///< a spare handle picked up or dropped
    SomAplausos = 6,      ///< applause on a win
    SomMoeda = 7,         ///< coin, played through TocarSomMoeda
};

/// Number of GameSom values.
inline constexpr int kQtdGameSons = 8;

/// Button-sound indices for TocarSonsBtn.
inline constexpr int kSomPainel = 0;   ///< a menu panel slides in or out
inline constexpr int kSomClique = 1;   ///< an ordinary press, an accepted action
inline constexpr int kSomRecusa = 2;   ///< an action refused

/// The name of a game sound as the event stream and the clip files call it ("Contador"); "?" for
/// a number that is no GameSom.
const char* NomeGameSom(GameSom som);
