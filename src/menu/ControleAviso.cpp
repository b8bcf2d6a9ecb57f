/*
 * Drives two panels: a login notice whose text follows the network and login state, and a second
 * one that offers a choice between recovering and overwriting data. The account work itself is
 * handed to FireFace, and without an instance of it those requests do nothing. mostrandoCodigo_
 * tells a notice that holds a login code from one with other text, which decides whether the
 * notice may be closed once a login has been started or its code is no longer needed.
 */
#include "menu/ControleAviso.h"

#include "menu/FireFace.h"
#include "platform/core/Reflect.h"

void ControleAviso::Reflect(zb::Fields& f) {
    f("painelAviso", painelAviso);
    f("TxtAviso", TxtAviso);
    f("TxtBtnAviso", TxtBtnAviso);
    f("TxtBtnFace", TxtBtnFace);
    f("painelAvisoFirebase", painelAvisoFirebase);
    f.Method("AtivarPainelAviso", [this] { AtivarPainelAviso(); });
    f.Method("AbrirPainelAviso", [this] { AbrirPainelAviso(); });
    f.Method("DesativarPainelAviso", [this] { DesativarPainelAviso(); });
    f.Method("LogarNoFacebook", [this] { LogarNoFacebook(); });
    f.Method("AtivarPainelAvisofire", [this] { AtivarPainelAvisofire(); });
    f.Method("DesativarPainelAvisofire", [this] { DesativarPainelAvisofire(); });
    f.Method("Recupera", [this] { Recupera(); });
    f.Method("Sobrescrever", [this] { Sobrescrever(); });
    f.Method("UpdateTxtBtnFace", [this] { UpdateTxtBtnFace(); });
}

void ControleAviso::Awake() { zb::ClaimInstance(instance, this); }

void ControleAviso::Start() {
    if (FireFace* face = FireFace::instance.get(); face && face->VerificarLogFace()) UpdateTxtBtnFace();
}

void ControleAviso::Escrever(zb::Text* texto, const std::string& valor) {
    if (texto) texto->SetText(valor);
}

// The network is tested before the login state, so without a connection even a pending code is not
// shown. The flag is cleared up front because MostrarCodigo sets it again in the one branch that
// displays a code.
void ControleAviso::AtivarPainelAviso() {
    if (painelAviso) painelAviso->SetActive(true);
    mostrandoCodigo_ = false;
    FireFace* face = FireFace::instance.get();
    if (!FireFace::RedeDisponivel()) {
        Escrever(TxtAviso, kTxtSemRede);
    } else if (!face || !face->VerificarLogFace()) {
        // A login still waiting for its code: the player may have closed the code's notice.
        if (const auto codigo = face ? face->CodigoPendente() : std::nullopt) {
            MostrarCodigo(*codigo);
        } else {
            Escrever(TxtAviso, kTxtConvite);
        }
    } else {
        Escrever(TxtAviso, kTxtDesconectar);
        Escrever(TxtBtnAviso, kTxtLogout);
    }
}

void ControleAviso::AbrirPainelAviso() {
    if (painelAviso) painelAviso->SetActive(true);
    mostrandoCodigo_ = false;
    Escrever(TxtAviso, kTxtConvite);
}

void ControleAviso::DesativarPainelAviso() {
    mostrandoCodigo_ = false;
    if (painelAviso) painelAviso->SetActive(false);
}

// One entry serves three states: a logged-in player is logged out, a pending code is shown again,
// and otherwise a new login starts.
void ControleAviso::LogarNoFacebook() {
    FireFace* face = FireFace::instance.get();
    if (!face) return;
    if (face->VerificarLogFace()) {
        face->logout();
        return;
    }
    if (const auto codigo = face->CodigoPendente()) {
        // The login is already waiting for this code: show it again rather than start another.
        MostrarCodigo(*codigo);
        return;
    }
    face->Login();
    // The code may already have come back and reopened the notice; only a notice without it closes.
    if (painelAviso && painelAviso->activeSelf() && !mostrandoCodigo_) painelAviso->SetActive(false);
}

void ControleAviso::AtivarPainelAvisofire() {
    if (painelAvisoFirebase) painelAvisoFirebase->SetActive(true);
}

void ControleAviso::DesativarPainelAvisofire() {
    if (painelAvisoFirebase) painelAvisoFirebase->SetActive(false);
}

// A failure notice raised during the recovery stays visible, since AvisarFalhaRestauracao uses
// painelAviso and the closing step touches only painelAvisoFirebase.
void ControleAviso::Recupera() {
    if (FireFace* face = FireFace::instance.get()) face->RecuperaDados();
    DesativarPainelAvisofire();
}

void ControleAviso::AvisarFalhaRestauracao() {
    if (painelAviso) painelAviso->SetActive(true);
    mostrandoCodigo_ = false;
    Escrever(TxtAviso, kTxtRestauracaoFalhou);
    Escrever(TxtBtnAviso, kTxtLogout);
}

void ControleAviso::Sobrescrever() {
    if (FireFace* face = FireFace::instance.get()) face->SobrescreverDados();
    DesativarPainelAvisofire();
}

// Saves the label found before the first change, so that RestaurarTxtBtnFace can put it back. A
// label already reading kTxtConectado is not saved and later calls keep the first one; otherwise
// restoring would just write the connected text again.
void ControleAviso::UpdateTxtBtnFace() {
    if (TxtBtnFace && !rotuloInicial_ && TxtBtnFace->text() != kTxtConectado) rotuloInicial_ = TxtBtnFace->text();
    Escrever(TxtBtnFace, kTxtConectado);
}

// If no label was ever saved, the button keeps its present text.
void ControleAviso::RestaurarTxtBtnFace() {
    if (rotuloInicial_) Escrever(TxtBtnFace, *rotuloInicial_);
}

std::string ControleAviso::TextoCodigo(const zb::FacebookDeviceCode& codigo) {
    return "Go to " + codigo.verificationUri + " and enter the code " + codigo.userCode;
}

void ControleAviso::MostrarCodigo(const zb::FacebookDeviceCode& codigo) {
    if (painelAviso) painelAviso->SetActive(true);
    Escrever(TxtAviso, TextoCodigo(codigo));
    mostrandoCodigo_ = true;
}

// Closes the notice only while it still shows the code; one that has since been given another text
// stays open.
void ControleAviso::FecharCodigo() {
    if (!mostrandoCodigo_) return;
    DesativarPainelAviso();
}
