// The level's state machine on its own: for each operation, what it does from every state
// (playing, deciding, won, lost, paused over playing and over deciding).
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "level/EstadoDaFase.h"

namespace {

using E = EstadoFase;
using C = CausaDerrota;

/// The starting states, each reached through the operations the game uses.
enum class Inicio { Jogando, DecidindoGanho, DecidindoHeroi, Ganhou, PerdeuTempo, PausadoJogando, PausadoDecidindo };

// Only labels failures: Conferir and the loops put this text in SCOPED_TRACE, so a failed check
// names the starting state it ran from.
const char* Nome(Inicio i) {
    switch (i) {
        case Inicio::Jogando: return "playing";
        case Inicio::DecidindoGanho: return "deciding, enemies reached";
        case Inicio::DecidindoHeroi: return "deciding, hero reached";
        case Inicio::Ganhou: return "won";
        case Inicio::PerdeuTempo: return "lost on time";
        case Inicio::PausadoJogando: return "paused over playing";
        case Inicio::PausadoDecidindo: return "paused over deciding";
    }
    // Reached only by a value that is none of the enumerators. With no default in the switch,
    // compilers that warn about unhandled enumerators can point at a newly added state.
    return "?";
}

/// One hero, one enemy, one spare handle, brought to `inicio`.
EstadoDaFase Em(Inicio inicio) {
    EstadoDaFase f;
    // With both counts at one, a single AlcancarInimigo or AlcancarHeroi brings a count to zero,
    // which is what VerificarFim waits for.
    f.Contar(1, 1);
    f.PuxadoresDoNivel() = 1;
    switch (inicio) {
        case Inicio::Jogando: break;
        case Inicio::PausadoJogando: EXPECT_TRUE(f.Pausar()); break;
        // These three share one path, since each needs the enemy count at zero and the end check
        // passed. Ganhou then goes one step further with Decidir, PausadoDecidindo with Pausar.
        case Inicio::DecidindoGanho:
        case Inicio::Ganhou:
        case Inicio::PausadoDecidindo:
            f.AlcancarInimigo();
            // Reaching the enemy only lowers the count; this call makes the move to deciding, so
            // it has to come before Decidir or Pausar.
            EXPECT_TRUE(f.VerificarFim());
            if (inicio == Inicio::Ganhou) {
                EXPECT_EQ(f.Decidir(), E::Ganhou);
            }
            if (inicio == Inicio::PausadoDecidindo) {
                EXPECT_TRUE(f.Pausar());
            }
            break;
        // The enemy count stays at one here, so a later Decidir finds the hero gone and gives a
        // loss with cause Heroi.
        case Inicio::DecidindoHeroi:
            f.AlcancarHeroi();
            EXPECT_TRUE(f.VerificarFim());
            break;
        case Inicio::PerdeuTempo: EXPECT_TRUE(f.AcabarTempo()); break;
    }
    return f;
}

// One expected result: the starting state, then what the machine reports after the operation.
// `estado` and `base` differ only in rows that end paused, where `estado` is Pausado and `base` is
// the state Retomar would return to.
struct Linha {
    Inicio inicio;
    bool aceita;  // the operation applied (changed the state)
    E estado;     // as the player sees it
    E base;       // under the pause
    C causa;
};

void Conferir(const std::function<bool(EstadoDaFase&)>& operacao, std::initializer_list<Linha> tabela) {
    for (const Linha& l : tabela) {
        SCOPED_TRACE(Nome(l.inicio));
        // A fresh machine for each row, so no row depends on what an earlier one did and rows can
        // be added or reordered freely.
        EstadoDaFase f = Em(l.inicio);
        EXPECT_EQ(operacao(f), l.aceita);
        EXPECT_EQ(f.Estado(), l.estado);
        EXPECT_EQ(f.Base(), l.base);
        EXPECT_EQ(f.Causa(), l.causa);
        // The end of the game is judged by the base, not by what the player sees: a win decided
        // under the pause shows Pausado, yet JogoAcabou is already true.
        EXPECT_EQ(f.JogoAcabou(), l.base == E::Ganhou || l.base == E::Perdeu);
    }
}

TEST(EstadoDaFase, EndCheckMovesARunningLevelToDecidingOnceACountReachesZero) {
    Conferir([](EstadoDaFase& f) { return f.VerificarFim(); },
             {
                 {Inicio::Jogando, false, E::Jogando, E::Jogando, C::Nenhuma},  // both counts still 1
                 {Inicio::DecidindoGanho, false, E::Decidindo, E::Decidindo, C::Nenhuma},
                 {Inicio::Ganhou, false, E::Ganhou, E::Ganhou, C::Nenhuma},
                 {Inicio::PerdeuTempo, false, E::Perdeu, E::Perdeu, C::Tempo},
                 {Inicio::PausadoJogando, false, E::Pausado, E::Jogando, C::Nenhuma},
             });
    // The last enemy or a hero reached, with or without the pause open.
    for (bool heroi : {false, true})
        for (bool pausado : {false, true}) {
            SCOPED_TRACE(std::string(heroi ? "hero" : "enemy") + (pausado ? ", paused" : ""));
            EstadoDaFase f = Em(pausado ? Inicio::PausadoJogando : Inicio::Jogando);
            // The conditional is used for its effect alone: exactly one of the two counts drops
            // from 1 to 0.
            heroi ? f.AlcancarHeroi() : f.AlcancarInimigo();
            EXPECT_TRUE(f.VerificarFim());
            EXPECT_EQ(f.Base(), E::Decidindo);
            EXPECT_EQ(f.Estado(), pausado ? E::Pausado : E::Decidindo);
            // The count is still zero, but the base is now Decidindo, and the end check only acts
            // on a base of Jogando.
            EXPECT_FALSE(f.VerificarFim()) << "the end check fires once";
        }
}

TEST(EstadoDaFase, DecisionWinsOrLosesOnlyFromDeciding) {
    Conferir([](EstadoDaFase& f) {
        // Decidir returns a state, not a yes or no, so the base is read first and a different
        // result counts as accepted. From DecidindoGanho, Decidindo becomes Ganhou and gives true;
        // from Ganhou nothing differs and it gives false.
        E antes = f.Base();
        return f.Decidir() != antes;
    },
             {
                 {Inicio::Jogando, false, E::Jogando, E::Jogando, C::Nenhuma},
                 {Inicio::DecidindoGanho, true, E::Ganhou, E::Ganhou, C::Nenhuma},
                 {Inicio::DecidindoHeroi, true, E::Perdeu, E::Perdeu, C::Heroi},
                 {Inicio::Ganhou, false, E::Ganhou, E::Ganhou, C::Nenhuma},
                 {Inicio::PerdeuTempo, false, E::Perdeu, E::Perdeu, C::Tempo},
                 {Inicio::PausadoDecidindo, true, E::Pausado, E::Ganhou, C::Nenhuma},
             });
    // The hero reached during the wait turns the win into a loss.
    EstadoDaFase f = Em(Inicio::DecidindoGanho);
    // Both counts are now zero and the hero outweighs the enemy. The outcome is taken from the
    // counts when Decidir runs, not from what first started the wait.
    f.AlcancarHeroi();
    EXPECT_EQ(f.Decidir(), E::Perdeu);
    EXPECT_EQ(f.Causa(), C::Heroi);
}

TEST(EstadoDaFase, LeakLosesAnyLevelThatIsNotOver) {
    // Unlike the time out, a leak also cuts through deciding. Under the pause it changes the base
    // to Perdeu while the player still sees Pausado.
    Conferir([](EstadoDaFase& f) { return f.Vazar(); },
             {
                 {Inicio::Jogando, true, E::Perdeu, E::Perdeu, C::Vazamento},
                 {Inicio::DecidindoGanho, true, E::Perdeu, E::Perdeu, C::Vazamento},
                 {Inicio::Ganhou, false, E::Ganhou, E::Ganhou, C::Nenhuma},
                 {Inicio::PerdeuTempo, false, E::Perdeu, E::Perdeu, C::Tempo},
                 {Inicio::PausadoJogando, true, E::Pausado, E::Perdeu, C::Vazamento},
             });
    // A leak while deciding: the decision afterwards changes nothing.
    EstadoDaFase f = Em(Inicio::DecidindoGanho);
    f.Vazar();
    // The enemy count is zero, which would have been a win, but the base is no longer Decidindo,
    // so Decidir returns the loss already there and the cause stays Vazamento.
    EXPECT_EQ(f.Decidir(), E::Perdeu);
    EXPECT_EQ(f.Causa(), C::Vazamento);
}

TEST(EstadoDaFase, TimeOutLosesOnlyARunningLevel) {
    // Once the level is deciding, the clock can't take the result away: an enemy reached just
    // before the time ends still leads to the decision.
    Conferir([](EstadoDaFase& f) { return f.AcabarTempo(); },
             {
                 {Inicio::Jogando, true, E::Perdeu, E::Perdeu, C::Tempo},
                 {Inicio::DecidindoGanho, false, E::Decidindo, E::Decidindo, C::Nenhuma},
                 {Inicio::Ganhou, false, E::Ganhou, E::Ganhou, C::Nenhuma},
                 {Inicio::PerdeuTempo, false, E::Perdeu, E::Perdeu, C::Tempo},
             });
}

TEST(EstadoDaFase, PauseLiesOverAStateAndGivesItBack) {
    // A second Pausar is refused and leaves the base at Jogando. Were Pausado stored as its own
    // base, Retomar would have no running state to give back.
    Conferir([](EstadoDaFase& f) { return f.Pausar(); },
             {
                 {Inicio::Jogando, true, E::Pausado, E::Jogando, C::Nenhuma},
                 {Inicio::DecidindoGanho, true, E::Pausado, E::Decidindo, C::Nenhuma},
                 {Inicio::Ganhou, false, E::Ganhou, E::Ganhou, C::Nenhuma},
                 {Inicio::PerdeuTempo, false, E::Perdeu, E::Perdeu, C::Tempo},
                 {Inicio::PausadoJogando, false, E::Pausado, E::Jogando, C::Nenhuma},
             });
    Conferir([](EstadoDaFase& f) { return f.Retomar(); },
             {
                 {Inicio::Jogando, false, E::Jogando, E::Jogando, C::Nenhuma},
                 {Inicio::PausadoJogando, true, E::Jogando, E::Jogando, C::Nenhuma},
                 {Inicio::PausadoDecidindo, true, E::Decidindo, E::Decidindo, C::Nenhuma},
                 {Inicio::Ganhou, false, E::Ganhou, E::Ganhou, C::Nenhuma},
             });
}

TEST(EstadoDaFase, ReachedCharactersCountInEveryStateAndChangeNoState) {
    for (Inicio i : {Inicio::Jogando, Inicio::Ganhou, Inicio::PerdeuTempo, Inicio::PausadoJogando}) {
        SCOPED_TRACE(Nome(i));
        EstadoDaFase f = Em(i);
        // Read before the calls because the start differs by state: Ganhou begins with no enemies
        // left, so its count goes from 0 to -1. The counter doesn't stop at zero.
        int inimigos = f.QtdInimigos(), herois = f.QtdHerois();
        E estado = f.Estado();
        f.AlcancarInimigo();
        f.AlcancarHeroi();
        EXPECT_EQ(f.QtdInimigos(), inimigos - 1);
        EXPECT_EQ(f.QtdHerois(), herois - 1);
        EXPECT_EQ(f.Estado(), estado) << "only the end check moves the level on";
    }
}

TEST(EstadoDaFase, SpareHandleIsUsableOnlyWhileTheLevelRunsUnpaused) {
    struct Caso {
        Inicio inicio;
        bool pode;
    };
    // Deciding still allows the handle, as the level isn't over yet; a pause or a finished level
    // refuses it.
    for (Caso c : {Caso{Inicio::Jogando, true}, Caso{Inicio::DecidindoGanho, true}, Caso{Inicio::PausadoJogando, false},
                   Caso{Inicio::Ganhou, false}, Caso{Inicio::PerdeuTempo, false}}) {
        SCOPED_TRACE(Nome(c.inicio));
        EstadoDaFase f = Em(c.inicio);
        EXPECT_EQ(f.PodeUsarPuxador(), c.pode);
    }
    // One handle in stock. The arc follows the drag alone, while UsarPuxador lowers the stock from
    // 1 to 0.
    EstadoDaFase f = Em(Inicio::Jogando);
    f.ArrastarPuxador(true);
    EXPECT_TRUE(f.MostraArco());
    f.UsarPuxador();
    f.ArrastarPuxador(false);
    EXPECT_FALSE(f.MostraArco());
    EXPECT_EQ(f.QtdPuxadores(), 0);
    EXPECT_FALSE(f.PodeUsarPuxador()) << "the stock is empty";
    // The level is still running, so the refusal above comes from the empty stock and not from the
    // state.
    EXPECT_EQ(f.Estado(), E::Jogando);
}

}  // namespace
