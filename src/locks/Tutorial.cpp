/*
 * Runs the lesson as a chain of one-time steps. On a first visit the start step loads the
 * messages, shows the hand and marks the other locks as occupied; the frame step then watches the
 * taught lock and moves from the drag hint to the swipe hint and on to the message panel. Closing
 * the third message stores the key, frees the locks and starts the countdown. Flags latch each
 * step, because the lock states that trigger them can stay true for many frames.
 */
#include "locks/Tutorial.h"

#include <fstream>
#include <iterator>

#include "level/ControleDeJogo.h"
#include "localization/Traducao.h"
#include "locks/TravaNew.h"
#include "platform/core/ContentJson.h"
#include "platform/core/Log.h"
#include "platform/storage/PreferenceStore.h"

namespace {
TravaNew* TravaDe(zb::GameObject* o) { return o ? o->GetComponent<TravaNew>() : nullptr; }
void Ativar(zb::GameObject* o, bool ativo) {
    if (o) o->SetActive(ativo);
}
void IniciarContagem() {
    if (ControleDeJogo* jogo = ControleDeJogo::instance.get()) jogo->IniciarContagem();
}
}  // namespace

const char* Tutorial::Mensagem(int n, bool portugues) {
    switch (n) {
        case 1: return portugues ? "Faça o gás chega até os inimigos para vencer." : "Make the gas reach the enemies to win";
        case 2: return portugues ? "Não deixe o gás vazar." : "Do not let the gas leak.";
        case 3: return portugues ? "Seja rápido e não deixe o tempo acabar." : "Be quick and don't let time run out.";
        default: return "";
    }
}

// Fills in the built-in texts first and then overwrites them one by one, so an incomplete asset
// still yields three messages. When a key occurs twice, the later non-empty text wins.
std::array<std::string, Tutorial::kMensagens> Tutorial::LerMensagens(const std::filesystem::path& conteudo, bool portugues) {
    std::array<std::string, kMensagens> textos;
    for (int n = 1; n <= kMensagens; ++n) textos[static_cast<size_t>(n - 1)] = Mensagem(n, portugues);
    // The language's own text asset, read here: the messages follow the device, not the table
    // that the menus loaded. A missing asset or key keeps the built-in text.
    const std::string nome = std::string("localization/") + (portugues ? "Portuguese" : "English");
    std::string texto, porque;
    if (conteudo.empty() || !zb::ReadContentText(conteudo / (nome + ".txt"), texto, porque)) {
        zb::Log::Error("tutorial: " + nome + " is missing or cannot be read (" + (conteudo.empty() ? "no content folder" : porque) +
                       "); the messages keep their built-in texts");
        return textos;
    }
    // Message numbers start at 1 and array slots at 0: the key TutoMsg2 matches at n = 2 and lands
    // in slot 1. An empty text is passed over, so it cannot blank a message.
    for (const Traducao::Par& par : Traducao::Ler(texto).pares)
        for (int n = 1; n <= kMensagens; ++n)
            if (par.chave == std::string(kChaveMensagem) + std::to_string(n) && !par.texto.empty())
                textos[static_cast<size_t>(n - 1)] = par.texto;
    return textos;
}

bool Tutorial::DispositivoEmPortugues() { return Traducao::IdiomaDoAparelho() == SystemLanguage::Portuguese; }

void Tutorial::Reflect(zb::Fields& f) {
    f("PainelMsgTuto", PainelMsgTuto);
    f("txtTuto", txtTuto);
    f("mao", mao);
    f("Seta", Seta);
    f("travas", travas);
    f("travaTuto", travaTuto);
    f("imgBtn", imgBtn);
    f.Method("FecharPainelTuto", [this] { FecharPainelTuto(); });
}

void Tutorial::Awake() { zb::ClaimInstance(instance, this, /*persistent=*/false); }

