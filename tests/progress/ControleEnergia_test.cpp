// The energy controller as the save files and the countdown text show it: the first-start gift,
// the start-up catch-up after the game was closed, spending, and the countdown's payouts.
#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <optional>

#include "level/CenaAtual.h"
#include "platform/storage/DataFolder.h"
#include "platform/storage/PreferenceStore.h"
#include "progress/ControleEnergia.h"
#include "progress/SalvarDados.h"
#include "support/Headless.h"

using namespace zb;
using nlohmann::json;
using std::chrono::seconds;

namespace {

const Clock::TimePoint kD = *Clock::ParseIso("2026-12-23T10:00:00Z");

json Persistentes() {
    return {{"name", "Persistentes"},
            {"components", {{{"type", "CenaAtual"}}, {{"type", "SalvarDados"}}, {{"type", "ControleEnergia"}}}}};
}

class ControleEnergiaTest : public ::testing::Test {
protected:
    void SetUp() override {
        DataFolder::SetRoot(data.path());
        Prefs::DeleteAll();
        Clock::SetManual(kD);
    }
    void TearDown() override {
        game.reset();
        Prefs::DeleteAll();
        DataFolder::SetRoot({});
        Clock::SetSystem();
    }

    /// What the last run left: batteries, "tempoAtual" and "/data" written at `quando`.
    void Gravar(std::int32_t pilhas, std::optional<int> tempoAtual, Clock::TimePoint quando, bool primeiraVez = true) {
        test::Headless h;
        ASSERT_TRUE(h.Load({{"objects", {{{"name", "S"}, {"components", {{{"type", "SalvarDados"}}}}}}}}));
        SalvarDados* s = SalvarDados::instance.get();
        s->SalvarQtdPilha(pilhas);
        Clock::SetManual(quando);
        s->SalvarData();
        if (tempoAtual) Prefs::SetInt("tempoAtual", *tempoAtual);
        if (primeiraVez) Prefs::SetInt("PrimeiraVez", 1);
    }
    /// Starts the game at `agora`: the first scene with the persistent controllers and its first frame.
    ControleEnergia& Iniciar(Clock::TimePoint agora) {
        game.reset();
        Clock::SetManual(agora);
        game = std::make_unique<test::Headless>();
        game->engine().SetBuildList({"Menu", "MenuFases", "Fase1"});
        EXPECT_TRUE(game->Load({{"objects", {Persistentes()}}}, "Menu", 0));
        game->Frames(1);
        return *ControleEnergia::instance.get();
    }
    std::int32_t Pilhas() { return SalvarDados::instance->LoadQtdPilhas(); }
    Clock::TimePoint Data() { return SalvarDados::instance->LoadData(); }
    /// Spends a battery as a level button does: the energy controller first, then the save.
    void Gastar(ControleEnergia& e) {
        e.IniciarRecarregarEnergia();
        SalvarDados::instance->SalvarQtdPilha(-1);
    }

