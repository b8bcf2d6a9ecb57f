// The first level played headless from a fresh game through its tutorial with the shipped
// script: the spare handle dragged onto the lock, the lock pulled, the three messages closed in
// the device's language, the countdown started by the last one, and the level won.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/GameRun.h"
#include "support/Headless.h"

namespace {

using nlohmann::json;

const std::string kRoteiro = std::string(ZUBIRU_SOURCE_DIR) + "/tests/app/scripts/fase1_tutorial.script";

struct Execucao {
    int status = -1;
    std::vector<json> eventos;
};

Execucao Rodar(const zb::test::TempDir& pasta, const std::string& idioma) {
    zb::test::GameRun r = zb::test::RunGame(
        pasta.path(), "run --offline --lang " + idioma + " --clock 2026-12-23T10:00:00Z --script " + kRoteiro);
    return {r.status, std::move(r.events)};
}

/// The frame of the first event for which `f` holds, or -1.
template <class F>
long Quadro(const std::vector<json>& eventos, F f) {
    for (const json& e : eventos)
        if (f(e)) return e.value("frame", -1L);
    return -1;
}

bool Texto(const json& e, const std::string& objeto, const std::string& texto) {
    return e["event"] == "text" && e.value("object", "").find(objeto) != std::string::npos && e["text"] == texto;
}
bool Painel(const json& e, const std::string& objeto, bool mostrado) {
    return e["event"] == "panel" && e.value("object", "").find(objeto) != std::string::npos && e["shown"] == mostrado;
}
std::vector<json> Estados(const std::vector<json>& eventos) {
    std::vector<json> out;
    for (const json& e : eventos)
        if (e["event"] == "state") out.push_back(e);
    return out;
}

}  // namespace

TEST(Fase1Tutorial, FreshGameDropsTheSpareHandleReadsTheThreeMessagesAndWins) {
    struct Caso {
        const char* idioma;
        std::array<const char*, 3> mensagens;
    } casos[] = {
        {"en", {"Make the gas reach the enemies to win", "Do not let the gas leak.", "Be quick and don't let time run out."}},
        {"pt", {"Faça o gás chega até os inimigos para vencer.", "Não deixe o gás vazar.", "Seja rápido e não deixe o tempo acabar."}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.idioma);
        zb::test::TempDir pasta;
        Execucao r = Rodar(pasta, c.idioma);
        ASSERT_EQ(r.status, 0);
        const auto& ev = r.eventos;
        std::vector<json> estados = Estados(ev);
        ASSERT_EQ(estados.size(), 4u);

        // In the level, before anything: one spare handle, the countdown not running.
        ASSERT_EQ(estados[0]["scene"], "Fase1");
        EXPECT_EQ(estados[0]["level"]["QtdPuxadores"], 1);
        EXPECT_EQ(estados[0]["level"]["tempoAtual"], 0) << "no countdown until the tutorial is done";
        EXPECT_FALSE(estados[0]["save"]["prefs"].contains("tutorial"));

        // After the drop: the spare handle is spent, still no countdown.
        EXPECT_EQ(estados[1]["level"]["QtdPuxadores"], 0);
        EXPECT_EQ(estados[1]["level"]["tempoAtual"], 0);

        // The hand's two hints, then the three messages in order, each with its arrow.
        long arrastar = Quadro(ev, [](const json& e) { return e["event"] == "anim" && e["state"] == "AnimaMaoTuto"; });
        long deslizar = Quadro(ev, [](const json& e) { return e["event"] == "anim" && e["state"] == "AnimaMaoTuto2"; });
        EXPECT_GE(arrastar, 0);
        EXPECT_GT(deslizar, arrastar) << "the swipe hint follows the drop";
        long m[3], s[3];
        for (int i = 0; i < 3; ++i) {
            m[i] = Quadro(ev, [&](const json& e) { return Texto(e, "TxtTuto", c.mensagens[i]); });
            std::string seta = "AnimaSeta" + std::to_string(i + 1);
            s[i] = Quadro(ev, [&](const json& e) { return e["event"] == "anim" && e["state"] == seta; });
            EXPECT_GE(m[i], 0) << "message " << i + 1;
            EXPECT_EQ(s[i], m[i]) << "the arrow of message " << i + 1 << " comes with it";
        }
        EXPECT_GT(m[0], deslizar);
        EXPECT_LT(m[0], m[1]);
        EXPECT_LT(m[1], m[2]);
        long fechou = Quadro(ev, [](const json& e) { return Painel(e, "PainelMsgTuto", false); });
        EXPECT_GT(fechou, m[2]) << "the third close hides the panel";

        // The last close stores the key and starts the countdown.
        EXPECT_EQ(estados[2]["save"]["prefs"]["tutorial"], 1);
        EXPECT_GT(estados[2]["level"]["tempoAtual"].get<double>(), 35);

        // The win: "Very Good", the panel shown, the level saved as won and level 2 open.
        EXPECT_GT(Quadro(ev, [](const json& e) { return Texto(e, "TxtFimDeJogo", "Very Good"); }), fechou);
        EXPECT_GT(Quadro(ev, [](const json& e) { return Painel(e, "PainelFimDeJogo", true); }), fechou);
        EXPECT_EQ(Quadro(ev, [](const json& e) { return Texto(e, "TxtFimDeJogo", "You Lose"); }), -1);
        const json& fim = estados[3];
        EXPECT_TRUE(fim["level"]["JogoAcabou"].get<bool>());
        EXPECT_EQ(fim["level"]["QtdInimigos"], 0);
        EXPECT_EQ(fim["level"]["QtdHerois"], 1);
        EXPECT_EQ(fim["save"]["files"]["Fase1"], 2);
        EXPECT_EQ(fim["save"]["files"]["Fase2"], 1);
        EXPECT_GT(fim["save"]["files"]["Moedas"].get<int>(), 0) << "the coins of the seconds left";
    }
}
