// The look and sound of a level: every sprite, sound and animation of the content loads, every
// name that the content or the level code asks for has its file, the hero's and the enemies'
// moods follow the game (idle, frightened by gas close by, won, lost), a missing drawing is
// logged without stopping the level, and a gas head hisses with a seamless looping clip.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "level/Hero.h"
#include "level/Inimigos.h"
#include "level/LevelFixture.h"
#include "level/MoverTrail.h"
#include "locks/TravaNew.h"
#include "platform/audio/AudioSource.h"
#include "platform/audio/synth/SoundLibrary.h"
#include "platform/audio/synth/SoundSynth.h"
#include "platform/headless/HeadlessScreen.h"
#include "platform/render/SpriteRenderer.h"
#include "platform/render/vector/VectorSprite.h"
#include "platform/ui/Animator.h"

using namespace zb;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

json Ler(const fs::path& file) {
    std::ifstream in(file);
    return json::parse(in);
}

/// Every description file of a content folder, with its name as the game asks for it.
std::vector<std::pair<std::string, fs::path>> Arquivos(const std::string& pasta) {
    std::vector<std::pair<std::string, fs::path>> out;
    fs::path raiz = test::ContentRoot() / pasta;
    for (const auto& e : fs::recursive_directory_iterator(raiz)) {
        if (!e.is_regular_file() || e.path().extension() != ".json") continue;
        fs::path rel = fs::relative(e.path(), raiz);
        rel.replace_extension();
        out.emplace_back(rel.generic_string(), e.path());
    }
    return out;
}

bool Existe(const std::string& pasta, const std::string& nome) {
    return fs::exists(test::ContentRoot() / pasta / (nome + ".json"));
}

/// Collects, from any depth of `j`, the text values of the keys that name content files.
void Nomes(const json& j, std::set<std::string>& sprites, std::set<std::string>& sons, std::set<std::string>& animacoes) {
    if (j.is_array()) {
        for (const json& v : j) Nomes(v, sprites, sons, animacoes);
        return;
    }
    if (!j.is_object()) return;
    for (auto it = j.begin(); it != j.end(); ++it) {
        const json& v = it.value();
        if (v.is_string() && !v.get<std::string>().empty()) {
            const std::string s = v.get<std::string>();
            if ((it.key() == "sprite" || it.key() == "spriteLinha") && s.rfind("rt:", 0) != 0) sprites.insert(s);
            if (it.key() == "clip") sons.insert(s);
            if (it.key() == "controller") animacoes.insert(s);
        }
        Nomes(v, sprites, sons, animacoes);
    }
}

}  // namespace

TEST(Look, EverySpriteOfTheContentRasterizesAndDrawsSomething) {
    auto arquivos = Arquivos("sprites");
    ASSERT_FALSE(arquivos.empty());
    for (const auto& [nome, caminho] : arquivos) {
        std::string erro;
        std::optional<SpriteImage> img = RasterizeSprite(Ler(caminho), erro);
        ASSERT_TRUE(img.has_value()) << nome << ": " << erro;
        bool desenha = false;
        for (std::size_t i = 3; i < img->image.rgba.size() && !desenha; i += 4) desenha = img->image.rgba[i] > 0;
        EXPECT_TRUE(desenha) << nome << " is fully transparent";
    }
}

TEST(Look, EverySoundOfTheContentSynthesizesToAudibleSamples) {
    auto arquivos = Arquivos("sounds");
    ASSERT_FALSE(arquivos.empty());
    for (const auto& [nome, caminho] : arquivos) {
        std::string erro;
        std::optional<PcmClip> clip = SynthesizeSound(Ler(caminho), erro);
        ASSERT_TRUE(clip.has_value()) << nome << ": " << erro;
        int pico = 0;
        for (std::int16_t s : clip->samples) pico = std::max(pico, std::abs(static_cast<int>(s)));
        EXPECT_GT(pico, 1000) << nome << " is (nearly) silent";
        EXPECT_LT(pico, 32767) << nome << " clips at full scale";
    }
}

TEST(Look, EveryAnimationFileOfTheContentParses) {
    auto arquivos = Arquivos("animations");
    ASSERT_FALSE(arquivos.empty());
    for (const auto& [nome, caminho] : arquivos) {
        std::string erro;
        EXPECT_TRUE(ParseAnimationSet(Ler(caminho), erro).has_value()) << nome << ": " << erro;
    }
}

