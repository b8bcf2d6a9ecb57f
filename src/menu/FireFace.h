#pragma once
// The cloud profile: the Facebook sign-in, the cloud user behind it, and the player's profile in
// the cloud database under "users"/<uid>. One for the whole run; it survives scene loads.
//
// Sign-in: the Facebook answer -> snapshot of the device's data -> cloud sign-in -> profile read
// -> no profile: one is made from the snapshot; a profile: its text is kept and PodeSalvar raised,
// and the next frame opens the restore-or-overwrite notice. While the player is signed in, wins
// and purchases write the changed balances, the current level and new skins.
//
// The three services live as long as the process, not the scene object: the sign-in SDK starts
// once per run. The login is remembered across runs (SavedLoginStore: the desktop's secret store,
// or a private file of the data folder): at the next start the Facebook login counts at once, and
// with the network there the Facebook token is checked and the cloud session renewed from its
// refresh token, then the profile is overwritten from the device. A token that is refused on the
// way forgets the remembered login (one log line); logout forgets it too. No token ever reaches
// the log or the event stream.
//
// Every request runs off the main thread; every completion runs on the main thread between
// frames, so the handlers below may touch the save store and the notices.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "menu/Player.h"
#include "platform/core/Engine.h"
#include "platform/services/CloudAuth.h"
#include "platform/services/CloudDatabase.h"
#include "platform/services/FacebookLogin.h"
#include "platform/services/SavedLogin.h"
#include "progress/SalvarDados.h"

class FireFace : public zb::Component {
    ZB_COMPONENT(FireFace)
public:
    using Player = ::Player;
    using SkinsComprada = ::SkinsComprada;

    /// Result of the check of the cloud platform (the database address is known or not).
    enum class DependencyStatus { Available, UnavailableDisabled, UnavailableInvalid, UnavailableMissing, UnavailableOther };

    /// The services of the run.
    struct Servicos {
        zb::FacebookLogin facebook;
        zb::CloudAuth auth;
        zb::CloudDatabase database;
        /// The sign-in SDK was started in this run.
        bool sdkIniciado = false;
        /// The device code of the login that is waiting for the player, to show it again.
        std::optional<zb::FacebookDeviceCode> codigoPendente{};
        /// The login remembered from an earlier run, until its session is renewed or refused.
        std::optional<zb::SavedLogin> lembrado{};
        /// One write to a profile: the path and the JSON text.
        struct Escrita {
            std::vector<std::string> caminho;
            std::string texto;
            /// The session was renewed once for this write already.
            bool renovada = false;
        };
        /// The writes of each profile (by user id) in the order they were started; the first is
        /// on its way. One at a time, so the profile ends at the value written last.
        std::map<std::string, std::deque<Escrita>> filas{};
        /// Ends when the services of the run are closed; `auth` and `reference` watch it.
        zb::Lifetime vida{};
    };

    /// The single instance.
    static inline zb::Weak<FireFace> instance;
    /// The cloud authentication service, taken at start.
    zb::Weak<zb::CloudAuth> auth;
    /// The cloud database, taken at start.
    zb::Weak<zb::CloudDatabase> reference;

private:
    // Snapshot of the device's data, taken when the Facebook answer arrives.
    std::vector<SkinsComprada> listaSkin;
    std::int32_t diamante = 0;
    std::int32_t moedas = 0;
    std::int32_t faseAtual = 0;
    // Index at which FireSalvarSkins writes.
    int qtdSkinsComprada = 0;

public:
    /// The profile's JSON text read at sign-in.
    std::string json;

private:
    std::string logText;

public:
    /// Raised when a profile was found at sign-in; lowered by the per-frame step.
    bool PodeSalvar = false;
    /// The longest debug log kept, in characters.
    static constexpr std::size_t kMaxLogSize = 16382;
    DependencyStatus dependencyStatus = DependencyStatus::UnavailableOther;

    /// The read permissions asked of Facebook, in this order.
    static const std::vector<std::string> kPermissoes;

    void Reflect(zb::Fields& f) override;
    /// Registers the one instance (a later copy removes its object) and starts the sign-in SDK
    /// once per run; InitCallback runs before the next frame.
    void Awake() override;
    /// Takes the services and checks the cloud platform (Data).
    void Start() override;
    /// Opens the restore-or-overwrite notice when a profile was found.
    void Update() override;

