// A fresh game played headless through the shipped shop script: two level wins pay coins and
// first-win diamonds, the skin shop sells the tie for coins and puts it on the menu figure, the
// coin exchange sells a pack for diamonds and refuses the next tap, and the next level dresses
// the hero with the tie. Every balance is worked out from the rewards and prices in the content.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/OneRun.h"

namespace {

using nlohmann::json;

constexpr const char* kInicio = "2026-12-23T10:00:00Z";
const std::string kConteudo = std::string(ZUBIRU_SOURCE_DIR) + "/content";
const std::string kRoteiro = std::string(ZUBIRU_SOURCE_DIR) + "/tests/app/scripts/shop.script";
/// The skin the script buys, and the pack (its place in the exchange, from 1).
constexpr const char* kSkin = "SkinGravata";
constexpr int kPacote = 1;
/// A level's first win pays this many diamonds.
constexpr int kDiamantesPrimeiraVitoria = 5;

json LerJson(const std::string& caminho) {
    std::ifstream in(caminho);
    return json::parse(in);
}

/// Coins of a win with `restante` seconds left on a level whose countdown is `tempo` seconds.
int Recompensa(double restante, int tempo) { return static_cast<int>(std::trunc(restante)) * (tempo >= 40 ? 2 : 3); }

int TempoDaFase(int n) { return LerJson(kConteudo + "/levels/Fase" + std::to_string(n) + ".json").value("tempo", 40); }

/// The skin's id (its place in the skin list, from 1) and its IdentificaSkins.
struct Skin {
    int id = 0;
    json marca;
};
Skin Catalogo(const std::string& nome) {
    Skin s;
    const json lista = LerJson(kConteudo + "/templates/SkinsLista.json")["components"][0]["ListaSkins"];
    for (size_t i = 0; i < lista.size(); ++i)
        if (lista[i]["GoSkins"] == nome) s.id = static_cast<int>(i + 1);
    const json modelo = LerJson(kConteudo + "/templates/" + nome + ".json");
    for (const json& c : modelo["components"])
        if (c["type"] == "IdentificaSkins") s.marca = c;
    return s;
}

json Pacote(int n) {
    const json cena = LerJson(kConteudo + "/scenes/Menu.json");
    for (const json& o : cena["objects"])
        if (o.value("name", "") == "ControleMenu") return o["components"][0]["listaVendaMoeda"][n - 1];
    return {};
}

int Saldo(const json& estado, const char* arquivo) { return estado["save"]["files"].value(arquivo, 0); }

class Shop : public zb::test::OneRun<Shop> {
public:
    static std::string CommandLine() {
        return std::string("run --offline --lang en --clock ") + kInicio + " --script " + kRoteiro;
    }

protected:
    /// Where the n-th state report sits in the event list. The reports, in order: the fresh
    /// menu, after level 1, after level 2, the menu again, after the skin, after the pack, after
    /// the refused tap, level 3.
    static size_t IndiceEstado(size_t n) { return IndexOf("state", n); }
    static const json& Estado(size_t n) {
        static const json vazio = json::object();
        const size_t i = IndiceEstado(n);
        return i < run().events.size() ? run().events[i] : vazio;
    }
    /// The values of `campo` of the events of kind `tipo` that pass `filtro`, between the state
    /// reports `de` and `ate`.
    template <class Filtro>
    static std::vector<std::string> Entre(size_t de, size_t ate, const char* tipo, const char* campo, Filtro filtro) {
        std::vector<std::string> out;
        const size_t fim = std::min(IndiceEstado(ate), run().events.size());
        for (size_t i = IndiceEstado(de) + 1; i < fim; ++i) {
            const json& e = run().events[i];
            if (e.value("event", "") == tipo && filtro(e)) out.push_back(e[campo]);
        }
        return out;
    }
    /// The texts written into `objeto` between two state reports.
    static std::vector<std::string> Textos(const std::string& objeto, size_t de, size_t ate) {
        return Entre(de, ate, "text", "text", [&](const json& e) { return e["object"] == objeto; });
    }
    static std::vector<std::string> Sons(size_t de, size_t ate) {
        return Entre(de, ate, "sound", "source", [](const json& e) { return e["action"] == "play"; });
    }
};

constexpr size_t kMenuNovo = 0, kFase1 = 1, kFase2 = 2, kMenu = 3, kSkinComprada = 4, kPacoteComprado = 5,
                 kRecusa = 6, kFase3 = 7, kEstados = 8;

TEST_F(Shop, RunGoesThroughTwoLevelsTheMenuAndIntoLevelThreeWithoutErrors) {
    ASSERT_EQ(run().status, 0);
    std::vector<std::string> cenas;
    for (const auto& e : Of("scene")) cenas.push_back(e["name"]);
    EXPECT_EQ(cenas, (std::vector<std::string>{"Menu", "MenuFases", "Fase1", "Fase2", "MenuFases", "Menu", "MenuFases",
                                               "Fase3"}));
    ASSERT_EQ(Of("state").size(), kEstados);
    // With no cloud settings the start-up reports that sign-in and the cloud stay off; after
    // that, nothing goes wrong.
    const int inicio = Estado(kMenuNovo)["frame"];
    for (const auto& e : Of("log"))
        if (e.value("error", false)) {
            EXPECT_LT(e["frame"].get<int>(), inicio) << e.dump();
        }
}

TEST_F(Shop, WinsPayCoinsForTheSecondsLeftAndFiveDiamondsEachAndTheMenuShowsThem) {
    const json& novo = Estado(kMenuNovo);
    EXPECT_EQ(Saldo(novo, "Moedas"), 0);
    EXPECT_EQ(Saldo(novo, "Diamante"), 0);
    EXPECT_EQ(novo["menu"]["TxtQtdMoedasSkins"], "0");

    int moedas = 0, diamantes = 0;
    for (auto [n, indice] : {std::pair{1, kFase1}, std::pair{2, kFase2}}) {
        SCOPED_TRACE("level " + std::to_string(n));
        const json& e = Estado(indice);
        ASSERT_EQ(e["Fase"], n);
        ASSERT_EQ(e["level"]["JogoAcabou"], true);
        ASSERT_EQ(e["level"]["QtdInimigos"], 0) << "the level was won";
        const double restante = e["level"]["tempoAtual"];
        EXPECT_GT(restante, 0);
        moedas += Recompensa(restante, TempoDaFase(n));
        diamantes += kDiamantesPrimeiraVitoria;
        EXPECT_EQ(Saldo(e, "Moedas"), moedas);
        EXPECT_EQ(Saldo(e, "Diamante"), diamantes);
        EXPECT_EQ(e["save"]["files"]["Fase" + std::to_string(n)], 2);
    }

    const json& menu = Estado(kMenu);
    EXPECT_EQ(menu["scene"], "Menu");
    EXPECT_EQ(Saldo(menu, "Moedas"), moedas);
    for (const char* t : {"TxtQtdMoedasSkins", "TxtQtdMoedasVenda"}) EXPECT_EQ(menu["menu"][t], std::to_string(moedas)) << t;
    for (const char* t : {"TxtQtdDiamanteSkins", "TxtQtdDiamanteVenda"})
        EXPECT_EQ(menu["menu"][t], std::to_string(diamantes)) << t;
    EXPECT_EQ(menu["menu"]["LocalZubiru"], json::array()) << "nothing bought yet";
}

TEST_F(Shop, TheTieIsBoughtWithCoinsAndWornAtOnce) {
    const Skin tie = Catalogo(kSkin);
    ASSERT_GT(tie.id, 0);
    const int preco = tie.marca["valor"];
    ASSERT_GE(preco, 1) << "the tie is sold for coins";

    const json& antes = Estado(kMenu);
    const json& depois = Estado(kSkinComprada);
    const int moedas = Saldo(antes, "Moedas") - preco;
    EXPECT_EQ(Saldo(depois, "Moedas"), moedas);
    EXPECT_EQ(Saldo(depois, "Diamante"), Saldo(antes, "Diamante"));
    const std::string arquivo = "DadosSkins" + std::to_string(tie.id);
    EXPECT_EQ(depois["save"]["files"][arquivo],
              (json{{"ID", tie.id}, {"Tipo", tie.marca["tipo"]}, {"Comprado", true}, {"Usando", true}}));
    EXPECT_EQ(depois["menu"]["LocalZubiru"], json::array({kSkin}));
    EXPECT_EQ(depois["menu"]["PainelConf"], false) << "a sale closes the confirmation panel";

    // What the shop wrote between the two reports: the tie's panel says so, the balances changed.
    const size_t de = kMenu, ate = kSkinComprada;
    EXPECT_EQ(Textos("Canvas/PainelLojaSkins/Grade/" + std::string(kSkin) + "/Preco", de, ate),
              std::vector<std::string>{"purchased"});
    EXPECT_EQ(Textos("Canvas/PainelConf/Moldura/BtnCompraMoeda/PrecoMoeda/Valor", de, ate), std::vector<std::string>{std::to_string(preco)});
    EXPECT_EQ(Textos("Canvas/PainelLojaSkins/Saldos/Moedas/Qtd", de, ate), std::vector<std::string>{std::to_string(moedas)});
}

TEST_F(Shop, APackIsBoughtWithExactlyTheDiamondsAndTheNextTapIsRefused) {
    const json pacote = Pacote(kPacote);
    const int preco = pacote["Preco"];
    const int ganho = pacote["QtdProduto"].get<int>() + pacote["Bonus"].get<int>();

    const json& antes = Estado(kSkinComprada);
    const json& depois = Estado(kPacoteComprado);
    ASSERT_EQ(Saldo(antes, "Diamante"), preco) << "two first wins pay exactly the first pack";
    EXPECT_EQ(Saldo(depois, "Diamante"), 0);
    EXPECT_EQ(Saldo(depois, "Moedas"), Saldo(antes, "Moedas") + ganho);
    EXPECT_EQ(depois["menu"]["TxtQtdMoedasVenda"], std::to_string(Saldo(depois, "Moedas")));
    EXPECT_EQ(depois["menu"]["TxtQtdDiamanteVenda"], "0");
    EXPECT_EQ(depois["menu"]["PainelCompraMoeda"], true) << "the pack panel stays open for another purchase";

    const size_t de = kSkinComprada, ate = kPacoteComprado;
    EXPECT_EQ(Textos("Canvas/PainelCompraMoeda/Bonus", de, ate),
              std::vector<std::string>{"+ " + std::to_string(pacote["Bonus"].get<int>()) + " Bonuns"});
    // The pack's own panel, written when the menu opened again.
    EXPECT_EQ(Textos("Canvas/PainelLojaVendas/Pacotes/Pacote" + std::to_string(kPacote) + "/Bonus",
                     kFase2, kMenu),
              std::vector<std::string>{"+ " + std::to_string(pacote["Bonus"].get<int>()) + " Bonus"});

    // The second tap: the refusal sound and no change.
    const json& recusa = Estado(kRecusa);
    EXPECT_EQ(Sons(kPacoteComprado, kRecusa), std::vector<std::string>{"button2"});
    EXPECT_EQ(recusa["save"]["files"], depois["save"]["files"]);
}

TEST_F(Shop, TheNextLevelDressesTheHeroWithTheBoughtSkin) {
    const json& fase3 = Estado(kFase3);
    ASSERT_EQ(fase3["Fase"], 3);
    EXPECT_EQ(fase3["roupa"], json::array({kSkin}));
    EXPECT_EQ(fase3["save"]["files"], [&] {
        // The level changed nothing of the purchases; only the battery it cost.
        json f = Estado(kRecusa)["save"]["files"];
        f["Energia"] = f["Energia"].get<int>() - 1;
        return f;
    }());
    // Levels 1 and 2 were played with no outfit.
    EXPECT_EQ(Estado(kFase1)["roupa"], json::array());
    EXPECT_EQ(Estado(kFase2)["roupa"], json::array());
}

}  // namespace