TEST(Look, EveryNameThatTheContentOrTheLevelCodeAsksForHasItsFile) {
    std::set<std::string> sprites, sons, animacoes;
    for (const char* pasta : {"templates", "scenes"})
        for (const auto& [nome, caminho] : Arquivos(pasta)) Nomes(Ler(caminho), sprites, sons, animacoes);
    // The hiss that a gas head gives itself when its content names no clip.
    sons.insert(MoverTrail::kSomChiado);

    for (const std::string& s : sprites) EXPECT_TRUE(Existe("sprites", s)) << "sprite " << s;
    for (const std::string& s : sons) EXPECT_TRUE(Existe("sounds", s)) << "sound " << s;
    for (const std::string& s : animacoes) EXPECT_TRUE(Existe("animations", s)) << "animation " << s;

    // Each mood that the level asks of the hero's body has its face.
    const json heroi = Ler(test::ContentRoot() / "templates" / "Hero.json");
    auto controlador = [&](const std::string& filho) {
        for (const json& c : heroi["children"])
            if (c["name"] == filho)
                for (const json& comp : c["components"])
                    if (comp["type"] == "Animator") return comp["controller"].get<std::string>();
        return std::string();
    };
    auto corpo = Animator::LoadSet(test::ContentRoot(), controlador("Zubiru"));
    auto rosto = Animator::LoadSet(test::ContentRoot(), controlador("Rosto"));
    ASSERT_TRUE(corpo && rosto) << "the hero's body and face are animated";
    for (const char* estado : {Hero::kParado, "ZubiruComemoraçao", "ZubiruTriste"}) {
        EXPECT_NE(corpo->Find(estado), nullptr) << estado;
        EXPECT_NE(rosto->Find(Hero::RostoPara(estado)), nullptr) << estado;
    }
}

namespace {

/// A shipped level played headless, with the hero's and the enemies' looks at hand.
struct Nivel {
    test::Recorder rec;
    test::LevelGame game;
    explicit Nivel(const std::string& fase, fs::path conteudo = test::ContentRoot()) : game(std::move(conteudo)) {
        EXPECT_TRUE(game.Open(fase)) << game.engine().lastLoadError();
        game.Frames(2);
    }
    TravaNew* Trava(int n) { return game.Path("Trava" + std::to_string(n))->GetComponent<TravaNew>(); }
    /// Pulls lock n toward its handle by `dist` world units.
    void Puxar(int n, float dist = 1.5f) {
        TravaNew* t = Trava(n);
        Vec2 em = t->transform().position().xy();
        Vec2 eixo = t->Horizontal() ? Vec2{1, 0} : Vec2{0, 1};
        game.Swipe(em, em + eixo * (dist * (t->direita ? 1.0f : -1.0f)));
    }
    /// Pulls lock n step by step until it has cleared its guide (a few pulls at most).
    void Abrir(int n) {
        for (int i = 0; i < 4 && !Trava(n)->Destruiu; ++i) {
            Puxar(n);
            game.Frames(30);
        }
    }
    /// The winning play of Fase2: the upright lock one step, then the flat one.
    void GanharFase2() {
        Puxar(2, 1.0f);
        game.Frames(20);
        Puxar(1);
    }
    /// Runs until the level is over, then `depois` seconds more.
    void AteOFim(double depois, double limite = 45) {
        for (int i = 0; i < static_cast<int>(limite * 60) && !game.jogo()->JogoAcabou(); ++i) game.Frames(1);
        ASSERT_TRUE(game.jogo()->JogoAcabou());
        game.Seconds(depois);
    }
    Animator* Anim(const std::string& path) {
        GameObject* o = game.Path(path);
        return o ? o->GetComponent<Animator>() : nullptr;
    }
    std::string Estado(const std::string& path) {
        Animator* a = Anim(path);
        return a ? a->currentState() : "(no animator at " + path + ")";
    }
    bool Ativo(const std::string& path) {
        GameObject* o = game.Path(path);
        return o && o->activeSelf();
    }
};

/// The face sits exactly on the body: same local position, scale and turn, drawn at its order.
void RostoSobreOCorpo(GameObject& heroi, float tolerancia) {
    Transform* corpo = heroi.transform().GetChild(0);
    Transform* rosto = heroi.transform().Find("Rosto");
    ASSERT_TRUE(corpo && rosto);
    EXPECT_NEAR(corpo->localPosition.y, rosto->localPosition.y, tolerancia);
    EXPECT_NEAR(corpo->localScale.x, rosto->localScale.x, tolerancia);
    EXPECT_NEAR(corpo->localScale.y, rosto->localScale.y, tolerancia);
    EXPECT_NEAR(corpo->rotationZ(), rosto->rotationZ(), tolerancia * 100);
    auto* sc = corpo->gameObject().GetComponent<SpriteRenderer>();
    for (Transform* parte : rosto->children()) {
        const bool braco = parte->gameObject().name.starts_with("Bracos");
        EXPECT_EQ(parte->gameObject().GetComponent<SpriteRenderer>()->sortingOrder, sc->sortingOrder - (braco ? 1 : 0))
            << parte->gameObject().name << (braco ? " is drawn just behind the body" : " is drawn just over the body");
    }
}

/// The other one of the two heroes after a win: the victory copy.
GameObject* CopiaDaVitoria(Nivel& n) {
    for (GameObject* h : n.game.engine().FindAllWithTag("Hero"))
        if (h != n.game.Path("Hero")) return h;
    return nullptr;
}

}  // namespace

