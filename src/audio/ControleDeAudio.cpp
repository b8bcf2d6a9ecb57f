/*
 * Plays the game's button and game sounds through audio sources and keeps the sound and music
 * switches in the preferences. The toggle methods write a switch; the Vefiricar methods read it
 * back and hand it to EstadoSons or EstadoMusica, which act on the sources. Requests for a game
 * sound go through Fonte, which turns a sound number into a source or null. TocarSomMoeda forwards
 * to the one live controller.
 */
#include "audio/ControleDeAudio.h"

#include "platform/core/Log.h"
#include "platform/storage/PreferenceStore.h"

namespace {
// Both switches are stored inverted: non-zero means muted or off, and a missing key counts as on.
constexpr const char* kChaveSons = "sons";
constexpr const char* kChaveMusica = "musica";
}  // namespace

void ControleDeAudio::Reflect(zb::Fields& f) {
    f("sonsBtn", sonsBtn);
    f("sonsFX", sonsFX);
    f("Musica", Musica);
    f("SonsGame", SonsGame);
    f.Method("LigaDesligaMusica", [this] { LigaDesligaMusica(); });
    f.Method("LigaDesligaSonsFX", [this] { LigaDesligaSonsFX(); });
    f.Method("TocarSonsBtn", std::function<void(int)>([this](int i) { TocarSonsBtn(i); }));
}

void ControleDeAudio::Awake() {
    // A controller that fails to claim the instance leaves before subscribing, so it never reacts
    // to scene loads.
    if (!zb::ClaimInstance(instance, this, /*persistent=*/true)) return;
    zb::Engine::Current().OnSceneLoaded(*this, [this](const zb::SceneInfo& cena) { VerificaFase(cena); });
}

void ControleDeAudio::VerificaFase(const zb::SceneInfo& /*cena*/) {
    for (zb::AudioSource* fonte : SonsGame)
        if (fonte) fonte->Stop();
}

zb::AudioSource* ControleDeAudio::Fonte(GameSom som) {
    auto i = static_cast<std::int64_t>(som);
    // The range is tested before the list is indexed, and an empty entry is refused like a bad
    // number: with three sources, 3 and -1 both log and give null.
    if (i < 0 || i >= static_cast<std::int64_t>(SonsGame.size()) || !SonsGame[static_cast<size_t>(i)]) {
        zb::Log::Error("no source for game sound " + std::to_string(i));
        return nullptr;
    }
    return SonsGame[static_cast<size_t>(i)];
}

void ControleDeAudio::TocarSonsBtn(int index) {
    if (index < 0 || index >= static_cast<int>(sonsBtn.size()) || !sonsFX) {
        zb::Log::Error("no button sound " + std::to_string(index));
        return;
    }
    // One shared source; its event name says which button sound it plays.
    sonsFX->id = "button" + std::to_string(index);
    sonsFX->clip = sonsBtn[static_cast<size_t>(index)];
    sonsFX->Play();
}

void ControleDeAudio::TocarGameSons(GameSom som) {
    if (zb::AudioSource* fonte = Fonte(som)) fonte->Play();
}

void ControleDeAudio::ParaGameSons(GameSom som) {
    if (zb::AudioSource* fonte = Fonte(som)) fonte->Stop();
}

// Leaves sonsFX alone, so callers that mean to mute the buttons too must set that source
// themselves.
void ControleDeAudio::LigarDesligarSons(bool ligado) {
    for (zb::AudioSource* fonte : SonsGame)
        if (fonte) fonte->SetMute(ligado);
}

void ControleDeAudio::LigaDesligaMusica() {
    TocarSonsBtn(kSomClique);
    // With no stored key `desligada` is false, so the first press stores 1. The Musica source is
    // not touched here.
    bool desligada = zb::Prefs::HasKey(kChaveMusica) && zb::Prefs::GetInt(kChaveMusica) != 0;
    zb::Prefs::SetInt(kChaveMusica, desligada ? 0 : 1);
}

void ControleDeAudio::LigaDesligaSonsFX() {
    TocarSonsBtn(kSomClique);
    bool mudos = zb::Prefs::HasKey(kChaveSons) && zb::Prefs::GetInt(kChaveSons) != 0;
    // A stored 1 gives m = 0 and unmutes; a stored 0 or no key gives m = 1 and mutes. The same m
    // goes to the sources and the preference, which keeps them in step.
    int m = mudos ? 0 : 1;
    if (sonsFX) sonsFX->SetMute(m != 0);
    LigarDesligarSons(m != 0);
    zb::Prefs::SetInt(kChaveSons, m);
}

void ControleDeAudio::VefiricarSons() {
    // Without a stored key the sources keep their present mute flags, unlike the music below,
    // which is started.
    if (zb::Prefs::HasKey(kChaveSons)) EstadoSons(zb::Prefs::GetInt(kChaveSons));
}

void ControleDeAudio::VefiricarMusica() {
    if (zb::Prefs::HasKey(kChaveMusica)) EstadoMusica(zb::Prefs::GetInt(kChaveMusica));
    else if (Musica) Musica->Play();
}

void ControleDeAudio::DeligarMusica() {
    if (Musica) Musica->Stop();
}

void ControleDeAudio::EstadoMusica(int estado) {
    if (!Musica) return;
    if (estado != 0) Musica->Stop();
    else Musica->Play();
}

void ControleDeAudio::EstadoSons(int estado) {
    if (sonsFX) sonsFX->SetMute(estado != 0);
    LigarDesligarSons(estado != 0);
}

void TocarSomMoeda::Reflect(zb::Fields& f) {
    // The number from content is cast unchecked; Fonte rejects one outside the list.
    f.Method("Tocar", std::function<void(int)>([this](int som) { Tocar(static_cast<GameSom>(som)); }));
}

void TocarSomMoeda::Tocar(GameSom som) {
    // Without a live controller the request is dropped silently.
    if (ControleDeAudio* audio = ControleDeAudio::instance.get()) audio->TocarGameSons(som);
}
