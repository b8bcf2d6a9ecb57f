// One damaged save file, met at each place of the game that reads it: the game as it ships (the
// content's scenes and their controllers), a played-before store, and right before the step one
// file damaged (cut short, another class name, a string length far past the end). Every step
// goes on as it would with the file missing, the bytes are kept (in place, or set aside in the
// damaged folder), and the only error the game logs is the one line that sets the file aside.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "level/ControleDeJogo.h"
#include "level/ControleDeUI.h"
#include "levels/LevelBuilder.h"
#include "menu/ControleMenu.h"
#include "menu/FireFace.h"
#include "platform/core/Clock.h"
#include "platform/net/Http.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/storage/DataFolder.h"
#include "platform/storage/Nrbf.h"
#include "platform/storage/PreferenceStore.h"
#include "progress/AdsUnity.h"
#include "progress/ControleDeFases.h"
#include "progress/SalvarDados.h"
#include "support/Headless.h"

namespace {

using namespace zb;
using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

const Clock::TimePoint kAgora = *Clock::ParseIso("2026-12-23T10:00:00Z");

Bytes Trocar(Bytes b, const std::string& de, const std::string& para) {
    auto at = std::search(b.begin(), b.end(), de.begin(), de.end());
    if (at != b.end()) std::copy(para.begin(), para.end(), at);
    return b;
}

/// The three ways a file is found damaged. Every file the store writes starts with the 17-byte
/// header and a record whose first string (its length at byte 22) is a class or library name.
Bytes Danificar(const Bytes& bom, int forma) {
    switch (forma) {
        case 0: return Bytes(bom.begin(), bom.begin() + static_cast<long>(bom.size() / 2));  // cut short
        case 1: return Trocar(Trocar(Trocar(bom, "Int32", "Int64"), "DadosSkins", "DadosSkinz"), "DateTime", "DateTimf");
        default: {
            Bytes b = bom;  // the first name claims some 2^31 bytes
            b.erase(b.begin() + 22);
            b.insert(b.begin() + 22, {0xFF, 0xFF, 0xFF, 0xFF, 0x07});
            return b;
        }
    }
}
const char* const kFormas[] = {"cut short", "another class name", "a huge length"};

Bytes Ler(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

/// Where the places of the game are reached, one after the other, from the game's start.
enum class Lugar { Inicio, MenuDeNovo, Loja, Mapa, InicioDeFase, Vitoria, Foto, Restauracao };
struct Entrada {
    Lugar lugar;
    const char* nome;
};
const Entrada kEntradas[] = {
    {Lugar::Inicio, "start-up"},           {Lugar::MenuDeNovo, "main menu"},  {Lugar::Loja, "shop"},
    {Lugar::Mapa, "map"},                  {Lugar::InicioDeFase, "level start"}, {Lugar::Vitoria, "win"},
    {Lugar::Foto, "sign-in snapshot"},     {Lugar::Restauracao, "restore"},
};
/// The files, with the level played being level 2.
const char* const kArquivos[] = {"Moedas", "Diamante", "Energia", "Fase2", "Fase3", "data", "DadosSkins1"};

class DanoNoJogo : public ::testing::Test {
protected:
    void SetUp() override {
        DataFolder::SetRoot(pasta.path());
        Clock::SetManual(kAgora);
        Http::SetOffline(true);
        AdsUnity::Alcancavel = [] { return false; };
    }
    void TearDown() override {
        jogo.reset();
        AdsUnity::Alcancavel = nullptr;
        Http::SetOffline(false);
        Prefs::DeleteAll();
        DataFolder::SetRoot({});
        Clock::SetSystem();
    }

    /// A store that has played before: written through the store itself, then the game closed.
    std::map<std::string, Bytes> Preparar() {
        fs::remove_all(pasta.path());
        Prefs::DeleteAll();
        {
            test::Headless base;
            EXPECT_TRUE(base.Load({{"objects", {{{"name", "P"}, {"components", {{{"type", "SalvarDados"}}}}}}}}));
            SalvarDados& s = *SalvarDados::instance.get();
            s.SalvarMoedas(5000);
            s.SalvarDiamantes(500);
            s.SalvarQtdPilha(3);
            s.SalvarEstadoFase(1, 2);
            s.SalvarEstadoFase(2, 1);
            s.SalvarEstadoFase(3, 1);  // a level reached before, as a restore leaves it
            s.SalvarSkinsUsando(1, TipoSkin::chapeu, true);
            Clock::SetManual(kAgora - std::chrono::minutes(10));
            s.SalvarData();
            Clock::SetManual(kAgora);
        }
        for (const char* k : {"PrimeiraVez", "avisoLog", "tutorial"}) Prefs::SetInt(k, 1);
        Prefs::SetInt("tempoAtual", 1000);
        std::map<std::string, Bytes> bons;
        for (const char* a : kArquivos) bons[a] = Ler(pasta.path() / a);
        return bons;
    }

    void Abrir(const std::string& cena) {
        if (!jogo) {
            jogo = std::make_unique<test::Headless>();
            Engine& e = jogo->engine();
            e.AddSystem<PhysicsWorld>().SetGravity({0, 0});
            level::RegisterLevelBuilder(e);
            ASSERT_TRUE(e.LoadBuildList());
        }
        ASSERT_TRUE(jogo->engine().LoadSceneNow(cena)) << jogo->engine().lastLoadError();
        jogo->Frames(5);
    }
    void Clicar(const std::string& caminho) {
        GameObject* o = jogo->engine().FindByPath(caminho);
        ASSERT_NE(o, nullptr) << caminho;
        o->SendClick();
        jogo->Frames(3);
    }

    /// Plays up to `lugar`, calls `danificar` right before its step, runs the step and checks that
    /// it went on.
    void Jogar(Lugar lugar, const char* arquivo, const std::function<void()>& danificar) {
        arquivo_ = arquivo;
        if (lugar == Lugar::Inicio) {
            danificar();
            ASSERT_NO_FATAL_FAILURE(Abrir("Menu"));
            EXPECT_NE(ControleMenu::instance.get(), nullptr);
            EXPECT_FALSE(ControleMenu::instance->TxtQtdMoedasSkins->text().empty());
            return;
        }
        ASSERT_NO_FATAL_FAILURE(Abrir("Menu"));
        switch (lugar) {
            case Lugar::MenuDeNovo:
                ASSERT_NO_FATAL_FAILURE(Abrir("MenuFases"));
                danificar();
                ASSERT_NO_FATAL_FAILURE(Abrir("Menu"));
                EXPECT_FALSE(ControleMenu::instance->TxtQtdMoedasSkins->text().empty());
                break;
            case Lugar::Loja: {
                danificar();
                ASSERT_NO_FATAL_FAILURE(Clicar("Canvas/BtnSkins"));
                jogo->Seconds(1);
                ASSERT_NO_FATAL_FAILURE(Clicar("Canvas/PainelLojaSkins/Grade/SkinGravata"));
                ASSERT_NO_FATAL_FAILURE(Clicar("Canvas/PainelConf/Moldura/BtnCompraMoeda"));
                ASSERT_NO_FATAL_FAILURE(Clicar("Canvas/PainelLojaSkins/BtnTroca"));
                jogo->Seconds(1);
                ASSERT_NO_FATAL_FAILURE(Clicar("Canvas/PainelLojaVendas/Pacotes/Pacote1"));
                ASSERT_NO_FATAL_FAILURE(Clicar("Canvas/PainelCompraMoeda/BtnComprar"));
                // Coins (read as 0 when their file was the damaged one) still buy the pack.
                EXPECT_GT(SalvarDados::instance->LoadMoedas(), 0);
                break;
            }
            case Lugar::Mapa:
                danificar();
                ASSERT_NO_FATAL_FAILURE(Abrir("MenuFases"));
                EXPECT_NE(ControleDeFases::instance.get(), nullptr);
                EXPECT_FALSE(ControleDeFases::instance->txtQtdMoeda->text().empty());
                break;
            case Lugar::InicioDeFase:
            case Lugar::Vitoria: {
                ASSERT_NO_FATAL_FAILURE(Abrir("MenuFases"));
                if (lugar == Lugar::InicioDeFase) danificar();
                ControleDeFases::instance->ClickFase("Fase2");
                jogo->Frames(5);
                ASSERT_EQ(jogo->engine().loadErrorCount(), 0) << jogo->engine().lastLoadError();
                // A damaged battery count reads as none: the map then keeps the player.
                if (jogo->engine().activeScene().name == "MenuFases") {
                    EXPECT_EQ(SalvarDados::instance->LoadQtdPilhas(), 0);
                    break;
                }
                ASSERT_EQ(jogo->engine().activeScene().name, "Fase2");
                ASSERT_NE(ControleDeJogo::instance.get(), nullptr);
                if (lugar == Lugar::InicioDeFase) {
                    jogo->Seconds(2);
                    EXPECT_FALSE(ControleDeJogo::instance->JogoAcabou()) << "the countdown runs";
                    break;
                }
                jogo->Seconds(2);
                danificar();
                while (ControleDeJogo::instance->QtdInimigos() > 0) ControleDeJogo::instance->AlcancarInimigo();
                jogo->Seconds(6);
                EXPECT_EQ(SalvarDados::instance->LoadEstadoFase(2), 2) << "the win is saved";
                EXPECT_GE(SalvarDados::instance->LoadEstadoFase(3), 1);
                EXPECT_GT(SalvarDados::instance->LoadMoedas(), 0);
                ASSERT_NE(ControleDeUI::instance.get(), nullptr);
                break;
            }
            case Lugar::Foto:
                danificar();
                FireFace::instance->IniciarDados();
                {
                    // The snapshot is the store as it reads now, the damaged value at its default.
                    const Player p = FireFace::instance->PerfilDoDispositivo({}, {}, {});
                    EXPECT_EQ(p.moedas, std::string(arquivo_) == "Moedas" ? 0 : 5000);
                    EXPECT_EQ(p.skins.size(), std::string(arquivo_) == "DadosSkins1" ? 0u : 1u);
                }
                break;
            case Lugar::Restauracao:
                danificar();
                FireFace::instance->json = R"({"moedas":70,"Diamantes":9,"FaseAtual":3,"skins":[{"ID":2}]})";
                FireFace::instance->RecuperaDados();
                EXPECT_EQ(SalvarDados::instance->LoadMoedas(), 70);
                EXPECT_EQ(SalvarDados::instance->LoadDiamantes(), 9);
                EXPECT_EQ(SalvarDados::instance->LoadEstadoFase(2), 2);
                EXPECT_EQ(SalvarDados::instance->LoadEstadoFase(3), 1);
                EXPECT_TRUE(SalvarDados::instance->LoadDadosSkins(2));
                break;
            case Lugar::Inicio: break;
        }
    }

    test::Recorder log;
    test::TempDir pasta;
    std::unique_ptr<test::Headless> jogo;
    const char* arquivo_ = "";
};

}  // namespace

TEST_F(DanoNoJogo, EachSaveFileDamagedAtEachPlaceOfTheGameLetsItGoOnAndKeepsTheBytes) {
    int forma = 0;
    for (const Entrada& e : kEntradas) {
        // What this place logs with every file sound (the services that this build leaves
        // unconfigured, say): not the damage's doing.
        jogo.reset();
        Preparar();
        log.errors.clear();
        ASSERT_NO_FATAL_FAILURE(Jogar(e.lugar, "", [] {}));
        const std::vector<std::string> semDano = log.errors;
        for (const char* arquivo : kArquivos) {
            // The three kinds of damage take turns over the table.
            forma = (forma + 1) % 3;
            SCOPED_TRACE(std::string(arquivo) + " " + kFormas[forma] + " at the " + e.nome);
            jogo.reset();
            const std::map<std::string, Bytes> bons = Preparar();
            const Bytes dano = Danificar(bons.at(arquivo), forma);
            ASSERT_NE(dano, bons.at(arquivo));
            log.errors.clear();
            ASSERT_NO_FATAL_FAILURE(Jogar(e.lugar, arquivo, [&] {
                std::ofstream(pasta.path() / arquivo, std::ios::binary | std::ios::trunc)
                    .write(reinterpret_cast<const char*>(dano.data()), static_cast<std::streamsize>(dano.size()));
            }));
            // The bytes: still in place (this step did not read the file), or set aside once.
            std::vector<Bytes> guardados;
            std::error_code ec;
            for (const auto& d : fs::directory_iterator(pasta.path() / DataFolder::kSetAsideFolder, ec)) {
                EXPECT_EQ(d.path().filename().string().rfind(std::string(arquivo) + ".", 0), 0u) << d.path();
                guardados.push_back(Ler(d.path()));
            }
            const bool noLugar = fs::exists(pasta.path() / arquivo) && Ler(pasta.path() / arquivo) == dano;
            EXPECT_TRUE(noLugar != (guardados == std::vector<Bytes>{dano}))
                << "in place: " << noLugar << ", set aside: " << guardados.size();
            // The errors: at most the one line that set it aside.
            std::vector<std::string> outros;
            for (const std::string& l : log.errors)
                if (l.find("set aside as damaged/" + std::string(arquivo)) == std::string::npos &&
                    std::find(semDano.begin(), semDano.end(), l) == semDano.end())
                    outros.push_back(l);
            EXPECT_TRUE(outros.empty()) << outros.front();
            const auto linhas = std::count_if(log.errors.begin(), log.errors.end(), [&](const std::string& l) {
                return l.find("set aside as damaged/" + std::string(arquivo)) != std::string::npos;
            });
            EXPECT_EQ(static_cast<std::size_t>(linhas), guardados.size()) << "one line for each file set aside";
        }
    }
}