TEST(Look, WhileNothingHappensTheHeroBreathesAndBlinksAndTheEnemiesBreatheWithoutMovingTheirTrigger) {
    Nivel n("Fase2");
    EXPECT_EQ(n.Estado("Hero/Zubiru"), Hero::kParado);
    EXPECT_EQ(n.Estado("Hero/Rosto"), Hero::kRostoParado);
    EXPECT_EQ(n.Estado("Inimigo1/Corpo"), Inimigos::kParado);
    EXPECT_EQ(n.game.Path("Hero/Zubiru")->transform().childCount(), 0) << "the body holds the outfit only";
    EXPECT_EQ(n.game.jogo()->HeroAnim, n.Anim("Hero/Zubiru")) << "the level plays its moods on the body";

    GameObject* inimigo = n.game.Path("Inimigo1");
    Transform& corpoHeroi = n.game.Path("Hero/Zubiru")->transform();
    Transform& corpoInimigo = n.game.Path("Inimigo1/Corpo")->transform();
    int piscadas = 0, fechado = 0, piscadasInimigo = 0, olhadas = 0;
    float menorInimigo = 1, maiorHeroi = 1;
    bool estava = false, estavaInimigo = false;
    for (int f = 0; f < 4 * 60; ++f) {
        n.game.Frames(1);
        bool agora = n.Ativo("Hero/Rosto/Piscar");
        if (agora && !estava) ++piscadas;
        fechado += agora;
        estava = agora;
        olhadas += n.Ativo("Hero/Rosto/OlharEsq") || n.Ativo("Hero/Rosto/OlharDir");
        bool inimigoAgora = n.Ativo("Inimigo1/Corpo/Palpebras");
        if (inimigoAgora && !estavaInimigo) ++piscadasInimigo;
        estavaInimigo = inimigoAgora;
        menorInimigo = std::min(menorInimigo, corpoInimigo.localScale.y);
        maiorHeroi = std::max(maiorHeroi, corpoHeroi.localScale.y);
        EXPECT_EQ(inimigo->transform().localScale, Vec3(1, 1, 1)) << "the trigger area never breathes";
    }
    EXPECT_GE(piscadas, 1) << "the hero blinks within four seconds";
    EXPECT_LT(fechado, 30) << "a blink is short: the eyes are open nearly all the time";
    EXPECT_GE(piscadasInimigo, 1) << "the enemy blinks within four seconds";
    EXPECT_GT(olhadas, 0) << "the hero glances aside while he waits";
    EXPECT_FALSE(n.Ativo("Hero/Rosto/Feliz"));
    EXPECT_FALSE(n.Ativo("Hero/Rosto/Triste"));
    EXPECT_GT(maiorHeroi, 1.01f) << "the hero breathes";
    EXPECT_LT(menorInimigo, 0.99f) << "the enemy breathes";
    RostoSobreOCorpo(*n.game.Path("Hero"), 0.01f);
    EXPECT_TRUE(n.rec.errors.empty()) << n.rec.errors.front();
}