    test::TempDir data;
    std::unique_ptr<test::Headless> game;
};

TEST_F(ControleEnergiaTest, VeryFirstStartGivesFiveBatteriesAndSavesThePairWithNoCountdown) {
    ControleEnergia& e = Iniciar(kD);
    EXPECT_EQ(Pilhas(), 5);
    EXPECT_EQ(Prefs::GetInt("PrimeiraVez", 0), 1);
    EXPECT_EQ(e.QtdEnergiaFalta, 0);
    EXPECT_FALSE(e.ContagemAtiva());
    EXPECT_TRUE(Prefs::HasKey("tempoAtual"));
    EXPECT_EQ(Prefs::GetInt("tempoAtual", -1), 0);
    EXPECT_EQ(Data(), kD);
}

TEST_F(ControleEnergiaTest, GiftWithThreeStoredAddsFiveAndLeavesThreeTooMany) {
    Gravar(3, std::nullopt, kD, /*primeiraVez=*/false);
    ControleEnergia& e = Iniciar(kD + seconds(10));
    EXPECT_EQ(Pilhas(), 8);
    EXPECT_EQ(e.QtdEnergiaFalta, -3);
    EXPECT_FALSE(e.ContagemAtiva());
}

TEST_F(ControleEnergiaTest, SpendFromFullStartsAFullPeriodAndSavesThePairAtTheSpend) {
    ControleEnergia& e = Iniciar(kD);
    Clock::SetManual(kD + seconds(40));
    Gastar(e);
    EXPECT_EQ(Pilhas(), 4);
    EXPECT_EQ(e.QtdEnergiaFalta, 1);
    EXPECT_TRUE(e.ContagemAtiva());
    EXPECT_EQ(e.TempoAtualProximaEnergia, 1800);
    EXPECT_EQ(e.TempoEnergia, "");  // the text first changes at the first tick
    EXPECT_EQ(Prefs::GetInt("tempoAtual", 0), 1800);
    EXPECT_EQ(Data(), kD + seconds(40));
    game->Seconds(1.0);
    EXPECT_EQ(e.TempoEnergia, "29:59");
    EXPECT_EQ(e.TempoAtualProximaEnergia, 1799);
}

TEST_F(ControleEnergiaTest, SpendFromFourLeavesTheRunningCountdownAlone) {
    ControleEnergia& e = Iniciar(kD);
    Gastar(e);
    game->Seconds(10.0);
    EXPECT_EQ(e.TempoEnergia, "29:50");
    Clock::SetManual(kD + seconds(600));
    Gastar(e);
    EXPECT_EQ(e.QtdEnergiaFalta, 2);
    EXPECT_EQ(Pilhas(), 3);
    EXPECT_EQ(Prefs::GetInt("tempoAtual", 0), 1800);  // the pair stays as it was at the first spend
    EXPECT_EQ(Data(), kD);
    game->Seconds(1.0);
    EXPECT_EQ(e.TempoEnergia, "29:49");
}

TEST_F(ControleEnergiaTest, CountdownTextCountsDownAcrossMinutesWithTwoDigitSeconds) {
    Gravar(4, 62, kD);
    ControleEnergia& e = Iniciar(kD);
    ASSERT_TRUE(e.ContagemAtiva());
    std::vector<std::string> textos;
    for (int i = 0; i < 4; ++i) {
        game->Seconds(1.0);
        textos.push_back(e.TempoEnergia);
    }
    EXPECT_EQ(textos, (std::vector<std::string>{"1:01", "1:00", "0:59", "0:58"}));
}

TEST_F(ControleEnergiaTest, ReachingZeroWithTwoMissingPaysOneAndStartsANewPeriod) {
    Gravar(3, 2, kD);
    ControleEnergia& e = Iniciar(kD);
    game->Seconds(1.0);
    EXPECT_EQ(e.TempoEnergia, "0:01");
    Clock::SetManual(kD + seconds(2));
    game->Seconds(1.0);
    EXPECT_EQ(e.TempoEnergia, "0:00");
    EXPECT_EQ(Pilhas(), 4);
    EXPECT_EQ(e.QtdEnergiaFalta, 1);
    EXPECT_EQ(Prefs::GetInt("tempoAtual", 0), 1800);
    EXPECT_EQ(Data(), kD + seconds(2));
    game->Seconds(1.0);
    EXPECT_EQ(e.TempoEnergia, "29:59");
    EXPECT_TRUE(e.ContagemAtiva());
}

TEST_F(ControleEnergiaTest, ReachingZeroWithOneMissingPaysItAndEndsAtZero) {
    Gravar(4, 2, kD);
    ControleEnergia& e = Iniciar(kD);
    game->Seconds(2.0);
    EXPECT_EQ(Pilhas(), 5);
    EXPECT_EQ(e.QtdEnergiaFalta, 0);
    EXPECT_FALSE(e.ContagemAtiva());
    game->Seconds(3.0);
    EXPECT_EQ(e.TempoEnergia, "0:00");
    EXPECT_EQ(Pilhas(), 5);
}

TEST_F(ControleEnergiaTest, CountdownStandsStillWhileTheGameIsPaused) {
    Gravar(4, 100, kD);
    ControleEnergia& e = Iniciar(kD);
    game->engine().SetTimeScale(0);
    game->Frames(300);
    EXPECT_EQ(e.TempoAtualProximaEnergia, 100);
    game->engine().SetTimeScale(1);
    game->Seconds(1.0);
    EXPECT_EQ(e.TempoEnergia, "1:39");
}

/// One restart: what the last run saved, how long the game was closed, what the catch-up does.
struct Reinicio {
    const char* caso;
    std::int32_t pilhas;           // stored batteries
    int tempoAtual;                // stored remaining time, seconds
    long long fora;                // seconds between "/data" and the restart (negative: clock set back)
    std::int32_t pilhasDepois;     // stored batteries after the catch-up
    std::int32_t falta;            // QtdEnergiaFalta after it
    std::int32_t deu;              // QtdEnergiaDeu
    std::optional<int> contagem;   // the countdown's start, none when no countdown runs
    int tempoSalvo;                // "tempoAtual" saved at the restart
};

class ReinicioTest : public ControleEnergiaTest, public ::testing::WithParamInterface<Reinicio> {};

TEST_P(ReinicioTest, CatchUpPaysWhatFellDueAndSavesThePair) {
    const Reinicio& r = GetParam();
    Gravar(r.pilhas, r.tempoAtual, kD);
    const Clock::TimePoint agora = kD + seconds(r.fora);
    ControleEnergia& e = Iniciar(agora);
    EXPECT_EQ(Pilhas(), r.pilhasDepois);
    EXPECT_EQ(e.QtdEnergiaFalta, r.falta);
    EXPECT_EQ(e.QtdEnergiaDeu, r.deu);
    EXPECT_EQ(e.ContagemAtiva(), r.contagem.has_value());
    if (r.contagem) {
        EXPECT_EQ(e.TempoAtualProximaEnergia, *r.contagem);
        EXPECT_EQ(e.minutos, *r.contagem / 60);
        EXPECT_EQ(e.segundos, *r.contagem % 60);
    }
    EXPECT_EQ(Prefs::GetInt("tempoAtual", -12345), r.tempoSalvo);
    EXPECT_EQ(Data(), agora);
    // Whatever happened, a store never holds more than it did plus what was missing.
    EXPECT_LE(Pilhas(), std::max(r.pilhas, 5));
    game->Seconds(1.0);
    if (!r.contagem) {
        EXPECT_EQ(e.TempoEnergia, "");
    }
}

constexpr long long kAnos = 100LL * 365 * 24 * 3600;

INSTANTIATE_TEST_SUITE_P(
    Casos, ReinicioTest,
    ::testing::Values(
        Reinicio{"Restart25MinutesAfterSpendCountsFrom300", 4, 1800, 25 * 60, 4, 1, 0, 300, 300},
        Reinicio{"Restart35MinutesAfterSpendFillsTheStore", 4, 1800, 35 * 60, 5, 0, 1, std::nullopt, 1800},
        Reinicio{"Restart50MinutesWithTwoMissingPaysOneCountsFrom600", 3, 1800, 50 * 60, 4, 1, 1, 600, 600},
        Reinicio{"Stored100sRestarted1900sLaterWithThreeMissingPaysTwo", 2, 100, 1900, 4, 1, 1, 1800, 1800},
        Reinicio{"RemainingTimeRunOutWithinAPeriodPaysOne", 3, 100, 150, 4, 1, 0, 1750, 1750},
        Reinicio{"ClockSetBackTenMinutesLengthensTheWait", 4, 300, -600, 4, 1, 0, 900, 900},
        Reinicio{"ClockSetBackTwoHoursPaysNothingAndRunsNoCountdown", 3, 600, -7200, 3, 2, -4, std::nullopt, 600},
        Reinicio{"FullStoreWaitsForNothing", 5, 0, 5000, 5, 0, 2, std::nullopt, 0},
        Reinicio{"ClockYearsAheadFillsOnlyWhatIsMissing", 1, 1800, kAnos, 5, 0, 1193046, std::nullopt, 1800},
        Reinicio{"ClockYearsBackPaysNothing", 2, 1800, -kAnos, 2, 3, -1193046, std::nullopt, 1800},
        Reinicio{"NegativeStoredCountIsFilledToFiveNotBeyond", -3, 1800, 4 * 3600, 5, 0, 8, std::nullopt, 1800},
        Reinicio{"HugeStoredRemainingTimeDoesNotWrap", 4, std::numeric_limits<int>::min(), 1799, 5, 0, 0,
                 std::nullopt, std::numeric_limits<int>::min() + 1800}),
    [](const ::testing::TestParamInfo<Reinicio>& info) { return std::string(info.param.caso); });

}  // namespace