    /// True while the player is logged in to Facebook.
    bool VerificarLogFace() const;
    /// The device code of a login still waiting for the player to confirm it; none otherwise.
    std::optional<zb::FacebookDeviceCode> CodigoPendente() const;
    /// Starts the Facebook device login (nothing when logged in already or a login is running).
    /// The code and address reach the player through the sign-in notice.
    void Login();
    /// Logs out of Facebook; the cloud user stays, but no write goes out without the login.
    void logout();
    /// Replaces the device's balances, level states and bought skins with the profile read at
    /// sign-in. A profile that does not read, or has fields of the wrong type, restores nothing
    /// and is logged: the device keeps its data. The level is bounded to 0 .. QtdFases + 1 and
    /// skin ids outside the catalogue are skipped.
    void RecuperaDados();
    /// Replaces the whole profile with the device's data. Nothing without a cloud user.
    void SobrescreverDados();
    /// After a win (or a battery bought with diamonds): balances and current level.
    void FireSalvaDadosEndGame();
    /// After a skin is bought and saved: balances and the new skin at the end of the list.
    void FireSalvarSkins(int id);
    /// After a coin pack is bought: balances.
    void FireSalvarDadosCompra();
    /// Writes `s` to the log and keeps it in a buffer of at most kMaxLogSize characters, whole
    /// lines dropped from the front.
    void DebugLog(const std::string& s);
    const std::string& LogText() const { return logText; }

    /// The sign-in SDK finished starting.
    void InitCallback();
    /// The Facebook login answered.
    void AuthCallback(const zb::FacebookLoginResult& resultado);
    /// Checks the cloud platform.
    void Data();
    /// Takes the snapshot of the device's data.
    void IniciarDados();
    /// Writes a new profile from the snapshot at "users"/userId.
    void CriarDadosDojogador(const std::string& userId, const std::string& name, const std::string& email,
                             const std::string& FaceID);
    /// Adds the profile text's values to the restore's save (after its wipe). False, with nothing
    /// added, when the text is no profile.
    bool CarregarDados(const std::string& texto, SalvarDados::Transacao& restauracao);

    /// The profile as the save store holds it now.
    Player PerfilDoDispositivo(std::string name, std::string email, std::string FaceID);
    /// The first open level of levels 1..QtdFases; QtdFases + 1 when every one is won; else 0.
    static std::int32_t FaseAtualDoDispositivo();
    /// True when `uid` may name a database key: not empty, none of / . # $ [ ] nor a control
    /// character.
    static bool ChaveValida(std::string_view uid);

    /// The services of this run, made from the settings in force on first use.
    static Servicos& ServicosAtuais();
    /// Profile writes started and not yet answered, of every profile.
    static int EscritasPendentes();
    /// Forgets the services and their logins; the next use makes them again from the settings.
    static void EncerrarServicos();
    /// The game starting again within this process: the sign-in SDK starts again at the next
    /// FireFace, the logins in memory stay.
    static void ReiniciarSdk();

    /// Whether a request is worth trying. Empty: NetworkReachable(), or true while every cloud
    /// endpoint is on this machine (the local stand-ins need no network). Tests replace it.
    static inline std::function<bool()> VerificarRede;
    static bool RedeDisponivel();

private:
    // True when the Facebook login and a usable cloud user are both there.
    bool PodeGravar() const;
    // Takes the login remembered from an earlier run as the current Facebook login.
    static void LembrarLogin();
    // Checks the remembered Facebook token, renews the cloud session, then overwrites the profile.
    void RenovarSessao();
    // Remembers the login of this run (after a sign-in or a renewal).
    static void GuardarLogin(const zb::CloudUser& usuario);
    // Forgets a remembered login that a service refused: logged out of both, nothing written.
    static void EsquecerLogin(const std::string& motivo);
    std::optional<std::string> UidAtual() const;
    // Queues a write behind the earlier ones of the same profile.
    static void Gravar(std::vector<std::string> caminho, std::string texto);
    static void EnviarProximaEscrita(const std::string& perfil);
    // An id token lasts about an hour: a write refused with 401 renews the session from the
    // refresh token and goes out again once. False when there is nothing to renew with.
    static bool RenovarParaEscrita(const std::string& perfil);
    void LerPerfil(const zb::CloudUser& usuario, const std::string& faceId);
    int QtdSkins() const;
};