TEST(Look, AWinPutsTheHeroAndHisVictoryCopyInTheVictoryPoseAndKnocksTheEnemyOut) {
    Nivel n("Fase2");
    n.GanharFase2();
    n.AteOFim(4.2);
    ASSERT_EQ(n.game.jogo()->Base(), EstadoFase::Ganhou);
    ASSERT_EQ(n.game.jogo()->QtdInimigos(), 0);

    EXPECT_EQ(n.Estado("Inimigo1/Corpo"), Inimigos::kAtingido);
    EXPECT_TRUE(n.Ativo("Inimigo1/Corpo/Tonto")) << "knocked out, eyes crossed";
    EXPECT_FALSE(n.Ativo("Inimigo1/Corpo/Palpebras"));

    std::vector<GameObject*> herois = n.game.engine().FindAllWithTag("Hero");
    ASSERT_EQ(herois.size(), 2u) << "the hero and his victory copy";
    for (GameObject* h : herois) {
        Transform* corpo = h->transform().GetChild(0);
        ASSERT_NE(corpo, nullptr);
        EXPECT_EQ(corpo->gameObject().GetComponent<Animator>()->currentState(), "ZubiruComemoraçao");
        Transform* rosto = h->transform().Find("Rosto");
        ASSERT_NE(rosto, nullptr);
        EXPECT_EQ(rosto->gameObject().GetComponent<Animator>()->currentState(), Hero::kRostoFeliz);
        EXPECT_TRUE(rosto->Find("Feliz")->gameObject().activeSelf());
        EXPECT_FALSE(rosto->Find("Piscar")->gameObject().activeSelf());
        EXPECT_TRUE(rosto->Find("BracosCima")->gameObject().activeSelf()) << "arms up for joy";
        EXPECT_FALSE(rosto->Find("Bracos")->gameObject().activeSelf());
        // Both loop the same jump, in step.
        RostoSobreOCorpo(*h, 1e-4f);
    }
    GameObject* copia = CopiaDaVitoria(n);
    ASSERT_NE(copia, nullptr);
    Transform& corpoCopia = *copia->transform().GetChild(0);
    EXPECT_GT(corpoCopia.gameObject().GetComponent<SpriteRenderer>()->sortingOrder,
              n.game.Path("Hero/Zubiru")->GetComponent<SpriteRenderer>()->sortingOrder)
        << "the victory copy is drawn over the level";
    // The copy's pose is alive: it jumps, and comes down again.
    float menor = 1e9f, maior = -1e9f;
    for (int f = 0; f < 100; ++f) {
        n.game.Frames(1);
        menor = std::min(menor, corpoCopia.localPosition.y);
        maior = std::max(maior, corpoCopia.localPosition.y);
    }
    EXPECT_GT(maior - menor, 0.3f) << "the victory copy jumps for joy";
}

TEST(Look, ALossMakesTheHeroSadWhateverEndedTheLevel) {
    // Fase7: the left lock feeds the hero, the middle one a cracked pipe, the right one the enemy.
    struct Caso {
        const char* como;
        int trava;      // the lock opened, 0 for none
        double espera;  // from the end of the level to the loss panel
    };
    const std::vector<Caso> casos = {
        {"time runs out", 0, 1.6},
        {"gas reaches the hero", 1, 4.1},
        {"gas leaks", 2, 3.1},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.como);
        Nivel n("Fase7");
        if (c.trava) n.Abrir(c.trava);
        n.AteOFim(c.espera);
        ControleDeJogo& jogo = *n.game.jogo();
        switch (c.trava) {
            case 0: ASSERT_TRUE(jogo.Causa() == CausaDerrota::Tempo && jogo.tempoAtual <= 0); break;
            case 1: ASSERT_EQ(jogo.QtdHerois(), 0); break;
            default: ASSERT_EQ(jogo.Causa(), CausaDerrota::Vazamento); break;
        }
        EXPECT_EQ(n.Estado("Hero/Zubiru"), "ZubiruTriste");
        EXPECT_EQ(n.Estado("Hero/Rosto"), Hero::kRostoTriste);
        EXPECT_TRUE(n.Ativo("Hero/Rosto/Triste"));
        EXPECT_FALSE(n.Ativo("Hero/Rosto/Piscar"));
        EXPECT_FALSE(n.Ativo("Hero/Rosto/Feliz"));
        n.game.Seconds(1);
        // The slump holds its last frame: body and face end exactly together, the body lower.
        RostoSobreOCorpo(*n.game.Path("Hero"), 1e-4f);
        EXPECT_LT(n.game.Path("Hero/Zubiru")->transform().localPosition.y, -0.02f) << "the hero slumps";
        EXPECT_EQ(n.game.engine().FindAllWithTag("Hero").size(), 1u) << "no victory copy on a loss";
        EXPECT_EQ(n.Estado("Inimigo1/Corpo"), Inimigos::kRindo) << "the enemy the gas missed laughs at the hero";
        EXPECT_TRUE(n.Ativo("Inimigo1/Corpo/Rindo"));
        EXPECT_FALSE(n.Ativo("Inimigo1/Corpo/Tonto"));
    }
}

