#pragma once
// The audio controller: every sound of the game and the player's two switches ("sons" mutes the
// button and game sounds, "musica" switches the music off). One for the whole run.
#include <string>
#include <vector>

#include "platform/audio/AudioSource.h"
#include "platform/core/Engine.h"
#include "shared/GameSom.h"

class ControleDeAudio : public zb::Component {
    ZB_COMPONENT(ControleDeAudio)
public:
    /// The one live audio controller.
    static inline zb::Weak<ControleDeAudio> instance;
    /// Button clips, indexed kSomPainel, kSomClique, kSomRecusa (clip names in content/sounds).
    std::vector<std::string> sonsBtn;
    /// The source the button sounds play through (event name "button<index>" while playing).
    zb::Weak<zb::AudioSource> sonsFX;
    /// The music source (event name "music").
    zb::Weak<zb::AudioSource> Musica;
    /// One source per GameSom value, in id order (event names: the GameSom names).
    std::vector<zb::Weak<zb::AudioSource>> SonsGame;

    void Reflect(zb::Fields& f) override;

    /// Registers the one controller, keeps it across loads and subscribes VerificaFase.
    void Awake() override;

    /// Scene-loaded handler: stops every game sound, in list order; music and buttons untouched.
    void VerificaFase(const zb::SceneInfo& cena);

    /// Plays button sound `index` (0 panel, 1 click, 2 refusal) from its start through sonsFX.
    /// An index outside sonsBtn plays nothing and logs an error.
    void TocarSonsBtn(int index);
    /// Plays the game sound from its start (a playing sound restarts). An id without a source
    /// plays nothing and logs an error.
    void TocarGameSons(GameSom som);
    /// Stops the game sound.
    void ParaGameSons(GameSom som);
    /// Every game sound's mute flag becomes `ligado` (true mutes).
    void LigarDesligarSons(bool ligado);
    /// Flips "musica" after the click sound; the music changes at the next level start.
    void LigaDesligaMusica();
    /// Flips "sons" after the click sound and applies it to the sources at once.
    void LigaDesligaSonsFX();
    /// Applies "sons" when it is stored.
    void VefiricarSons();
    /// Applies "musica" when it is stored; otherwise the music plays.
    void VefiricarMusica();
    /// Stops the music.
    void DeligarMusica();
    /// Non-zero: the music stops; zero: it plays from its start.
    void EstadoMusica(int estado);
    /// Non-zero mutes the button source and every game sound; zero unmutes them.
    void EstadoSons(int estado);

private:
    zb::AudioSource* Fonte(GameSom som);
};

/// Lets content (animation events, buttons) play a game sound: Tocar with the GameSom number.
class TocarSomMoeda : public zb::Component {
    ZB_COMPONENT(TocarSomMoeda)
public:
    void Reflect(zb::Fields& f) override;
    void Tocar(GameSom som);
};
