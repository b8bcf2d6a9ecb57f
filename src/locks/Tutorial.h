#pragma once
// The first level's tutorial. A hand shows how to drag a spare handle onto one chosen lock, then
// how to swipe that lock; when the lock starts to move, a panel with an arrow explains the goal
// in three messages (English, or Portuguese on a Portuguese device). The level's countdown starts
// only when the last message is closed, or at once when the tutorial was completed before (the
// preference key "tutorial" records that).
#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/core/Engine.h"
#include "platform/ui/Animator.h"
#include "platform/ui/Widgets.h"

class Tutorial : public zb::Component {
    ZB_COMPONENT(Tutorial)
public:
    /// Preference key stored once the tutorial has been completed (only its presence counts).
    static constexpr const char* kChave = "tutorial";
    static constexpr int kMensagens = 3;
    /// Keys of the messages in the text assets: "TutoMsg1" to "TutoMsg3".
    static constexpr const char* kChaveMensagem = "TutoMsg";

    /// The live tutorial of the open scene.
    static inline zb::Weak<Tutorial> instance;

    /// Editor-set: the message panel (message and button).
    zb::Weak<zb::GameObject> PainelMsgTuto;
    /// Editor-set: the panel's message text.
    zb::Weak<zb::Text> txtTuto;
    /// Editor-set: the hand.
    zb::Weak<zb::GameObject> mao;
    /// The hand's animation player, taken from `mao` in the first-frame step.
    zb::Weak<zb::Animator> AnimaMao;
    /// Editor-set: the arrow.
    zb::Weak<zb::GameObject> Seta;
    /// The arrow's animation player, taken from `Seta` in the first-frame step.
    zb::Weak<zb::Animator> AnimaSeta;
    /// Editor-set: objects holding locks that must not receive a handle during the tutorial.
    std::vector<zb::Weak<zb::GameObject>> travas;
    /// Editor-set: the object holding the lock the tutorial teaches on (starts without a handle).
    zb::Weak<zb::GameObject> travaTuto;
    /// Editor-set: the three images of the panel's button.
    std::vector<zb::Weak<zb::GameObject>> imgBtn;
    /// The swipe hint has been shown.
    bool Ativou = false;
    /// The message panel has been opened.
    bool acabou = false;
    /// Messages left, counting down as they are closed.
    int QtdMsg = kMensagens;
    /// The tutorial runs in this visit of the level.
    bool TutorialAtivo = true;

    void Reflect(zb::Fields& f) override;
    void Awake() override;
    void Start() override;
    void Update() override;

    /// Hides the hand.
    void ParaAnima();
    /// Shows the hand with the swipe hint.
    void TrocarAnima();
    /// Opens the panel with message 1.
    void AbrirPainelTuto();
    /// The panel's button: the next message, or the end of the tutorial.
    void FecharPainelTuto();

    /// Message `n` (1 to 3) in English, or in Portuguese when `portugues`.
    static const char* Mensagem(int n, bool portugues);
    /// The three messages from the English or Portuguese text asset under `conteudo`; the
    /// built-in texts where the asset or a key is missing.
    static std::array<std::string, kMensagens> LerMensagens(const std::filesystem::path& conteudo, bool portugues);
    /// True when the device (or --lang) asks for Portuguese.
    static bool DispositivoEmPortugues();

private:
    bool encerrado_ = false;  // the level ended during the tutorial: everything of it is hidden
    std::array<std::string, kMensagens> mensagens_{Mensagem(1, false), Mensagem(2, false), Mensagem(3, false)};
    void MostrarMensagem(int n, const char* estadoSeta);
    void BloquearTravas(bool bloquear);
};