// The first level of the build with two heroes, by its description.
std::string NivelComDoisHerois() {
    for (int i = 1; i <= 100; ++i) {
        std::ifstream in(test::ContentRoot() / "levels" / ("Fase" + std::to_string(i) + ".json"));
        if (!in) break;
        nlohmann::json d = nlohmann::json::parse(in, nullptr, false);
        if (d.is_object() && d.contains("hero") && d["hero"].is_array() && d["hero"].size() == 2)
            return "Fase" + std::to_string(i);
    }
    return "";
}

TEST(Look, ASecondHeroSharesTheLevelsSadnessAndItsVictoryPose) {
    const std::string nivel = NivelComDoisHerois();
    ASSERT_FALSE(nivel.empty()) << "the build has a level with two heroes";
    Nivel n(nivel);
    ASSERT_EQ(n.game.engine().FindAllWithTag("Hero").size(), 2u);
    n.AteOFim(1.6);  // the time runs out
    for (const char* heroi : {"Hero", "Hero2"}) {
        SCOPED_TRACE(heroi);
        EXPECT_EQ(n.Estado(std::string(heroi) + "/Zubiru"), Hero::kTriste);
        EXPECT_TRUE(n.Ativo(std::string(heroi) + "/Rosto/Triste"));
    }
}

TEST(Look, GasFlowingCloseFrightensTheHeroAndTheEnemyUntilItReachesThem) {
    // Fase7: the left lock feeds the hero, the right one the enemy, far apart.
    struct Caso {
        const char* quem;
        int trava;           // the lock that lets the gas flow toward them
        const char* medo;    // the part that shows their fright
        const char* depois;  // a part that shows once the gas got them
        const char* outro;   // the fright of the other one, whom this gas never comes near
    };
    const std::vector<Caso> casos = {
        {"the hero", 1, "Hero/Rosto/Assustado", "Hero/Rosto/Triste", "Inimigo1/Corpo/Assustado"},
        {"the enemy", 3, "Inimigo1/Corpo/Assustado", "Inimigo1/Corpo/Tonto", "Hero/Rosto/Assustado"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.quem);
        Nivel n("Fase7");
        int antes = 0;
        for (int f = 0; f < 120; ++f) {
            n.game.Frames(1);
            antes += n.Ativo(c.medo);
        }
        EXPECT_EQ(antes, 0) << "gas held behind its locks frightens nobody";
        n.Abrir(c.trava);
        int medo = 0, outro = 0;
        bool fim = false;
        for (int f = 0; f < 12 * 60 && !fim; ++f) {
            n.game.Frames(1);
            medo += n.Ativo(c.medo);
            outro += n.Ativo(c.outro);
            fim = n.Ativo(c.depois);
        }
        ASSERT_TRUE(fim) << "the gas got them";
        EXPECT_GT(medo, 20) << "frightened for a moment before";
        EXPECT_FALSE(n.Ativo(c.medo)) << "the fright gives way to what the gas did";
        EXPECT_EQ(outro, 0) << "only the one the gas comes for is frightened";
    }
}

