#pragma once
// The state of an open level and its counters. Only the operations below change them: the actors
// report what happened (an enemy or the hero reached, a spare handle used, a leak), the level
// controller runs the end check, the decision and the countdown, and the level UI pauses. Each
// operation that does not apply in the current state changes nothing and says so.
#include <cstdint>

/// Where a level stands. A pause lies over one of the others and gives it back unchanged.
enum class EstadoFase : std::uint8_t {
    Jogando,    ///< the countdown runs and the player moves locks
    Decidindo,  ///< the end check fired: the decision comes a moment later
    Ganhou,     ///< every enemy was reached and the hero was not
    Perdeu,     ///< the hero was reached, the gas leaked or the time ran out
    Pausado,    ///< the pause panel is open over one of the states above
};

/// Why a level was lost.
enum class CausaDerrota : std::uint8_t { Nenhuma, Heroi, Vazamento, Tempo };

class EstadoDaFase {
public:
    /// The state as the player sees it: `Pausado` while the pause is open.
    EstadoFase Estado() const { return pausado_ ? EstadoFase::Pausado : base_; }
    /// The state under the pause (the same as Estado() when there is none).
    EstadoFase Base() const { return base_; }
    bool Pausado() const { return pausado_; }
    /// The level is over: won or lost.
    bool JogoAcabou() const { return base_ == EstadoFase::Ganhou || base_ == EstadoFase::Perdeu; }
    CausaDerrota Causa() const { return causa_; }

    int QtdInimigos() const { return inimigos_; }
    int QtdHerois() const { return herois_; }
    int QtdPuxadores() const { return puxadores_; }
    /// A spare handle is being dragged.
    bool MostraArco() const { return arrastando_; }

    /// The level's cast as it opens; the stock keeps what the level file set.
    void Contar(int herois, int inimigos) {
        herois_ = herois;
        inimigos_ = inimigos;
    }
    /// The stock as the level file sets it, for the controller's fields.
    int& PuxadoresDoNivel() { return puxadores_; }

    // ---- what the actors report ----
    /// The gas reached an enemy (each enemy reports once). Counted in every state.
    void AlcancarInimigo() { --inimigos_; }
    /// The gas reached a hero (each hero reports once). Counted in every state.
    void AlcancarHeroi() { --herois_; }
    /// A spare handle may be picked up: one is left, the level runs and is not paused.
    bool PodeUsarPuxador() const { return puxadores_ > 0 && !JogoAcabou() && !pausado_; }
    /// A spare handle went into a lock: one less in the stock.
    void UsarPuxador() { --puxadores_; }
    /// A spare handle is picked up and dragged, or put back.
    void ArrastarPuxador(bool arrastando) { arrastando_ = arrastando; }

    // ---- what the level controller runs ----
    /// The end check: once every enemy or a hero is reached, a running level moves to deciding.
    bool VerificarFim() {
        if (base_ != EstadoFase::Jogando || (inimigos_ > 0 && herois_ > 0)) return false;
        base_ = EstadoFase::Decidindo;
        return true;
    }
    /// The decision after the end check: a reached hero loses, else the reached enemies win.
    /// Only from deciding; a leak in the meantime has already lost the level.
    EstadoFase Decidir() {
        if (base_ != EstadoFase::Decidindo) return base_;
        if (herois_ <= 0) Perder(CausaDerrota::Heroi);
        else if (inimigos_ <= 0) base_ = EstadoFase::Ganhou;
        return base_;
    }
    /// Gas leaked out of the pipes: lost, unless the level is already over.
    bool Vazar() {
        if (JogoAcabou()) return false;
        Perder(CausaDerrota::Vazamento);
        return true;
    }
    /// The countdown reached zero: lost, while the level still runs.
    bool AcabarTempo() {
        if (base_ != EstadoFase::Jogando) return false;
        Perder(CausaDerrota::Tempo);
        return true;
    }

    // ---- what the level UI asks ----
    /// Opens the pause over a level that is not over.
    bool Pausar() {
        if (pausado_ || JogoAcabou()) return false;
        pausado_ = true;
        return true;
    }
    /// Closes the pause; the state under it comes back.
    bool Retomar() {
        if (!pausado_) return false;
        pausado_ = false;
        return true;
    }

private:
    void Perder(CausaDerrota causa) {
        base_ = EstadoFase::Perdeu;
        causa_ = causa;
    }

    EstadoFase base_ = EstadoFase::Jogando;
    bool pausado_ = false;
    bool arrastando_ = false;
    CausaDerrota causa_ = CausaDerrota::Nenhuma;
    int inimigos_ = 1;
    int herois_ = 1;
    int puxadores_ = 0;
};
