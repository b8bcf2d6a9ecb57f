// The energy controller as the save files and the countdown text show it: the first-start gift,
// the start-up catch-up after the game was closed, spending, and the countdown's payouts.
#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "platform/storage/DataFolder.h"
#include "platform/storage/PreferenceStore.h"
#include "progress/ControleEnergia.h"
#include "progress/SalvarDados.h"
#include "shared/CenaAtual.h"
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
// Test listings show the case's name rather than its bytes.
void PrintTo(const Reinicio& r, std::ostream* os) { *os << r.caso; }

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
    [](const ::testing::TestParamInfo<Reinicio>& parametro) { return std::string(parametro.param.caso); });

}  // namespace

// ---- clock faults ----------------------------------------------------------------------------
// The device clock can be set anywhere between two runs and can jump while the game runs. The
// countdown counts game time and only the persistent pair carries the clock, so a jump shows at
// the next start-up; whatever the clock does, the store holds 0 to 5 batteries and every count
// stays in range.

namespace {

constexpr long long kDezAnos = 10LL * 365 * 24 * 3600;

/// One step of a run: start the game, move the clock, spend a battery or let game time pass.
struct Passo {
    enum class Tipo { Iniciar, Relogio, Gastar, Segundos } tipo;
    long long valor = 0;  // Iniciar, Relogio: seconds from kD; Segundos: seconds of game time
};
Passo Iniciar(long long s) { return {Passo::Tipo::Iniciar, s}; }
Passo Relogio(long long s) { return {Passo::Tipo::Relogio, s}; }
Passo Gastar() { return {Passo::Tipo::Gastar, 0}; }
Passo Segundos(long long s) { return {Passo::Tipo::Segundos, s}; }

struct FalhaDeRelogio {
    const char* caso;
    std::int32_t pilhas;            // stored by the last run
    int tempoAtual;                 // "tempoAtual" stored by the last run
    Clock::TimePoint data;          // "/data" stored by the last run
    std::vector<Passo> passos;
    std::int32_t pilhasDepois;      // stored batteries at the end
    std::optional<int> restante;    // seconds left on the running countdown, none when none runs
    const char* texto;              // the countdown text at the end
};
void PrintTo(const FalhaDeRelogio& c, std::ostream* os) { *os << c.caso; }

class FalhaDeRelogioTest : public ControleEnergiaTest, public ::testing::WithParamInterface<FalhaDeRelogio> {
protected:
    /// What must hold after every step, however the clock moved.
    void Conferir(ControleEnergia& e, const std::string& onde) {
        SCOPED_TRACE(onde);
        const std::int32_t pilhas = Pilhas();
        EXPECT_GE(pilhas, 0);
        EXPECT_LE(pilhas, 5);
        EXPECT_EQ(e.QtdEnergiaFalta, 5 - pilhas);
        if (e.ContagemAtiva()) {
            EXPECT_GE(e.TempoAtualProximaEnergia, 1);
            EXPECT_GE(e.minutos, 0);
            EXPECT_GE(e.segundos, 0);
            EXPECT_LE(e.segundos, 59);
            // What the text shows is what is left.
            EXPECT_EQ(std::int64_t{e.minutos} * 60 + e.segundos, e.TempoAtualProximaEnergia);
        }
        EXPECT_GE(Prefs::GetInt("tempoAtual", 0), 0);
    }
};

TEST_P(FalhaDeRelogioTest, StoreStaysBetweenZeroAndFiveAndTheCountsInRange) {
    const FalhaDeRelogio& c = GetParam();
    Gravar(c.pilhas, c.tempoAtual, c.data);
    ControleEnergia* e = nullptr;
    for (size_t i = 0; i < c.passos.size(); ++i) {
        const Passo& p = c.passos[i];
        switch (p.tipo) {
            case Passo::Tipo::Iniciar: e = &Iniciar(kD + seconds(p.valor)); break;
            case Passo::Tipo::Relogio: Clock::SetManual(kD + seconds(p.valor)); break;
            case Passo::Tipo::Gastar: ASSERT_NE(e, nullptr); Gastar(*e); break;
            case Passo::Tipo::Segundos: game->Seconds(static_cast<double>(p.valor)); break;
        }
        ASSERT_NE(e, nullptr) << "a case starts the game first";
        Conferir(*e, "after step " + std::to_string(i + 1));
    }
    EXPECT_EQ(Pilhas(), c.pilhasDepois);
    EXPECT_EQ(e->ContagemAtiva(), c.restante.has_value());
    if (c.restante) {
        EXPECT_EQ(e->TempoAtualProximaEnergia, *c.restante);
    }
    EXPECT_EQ(e->TempoEnergia, c.texto);
}

const Clock::TimePoint kPrimeiroDia = *Clock::ParseIso("0001-01-01T00:00:00Z");
const Clock::TimePoint kUltimoDia = *Clock::ParseIso("9999-12-31T23:59:59Z");

INSTANTIATE_TEST_SUITE_P(
    Casos, FalhaDeRelogioTest,
    ::testing::Values(
        // The countdown pays at 0:00 while the clock stands ten years ahead, so the new period is
        // dated then; back at the true time the next start pays nothing until that run's own
        // date is a period old.
        FalhaDeRelogio{"YearsAheadDuringTheCountdownThenBackAtTheRestart", 3, 5, kD,
                       {Iniciar(0), Relogio(kDezAnos), Segundos(5), Iniciar(10), Iniciar(10 + 2400)},
                       5, std::nullopt, ""},
        FalhaDeRelogio{"YearsAheadDuringTheCountdownRestartAtTheTrueTimeWaits", 3, 5, kD,
                       {Iniciar(0), Relogio(kDezAnos), Segundos(5), Iniciar(10)},
                       4, std::nullopt, ""},
        // Dated ten years back, the next start fills only the one battery still missing.
        FalhaDeRelogio{"YearsBackDuringTheCountdownPaysOnlyWhatIsMissing", 3, 5, kD,
                       {Iniciar(0), Relogio(-kDezAnos), Segundos(5), Iniciar(60)},
                       5, std::nullopt, ""},
        FalhaDeRelogio{"SpendsWhileYearsAheadThenTheTrueTimeAndAnHourLater", 5, 0, kD,
                       {Iniciar(0), Relogio(kDezAnos), Gastar(), Gastar(), Segundos(3), Iniciar(600),
                        Iniciar(600 + 3660)},
                       5, std::nullopt, ""},
        // Game time alone drives the countdown: the clock jumping both ways changes nothing.
        FalhaDeRelogio{"JumpsBothWaysWhileTheCountdownTicks", 4, 120, kD,
                       {Iniciar(0), Segundos(10), Relogio(kDezAnos), Segundos(10), Relogio(-kDezAnos), Segundos(10),
                        Relogio(0)},
                       4, 90, "1:30"},
        FalhaDeRelogio{"JumpAheadThenSpendFromFourKeepsOneCountdown", 4, 100, kD,
                       {Iniciar(0), Relogio(kDezAnos), Gastar(), Segundos(100), Relogio(-kDezAnos), Segundos(1)},
                       4, 1799, "29:59"},
        FalhaDeRelogio{"EndOfTheCalendarAfterItsBeginningFillsTheStore", 0, 1800, kPrimeiroDia,
                       {Iniciar((kUltimoDia - kD) / std::chrono::seconds(1))},
                       5, std::nullopt, ""},
        FalhaDeRelogio{"BeginningOfTheCalendarAfterItsEndPaysNothing", 0, 1800, kUltimoDia,
                       {Iniciar((kPrimeiroDia - kD) / std::chrono::seconds(1)), Segundos(2)},
                       0, std::nullopt, ""},
        // Each start with the clock a little behind the last lengthens the wait (the battery stays
        // due at the same reading of the clock); a full period back runs no countdown that run.
        FalhaDeRelogio{"ClockStepsBackAtEveryRestart", 4, 1800, kD,
                       {Iniciar(-1000), Iniciar(-2000), Iniciar(-3900)},
                       4, std::nullopt, ""}),
    [](const ::testing::TestParamInfo<FalhaDeRelogio>& parametro) { return std::string(parametro.param.caso); });

}  // namespace