TEST(Look, AGasHeadHissesWithALoopingClipOnceItsLockOpens) {
    Nivel n("Fase2");
    AudioSource* som = n.game.Path("Gas1")->GetComponent<AudioSource>();
    ASSERT_NE(som, nullptr);
    EXPECT_EQ(som->clip, MoverTrail::kSomChiado);
    EXPECT_TRUE(som->loop);

    SoundLibrary biblioteca;
    biblioteca.SetContentRoot(test::ContentRoot());
    const PcmClip& clip = biblioteca.Get(som->clip);
    EXPECT_TRUE(clip.loop) << "the hiss repeats without a gap while the gas flows";
    EXPECT_GE(clip.samples.size(), static_cast<std::size_t>(clip.sampleRate)) << "at least a second before it repeats";
    // A seamless loop: no gap or dip anywhere, the joint from its end back to its start included.
    // Loudness in windows of 10 ms over the clip and the joint, against the clip's own.
    ASSERT_FALSE(clip.samples.empty());
    const std::size_t total = clip.samples.size(), janela = static_cast<std::size_t>(clip.sampleRate) / 100;
    auto rms = [&](std::size_t de) {
        double soma = 0;
        for (std::size_t i = de; i < de + janela; ++i) soma += std::pow(clip.samples[i % total], 2.0);
        return std::sqrt(soma / static_cast<double>(janela));
    };
    double media = 0, menor = 1e9;
    for (std::size_t de = 0; de < total; de += janela / 2) {
        media += rms(de);
        menor = std::min(menor, rms(de));
    }
    media /= static_cast<double>((total + janela / 2 - 1) / (janela / 2));
    EXPECT_GT(menor, 0.5 * media) << "the hiss drops out somewhere in its loop";

    auto acoes = [&] {
        std::vector<std::string> out;
        for (const json& e : n.rec.Of("sound"))
            if (e.value("source", "") == "SomGas") out.push_back(e.value("action", ""));
        return out;
    };
    n.game.Frames(30);
    for (const std::string& a : acoes()) EXPECT_NE(a, "play") << "the held gas of path 1 is quiet";
    n.GanharFase2();
    n.game.Frames(60);
    ASSERT_FALSE(acoes().empty());
    EXPECT_EQ(acoes().back(), "play") << "the gas hisses while it flows";
    n.game.jogo()->Pausar();
    n.game.Frames(2);
    EXPECT_EQ(acoes().back(), "stop") << "the pause silences it";
    n.game.jogo()->Retomar();
    n.game.Frames(2);
    EXPECT_EQ(acoes().back(), "play");
    EXPECT_TRUE(n.rec.errors.empty()) << n.rec.errors.front();
}

TEST(Look, AMissingFaceDrawingIsLoggedByNameAndTheWinGoesOnWithTheRestOfTheHero) {
    // The game's content with the beaming face taken out.
    test::TempDir dir;
    for (const auto& e : fs::directory_iterator(test::ContentRoot()))
        if (e.path().filename() != "sprites") fs::create_directory_symlink(e.path(), dir.path() / e.path().filename());
    fs::create_directory(dir.path() / "sprites");
    for (const auto& e : fs::directory_iterator(test::ContentRoot() / "sprites"))
        if (e.path().filename() != "zubiru_feliz.json") fs::create_symlink(e.path(), dir.path() / "sprites" / e.path().filename());

    Nivel n("Fase2", dir.path());
    n.GanharFase2();
    n.AteOFim(4.2);
    ASSERT_NE(CopiaDaVitoria(n), nullptr);
    EXPECT_TRUE(n.Ativo("Hero/Rosto/Feliz"));
    const std::size_t antes = n.rec.errors.size();  // nothing has been drawn yet

    std::string erro;
    Renderer* tela = CreateHeadlessScreen(n.game.engine(), erro);
    ASSERT_NE(tela, nullptr) << erro;
    n.game.Frames(3);
    RgbaImage img;
    ASSERT_TRUE(tela->ReadScreen(img));
    ASSERT_EQ(n.rec.errors.size(), antes + 1) << "one line, not one a frame";
    EXPECT_NE(n.rec.errors.back().find("zubiru_feliz"), std::string::npos) << n.rec.errors.back();
    EXPECT_EQ(n.Estado("Hero/Zubiru"), "ZubiruComemoraçao");
    EXPECT_TRUE(n.game.jogo()->JogoAcabou());
}