void Tutorial::Start() {
    // With the key present, TutorialAtivo turns false, which keeps Update idle; the return also
    // skips the lock marks, so the locks can take handles from the start.
    if (zb::Prefs::HasKey(kChave)) {
        TutorialAtivo = false;
        IniciarContagem();
        return;
    }
    TutorialAtivo = true;
    std::filesystem::path conteudo = Traducao::pastaConteudo;
    if (conteudo.empty()) conteudo = zb::Engine::Current().config().contentRoot;
    mensagens_ = LerMensagens(conteudo, DispositivoEmPortugues());
    AnimaMao = mao ? mao->GetComponent<zb::Animator>() : nullptr;
    AnimaSeta = Seta ? Seta->GetComponent<zb::Animator>() : nullptr;
    Ativar(mao, true);
    if (AnimaMao) AnimaMao->Play("AnimaMaoTuto");
    BloquearTravas(true);
}

// Marks the listed locks as already holding a handle without placing one: only this flag changes,
// not Travado or the handle objects. Freeing writes false whatever the flag held before, so the
// list suits only locks that start without a handle.
void Tutorial::BloquearTravas(bool bloquear) {
    for (zb::GameObject* o : travas)
        if (TravaNew* t = TravaDe(o)) t->ArcoColocado = bloquear;
}

void Tutorial::Update() {
    if (!TutorialAtivo) return;
    // The gas may reach the enemy (or the hero) before the last message is closed: the end panel
    // then comes up, and the hand, the arrow and the messages must not stay over it. The key is
    // not stored, so the next visit shows the whole tutorial again.
    if (ControleDeJogo* jogo = ControleDeJogo::instance.get(); jogo && jogo->JogoAcabou()) {
        if (!encerrado_) {
            ParaAnima();
            Ativar(PainelMsgTuto, false);
            Ativar(Seta, false);
            encerrado_ = true;
        }
        return;
    }
    TravaNew* t = TravaDe(travaTuto);
    if (!t) return;
    // This step and the next can fall in the same frame. The swipe hint must come first, so that
    // the hand it shows is hidden again before the panel opens.
    if (t->ArcoColocado && !Ativou) {
        TrocarAnima();
        Ativou = true;
    }
    if (t->podeMover && !acabou) {
        ParaAnima();
        AbrirPainelTuto();
        acabou = true;
    }
}

void Tutorial::ParaAnima() { Ativar(mao, false); }

// The hand is switched on again here because a press on the handle stock may have hidden it
// through ParaAnima.
void Tutorial::TrocarAnima() {
    Ativar(mao, true);
    if (AnimaMao) AnimaMao->Play("AnimaMaoTuto2");
}

void Tutorial::MostrarMensagem(int n, const char* estadoSeta) {
    if (AnimaSeta) AnimaSeta->Play(estadoSeta);
    if (txtTuto) txtTuto->SetText(mensagens_[static_cast<size_t>(n - 1)]);
}

void Tutorial::AbrirPainelTuto() {
    Ativar(PainelMsgTuto, true);
    Ativar(Seta, true);
    MostrarMensagem(1, "AnimaSeta1");
}

// QtdMsg selects what a press does: at 3 it brings up message 2, at 2 it brings up message 3, and
// at 1 it ends the tutorial.
void Tutorial::FecharPainelTuto() {
    switch (QtdMsg) {
        case 3:
            MostrarMensagem(2, "AnimaSeta2");
            QtdMsg = 2;
            break;
        case 2:
            if (imgBtn.size() >= 3) {
                Ativar(imgBtn[0], false);
                Ativar(imgBtn[1], false);
                Ativar(imgBtn[2], true);
            }
            MostrarMensagem(3, "AnimaSeta3");
            QtdMsg = 1;
            break;
        default:
            zb::Prefs::SetInt(kChave, 1);
            Ativar(PainelMsgTuto, false);
            Ativar(Seta, false);
            BloquearTravas(false);
            IniciarContagem();
            break;
    }
}
