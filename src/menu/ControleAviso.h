#pragma once
// The main menu's sign-in notices: the sign-in notice (an invitation, "no network", or an offer to
// disconnect, with one action button that logs in or out; it also shows the device-login code
// while a login waits), the restore-or-overwrite notice shown after a sign-in found a profile, and
// the label of the menu's connect button. One per menu scene.
//
// Whether the player is logged in is always asked of FireFace at the moment an operation runs.
#include <optional>
#include <string>

#include "platform/core/Engine.h"
#include "platform/services/FacebookLogin.h"
#include "platform/ui/Widgets.h"

class ControleAviso : public zb::Component {
    ZB_COMPONENT(ControleAviso)
public:
    static constexpr const char* kTxtConvite = "Connect with facebook to keep your game data saved!";
    static constexpr const char* kTxtSemRede = "No internet connection!";
    static constexpr const char* kTxtDesconectar = "Want to disconnect ?";
    static constexpr const char* kTxtLogout = "Logout";
    static constexpr const char* kTxtConectado = "Conected";
    static constexpr const char* kTxtRestauracaoFalhou = "The restore failed! Your device keeps its data.";

    /// The notice controller of the loaded menu scene.
    static inline zb::Weak<ControleAviso> instance;
    /// Editor-set: the sign-in notice.
    zb::Weak<zb::GameObject> painelAviso;
    /// Editor-set: the sign-in notice's message.
    zb::Weak<zb::Text> TxtAviso;
    /// Editor-set: the label of the sign-in notice's action button.
    zb::Weak<zb::Text> TxtBtnAviso;
    /// Editor-set: the label of the menu's connect button.
    zb::Weak<zb::Text> TxtBtnFace;
    /// Editor-set: the restore-or-overwrite notice.
    zb::Weak<zb::GameObject> painelAvisoFirebase;

    void Reflect(zb::Fields& f) override;
    void Awake() override;
    /// The connect button shows "Conected" when the menu starts while logged in.
    void Start() override;

    /// Opens the sign-in notice with the message for the current state.
    void AtivarPainelAviso();
    /// Opens the sign-in notice with the invitation.
    void AbrirPainelAviso();
    void DesativarPainelAviso();
    /// Logs out when logged in (the notice stays open); otherwise starts the login and closes it.
    void LogarNoFacebook();
    void AtivarPainelAvisofire();
    void DesativarPainelAvisofire();
    /// Restores the device's data from the profile, then closes the notice.
    void Recupera();
    /// Opens the sign-in notice saying that a restore failed (the player is signed in, so its
    /// button offers the logout, as the notice always does then).
    void AvisarFalhaRestauracao();
    /// Overwrites the profile with the device's data, then closes the notice.
    void Sobrescrever();
    /// The connect button's label becomes "Conected".
    void UpdateTxtBtnFace();
    /// The connect button's label goes back to what it showed before "Conected" (a remembered
    /// login that was refused).
    void RestaurarTxtBtnFace();

    /// Shows the device-login code and where to enter it in the sign-in notice.
    void MostrarCodigo(const zb::FacebookDeviceCode& codigo);
    /// Closes the sign-in notice if it still shows a device-login code.
    void FecharCodigo();

    /// The message that shows a device-login code.
    static std::string TextoCodigo(const zb::FacebookDeviceCode& codigo);

private:
    static void Escrever(zb::Text* texto, const std::string& valor);
    bool mostrandoCodigo_ = false;
    std::optional<std::string> rotuloInicial_;  // the connect button's label before "Conected"
};
