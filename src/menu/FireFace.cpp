/*
 * Signs the player in with Facebook, exchanges that login for a cloud session and copies progress
 * between the device and the profile at users/<user id> in the cloud database. A fresh login runs
 * Login, AuthCallback and LerPerfil; a profile found there waits in json until Update opens the
 * notice, and is then restored or overwritten. A remembered login goes from InitCallback through
 * RenovarSessao straight to SobrescreverDados. Sessions and write queues sit in one Servicos
 * shared by all instances, so they outlast a scene, while callbacks hold the component weakly.
 * Profile writes pass through Gravar, which sends one at a time per profile.
 */
#include "menu/FireFace.h"

#include <algorithm>
#include <exception>

#include "level/ControleSkins.h"
#include "menu/ControleAviso.h"
#include "menu/ControleMenu.h"
#include "platform/core/Log.h"
#include "platform/core/MainThread.h"
#include "platform/core/Reflect.h"
#include "platform/net/Http.h"
#include "platform/net/Reachability.h"
#include "platform/services/SavedLogin.h"
#include "platform/services/Settings.h"
#include "platform/storage/PreferenceStore.h"
#include "progress/SalvarDados.h"
#include "shared/CenaAtual.h"

const std::vector<std::string> FireFace::kPermissoes = {"public_profile", "email", "user_friends"};

namespace {

// Saved level states. FaseAtualDoDispositivo reads them from the store and CarregarDados writes
// them back, so both must keep the same numbers; any other value counts as neither open nor won.
constexpr int kFaseAberta = 1;
constexpr int kFaseGanha = 2;
// Preference key set once the sign-in notice has been opened at start; while it exists,
// InitCallback does not open the notice again.
constexpr const char* kChaveAviso = "avisoLog";

// Handed out as the pointer itself, so that EncerrarServicos, ReiniciarSdk and EscritasPendentes
// can find it empty without building the services.
std::unique_ptr<FireFace::Servicos>& ServicosGuardados() {
    static std::unique_ptr<FireFace::Servicos> servicos;
    return servicos;
}

// Runs a step of a completion handler; a damaged save file (or any other failure) ends that
// step with a log line, as it would end a scene hook, instead of escaping the frame loop.
template <class F>
void Protegido(const char* passo, F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        zb::Log::Error(std::string(passo) + " failed: " + e.what());
    } catch (...) {
        zb::Log::Error(std::string(passo) + " failed");
    }
}

// True when the URL names this machine (127.x.x.x, localhost or [::1]).
bool Local(std::string_view url) {
    // Example: after the scheme, "user@localhost:9000/v1" loses its path, then the user part, then
    // the port, and "localhost" is compared.
    const auto esquema = url.find("://");
    if (esquema == std::string_view::npos) return false;
    std::string_view resto = url.substr(esquema + 3);
    if (const auto at = resto.find_first_of("/?#"); at != std::string_view::npos) resto = resto.substr(0, at);
    // Must follow the path cut: an '@' inside a path would otherwise make the text after it pass
    // for the host.
    if (const auto user = resto.rfind('@'); user != std::string_view::npos) resto = resto.substr(user + 1);
    // Tested before the port is cut, because the first ':' of a bracketed address lies inside the
    // brackets.
    if (resto.starts_with("[::1]")) return true;
    const std::string_view host = resto.substr(0, resto.find(':'));
    return host == "localhost" || host.starts_with("127.");
}

const char* NomeStatus(FireFace::DependencyStatus s) {
    switch (s) {
        case FireFace::DependencyStatus::Available: return "Available";
        case FireFace::DependencyStatus::UnavailableDisabled: return "UnavailableDisabled";
        case FireFace::DependencyStatus::UnavailableInvalid: return "UnavailableInvalid";
        case FireFace::DependencyStatus::UnavailableMissing: return "UnavailableMissing";
        case FireFace::DependencyStatus::UnavailableOther: break;
    }
    // Reached for UnavailableOther and for a value outside the enumeration, so the caller gets a
    // printable name in every case.
    return "UnavailableOther";
}

}  // namespace

// ---- services -----------------------------------------------------------------------------

FireFace::Servicos& FireFace::ServicosAtuais() {
    // Builds the services on first use with the settings of that moment. The returned reference is
    // good only until EncerrarServicos.
    auto& servicos = ServicosGuardados();
    if (!servicos) {
        const zb::Settings settings = zb::Settings::Current();
        servicos.reset(new Servicos{zb::FacebookLogin(settings.facebook), zb::CloudAuth(settings.cloudAuth),
                                    zb::CloudDatabase(settings.cloudDatabase)});
    }
    return *servicos;
}

// Destroys the sessions, the remembered login in memory and the queued writes together; the next
// ServicosAtuais call builds a new set.
void FireFace::EncerrarServicos() {
    ServicosGuardados().reset();
}

// Clears only the flag that Awake tests, so the next Awake runs the sign-in start again on the
// same sessions and queues. Without services there is nothing to clear.
void FireFace::ReiniciarSdk() {
    if (auto& servicos = ServicosGuardados()) servicos->sdkIniciado = false;
}

// The order decides: the offline switch wins over everything, then VerificarRede, when set,
// replaces the device's own test. An unreachable network still counts as available if all three
// service addresses are on this machine; one remote address is enough for false.
bool FireFace::RedeDisponivel() {
    if (zb::Http::Offline()) return false;
    if (VerificarRede) return VerificarRede();
    if (zb::NetworkReachable()) return true;
    const zb::Settings s = zb::Settings::Current();
    return Local(s.facebook.graphUrl) && Local(s.cloudAuth.url) && Local(s.cloudDatabase.url);
}

// An id is used as one segment of a database path, so it may hold no separator, reserved sign or
// control character: "ab/cd" would name a child of "ab". The bytes are read as unsigned because a
// signed char would make the bytes of accented letters negative and reject them as below 0x20.
bool FireFace::ChaveValida(std::string_view uid) {
    if (uid.empty()) return false;
    for (unsigned char c : uid)
        if (c < 0x20 || c == 0x7f || c == '/' || c == '.' || c == '#' || c == '$' || c == '[' || c == ']') return false;
    return true;
}

// ---- hooks ----------------------------------------------------------------------------------

void FireFace::Reflect(zb::Fields& f) {
    // These strings are the names the actions are registered under; whatever refers to an action
    // by name depends on the exact spelling.
    f.Method("Login", [this] { Login(); });
    f.Method("logout", [this] { logout(); });
    f.Method("RecuperaDados", [this] { RecuperaDados(); });
    f.Method("SobrescreverDados", [this] { SobrescreverDados(); });
}

// Every instance claims the place, but only the first one after the services are built, or after
// ReiniciarSdk, starts the sign-in; later ones find the flag set and go on with the existing
// session.
void FireFace::Awake() {
    zb::ClaimInstance(instance, this, true);
    Servicos& servicos = ServicosAtuais();
    if (servicos.sdkIniciado) {
        // The device login keeps no app-activation count: there is nothing to send here.
        return;
    }
    // Set before the steps below, so a failure in one of them is logged once and not repeated by
    // the next Awake.
    servicos.sdkIniciado = true;
    // Before the scene's first frame, so that the menu labels a remembered login at once.
    Protegido("the remembered sign-in", [] { LembrarLogin(); });
    zb::Weak<FireFace> self = this;
    // InitCallback runs from the main-thread queue, not inside Awake; the component may be gone by
    // then, hence the weak reference.
    zb::MainThread::Post([self] {
        if (FireFace* face = self.get()) Protegido("the sign-in start", [face] { face->InitCallback(); });
    });
}

void FireFace::Start() {
    // A component that is not the current instance gets no service references and runs no check.
    if (instance.get() != this) return;
    Servicos& servicos = ServicosAtuais();
    // Both references follow the services' own lifetime token, not this component's, because the
    // services are shared and can be shut down separately.
    auth = zb::Weak<zb::CloudAuth>(&servicos.auth, servicos.vida);
    reference = zb::Weak<zb::CloudDatabase>(&servicos.database, servicos.vida);
    Data();
}

// LerPerfil raises PodeSalvar when it finds a profile. The flag drops only after the notice has
// been opened, so each profile read opens it once.
void FireFace::Update() {
    if (!PodeSalvar) return;
    // Outside the menu there is no notice to open; the flag waits for the menu.
    ControleAviso* aviso = ControleAviso::instance.get();
    if (!aviso) return;
    aviso->AtivarPainelAvisofire();
    PodeSalvar = false;
}

void FireFace::Data() {
    zb::Weak<FireFace> self = this;
    zb::MainThread::Post([self] {
        FireFace* face = self.get();
        if (!face) return;
        // Only two results arise here: a configured database gives Available; an unconfigured one,
        // or a reference that has expired, gives UnavailableMissing.
        const bool configurada = face->reference && face->reference->Configured();
        face->dependencyStatus = configurada ? DependencyStatus::Available : DependencyStatus::UnavailableMissing;
        if (face->dependencyStatus == DependencyStatus::Available) {
            // The address in the settings is the one the database already uses.
            face->reference->SetBaseUrl(zb::Settings::Current().cloudDatabase.url);
        } else {
            std::string linha = "Cloud services unavailable: ";
            linha.append(NomeStatus(face->dependencyStatus));
            zb::Log::Error(linha);
        }
    });
}

// ---- sign-in --------------------------------------------------------------------------------

void FireFace::InitCallback() {
    Servicos& servicos = ServicosAtuais();
    if (!servicos.facebook.Initialized()) {
        zb::Log::Error("Falha ao iniciar o SDK do Facebook");
        return;
    }
    const bool logado = servicos.facebook.LoggedIn();
    const bool rede = RedeDisponivel();
    ControleAviso* aviso = ControleAviso::instance.get();
    // The key is written only after the panel has really been opened, so a start without network
    // or without a notice in the scene leaves the offer for a later start.
    if (!logado && rede && !zb::Prefs::HasKey(kChaveAviso) && aviso) {
        aviso->AbrirPainelAviso();
        zb::Prefs::SetInt(kChaveAviso, 1);
    }
    if (logado && rede) {
        // A remembered login without a cloud user has only been restored from the device and needs
        // a new cloud session before anything can be written. Otherwise the session of this run is
        // used. Neither way asks the player: the device's progress replaces the profile.
        if (!servicos.auth.CurrentUser() && servicos.lembrado) {
            RenovarSessao();
        } else {
            SobrescreverDados();
        }
        // Does not wait for the renewal; if that is refused later, EsquecerLogin puts the button
        // text back.
        if (aviso) aviso->UpdateTxtBtnFace();
    }
}

// ---- the remembered login ----------------------------------------------------------------------

void FireFace::LembrarLogin() {
    Servicos& servicos = ServicosAtuais();
    // A login already live in this run takes precedence over the saved one.
    if (!servicos.facebook.Initialized() || servicos.facebook.LoggedIn()) return;
    std::optional<zb::SavedLogin> login = zb::SavedLoginStore::Load();
    if (!login) return;
    if (!servicos.facebook.Restore(login->facebookToken, {login->facebookId, login->facebookName, login->facebookEmail}))
        return;
    // Filled only once the login service has accepted the saved data. While set, it marks a login
    // whose cloud session is not renewed yet, which is what InitCallback tests.
    servicos.lembrado = std::move(login);
}

// Two requests in a row: the Facebook token is confirmed first, then the cloud session is renewed
// from the saved refresh token. A refusal by either forgets the login; other failures keep it. The
// caller must make sure that lembrado is set, since it is dereferenced at once.
void FireFace::RenovarSessao() {
    Servicos& servicos = ServicosAtuais();
    // Copied, because logout or EsquecerLogin may empty the shared record while the requests are
    // still running.
    const zb::SavedLogin lembrado = *servicos.lembrado;
    zb::Weak<FireFace> self = this;
    servicos.facebook.Resume(lembrado.facebookToken, [self, lembrado](const zb::FacebookLoginResult& resultado) {
        if (resultado.status == zb::FacebookLoginStatus::Refused) {
            EsquecerLogin(resultado.error);
            return;
        }
        if (resultado.status != zb::FacebookLoginStatus::LoggedIn) {
            // No answer is no refusal: the login stays remembered for the next start.
            if (resultado.status != zb::FacebookLoginStatus::Cancelled)
                zb::Log::Error("The remembered sign-in was not renewed: " + resultado.error);
            return;
        }
        // Rebuilt from the saved record without an id token; the renewal's answer brings that.
        zb::CloudUser usuario;
        usuario.userId = lembrado.cloudUserId;
        usuario.displayName = lembrado.cloudName;
        usuario.email = lembrado.cloudEmail;
        usuario.refreshToken = lembrado.refreshToken;
        ServicosAtuais().auth.Refresh(usuario, [self](const zb::CloudSignInResult& r) {
            if (r.cancelled) return;
            if (r.refused) {
                EsquecerLogin(r.error);
                return;
            }
            if (!r.Ok()) {
                zb::Log::Error("The remembered sign-in was not renewed: " + r.error);
                return;
            }
            // The id becomes part of every path written, so an unusable one is handled like a
            // refusal.
            if (!ChaveValida(r.user->userId)) {
                EsquecerLogin("the user id is not a database key");
                return;
            }
            Servicos& atuais = ServicosAtuais();
            atuais.lembrado.reset();
            // Must come before SobrescreverDados below, whose write needs the new token.
            atuais.database.SetIdToken(r.user->idToken);
            GuardarLogin(*r.user);
            zb::Log::Info("User signed in again: " + zb::PlainLine(r.user->displayName) + " (" +
                          zb::PlainLine(r.user->userId) + ")");
            // The renewed session is kept even when the component has gone; only this upload needs
            // it.
            if (FireFace* face = self.get()) face->SobrescreverDados();
        });
    });
}

// Saves both halves of the login in one record. Without a live Facebook login or a refresh token
// nothing is saved, because RenovarSessao could not resume from half a record.
void FireFace::GuardarLogin(const zb::CloudUser& usuario) {
    Servicos& servicos = ServicosAtuais();
    if (!servicos.facebook.LoggedIn() || usuario.refreshToken.empty()) return;
    zb::SavedLogin login;
    login.facebookToken = servicos.facebook.AccessToken();
    login.facebookId = servicos.facebook.User().id;
    login.facebookName = servicos.facebook.User().name;
    login.facebookEmail = servicos.facebook.User().email;
    login.cloudUserId = usuario.userId;
    login.cloudName = usuario.displayName;
    login.cloudEmail = usuario.email;
    login.refreshToken = usuario.refreshToken;
    zb::SavedLoginStore::Save(login);
}

// Ends both sessions and removes the login from memory and from the device. A write still in
// flight finds its queue gone when the reply comes and stops there. The reason is used only for
// the log.
void FireFace::EsquecerLogin(const std::string& motivo) {
    Servicos& servicos = ServicosAtuais();
    servicos.facebook.LogOut();
    servicos.auth.SignOut();
    servicos.lembrado.reset();
    // Signed out: what still waits to be written would only be refused.
    servicos.filas.clear();
    zb::SavedLoginStore::Forget();
    zb::Log::Info("The remembered sign-in was refused and is forgotten (" + motivo + ")");
    if (ControleAviso* aviso = ControleAviso::instance.get()) aviso->RestaurarTxtBtnFace();
}

// Also true for a remembered login that is not renewed yet; PodeGravar therefore asks for a usable
// cloud user as well.
bool FireFace::VerificarLogFace() const { return ServicosAtuais().facebook.LoggedIn(); }

// Empty when no login is running and also while a running one has not received its code yet.
std::optional<zb::FacebookDeviceCode> FireFace::CodigoPendente() const {
    Servicos& servicos = ServicosAtuais();
    if (!servicos.facebook.InProgress()) return std::nullopt;
    return servicos.codigoPendente;
}

void FireFace::Login() {
    zb::FacebookLogin& facebook = ServicosAtuais().facebook;
    // A second press during a running login is ignored, so one code at a time is on show.
    if (facebook.LoggedIn() || facebook.InProgress()) return;
    zb::Weak<FireFace> self = this;
    facebook.Start(
        kPermissoes,
        [](const zb::FacebookDeviceCode& codigo) {
            ServicosAtuais().codigoPendente = codigo;
            if (ControleAviso* aviso = ControleAviso::instance.get()) aviso->MostrarCodigo(codigo);
        },
        [self](const zb::FacebookLoginResult& resultado) {
            // Clearing the code and closing its notice come first and do not need this component,
            // so they happen on success, failure and cancellation, even after a scene change.
            ServicosAtuais().codigoPendente.reset();
            if (ControleAviso* aviso = ControleAviso::instance.get()) aviso->FecharCodigo();
            if (FireFace* face = self.get()) Protegido("the sign-in", [&] { face->AuthCallback(resultado); });
        });
}

// PodeGravar answers false from here on, since it needs the Facebook login. The write queues are
// not touched.
void FireFace::logout() {
    Servicos& servicos = ServicosAtuais();
    servicos.facebook.LogOut();
    servicos.lembrado.reset();
    zb::SavedLoginStore::Forget();
}

void FireFace::AuthCallback(const zb::FacebookLoginResult& resultado) {
    // Takes the device's values before the cloud requests start; CriarDadosDojogador writes this
    // snapshot if the user turns out to have no profile.
    IniciarDados();
    Servicos& servicos = ServicosAtuais();
    if (!servicos.facebook.LoggedIn()) {
        zb::Log::Info("Login cancelado pelo usuário");
        // A cancelled login leaves just the line above; a failed one logs its error too.
        if (resultado.status != zb::FacebookLoginStatus::Cancelled && !resultado.error.empty())
            zb::Log::Error(resultado.error);
        return;
    }
    const std::string faceId = servicos.facebook.User().id;
    zb::Weak<FireFace> self = this;
    servicos.auth.SignInWithFacebook(servicos.facebook.AccessToken(), [self, faceId](const zb::CloudSignInResult& r) {
        FireFace* face = self.get();
        if (!face) return;
        if (r.cancelled) {
            zb::Log::Error("Cloud sign-in was cancelled");
            return;
        }
        if (!r.Ok()) {
            zb::Log::Error("Cloud sign-in failed: " + r.error);
            return;
        }
        if (!ChaveValida(r.user->userId)) {
            // A key the database cannot hold could point a write at another path: the user goes.
            zb::Log::Error("Cloud sign-in gave a user id that is not a database key; nothing is read or written");
            ServicosAtuais().auth.SignOut();
            return;
        }
        zb::Log::Info("User signed in successfully: " + zb::PlainLine(r.user->displayName) + " (" +
                      zb::PlainLine(r.user->userId) + ")");
        // The fresh login takes the place of a remembered one, so a later InitCallback does not
        // try to renew the old record.
        ServicosAtuais().lembrado.reset();
        GuardarLogin(*r.user);
        face->LerPerfil(*r.user, faceId);
    });
}

void FireFace::LerPerfil(const zb::CloudUser& usuario, const std::string& faceId) {
    Servicos& servicos = ServicosAtuais();
    // Set before the read below, so that the request carries this user's token.
    servicos.database.SetIdToken(usuario.idToken);
    zb::Weak<FireFace> self = this;
    servicos.database.Get({"users", usuario.userId},
                          [self, uid = usuario.userId, name = usuario.displayName, email = usuario.email,
                           faceId](const zb::DatabaseReply& reply) {
                              FireFace* face = self.get();
                              if (!face || reply.cancelled) return;
                              // A failed read must stay apart from a missing profile: taken as
                              // missing, it would let the creation below replace a profile that
                              // exists.
                              if (!reply.Ok()) {
                                  zb::Log::Error("Erro: " + reply.error);
                                  return;
                              }
                              if (!reply.Exists()) {
                                  Protegido("the profile creation",
                                            [&] { face->CriarDadosDojogador(uid, name, email, faceId); });
                                  return;
                              }
                              // An existing profile is only kept as text here; nothing on the
                              // device or in the cloud changes until the notice is answered.
                              face->json = reply.json;
                              face->PodeSalvar = true;
                          });
}

// ---- profile values -------------------------------------------------------------------------

int FireFace::QtdSkins() const {
    // The loaded skin list gives the count when there is one, otherwise the save store does. Skin
    // ids run from 1 to this number, and the loops over skins use it as their upper bound.
    if (ControleSkins* skins = ControleSkins::instance.get()) return static_cast<int>(skins->ListaSkins.size());
    return SalvarDados::QtdSkins();
}

// Finds the first open level. With five levels in states 2, 2, 1, 0, 0 it returns 3; with all five
// at 2 it returns 6; with none open and not all won it returns 0, as it does without a store or a
// scene record.
std::int32_t FireFace::FaseAtualDoDispositivo() {
    SalvarDados* dados = SalvarDados::instance.get();
    CenaAtual* cena = CenaAtual::instance.get();
    if (!dados || !cena) return 0;
    // Starts false when there are no levels, so an empty game gives 0 and not 1.
    bool todasGanhas = cena->QtdFases > 0;
    for (int n = 1; n <= cena->QtdFases; ++n) {
        const int estado = dados->LoadEstadoFase(n);
        if (estado == kFaseAberta) return n;
        if (estado != kFaseGanha) todasGanhas = false;
    }
    // Every level won: the level after the last, so that a restore keeps them all won.
    return todasGanhas ? cena->QtdFases + 1 : 0;
}

// Reads the store as it is now and changes nothing. Without a store the balances are 0 and the
// skin list is empty; otherwise the skins come out in id order, one for each record that loads.
FireFace::Player FireFace::PerfilDoDispositivo(std::string name, std::string email, std::string FaceID) {
    Player p(std::move(name), std::move(email), std::move(FaceID), 0, 0, FaseAtualDoDispositivo(), {});
    if (SalvarDados* dados = SalvarDados::instance.get()) {
        p.Diamantes = dados->LoadDiamantes();
        p.moedas = dados->LoadMoedas();
        const int qtd = QtdSkins();
        for (int id = 1; id <= qtd; ++id)
            if (auto skin = dados->LoadDadosSkins(id)) p.skins.push_back({skin->ID});
    }
    return p;
}

void FireFace::IniciarDados() {
    listaSkin.clear();
    // Name, email and Facebook id stay empty because they are not part of the snapshot;
    // CriarDadosDojogador receives them separately.
    Player p = PerfilDoDispositivo({}, {}, {});
    diamante = p.Diamantes;
    moedas = p.moedas;
    faseAtual = p.FaseAtual;
    listaSkin = std::move(p.skins);
}

// ---- writes ---------------------------------------------------------------------------------

std::optional<std::string> FireFace::UidAtual() const {
    const auto& usuario = ServicosAtuais().auth.CurrentUser();
    // Checked again at each use, not just at sign-in, because the id goes straight into a path.
    if (!usuario || !ChaveValida(usuario->userId)) return std::nullopt;
    return usuario->userId;
}

// The save methods below call this before they dereference UidAtual, which is empty when this is
// false.
bool FireFace::PodeGravar() const { return VerificarLogFace() && UidAtual().has_value(); }

void FireFace::Gravar(std::vector<std::string> caminho, std::string texto) {
    // Side by side, a later write could land before an earlier one and leave the older value.
    const std::string perfil = caminho.size() > 1 ? caminho[1] : std::string();
    // The queue belongs to the user id, the second path segment: users/<id>/moedas and
    // users/<id>/FaseAtual wait in the same line. The id was copied first, since the path is moved
    // into the entry.
    auto& fila = ServicosAtuais().filas[perfil];
    fila.push_back({std::move(caminho), std::move(texto)});
    // A size of 1 means nothing was in flight. With more, the reply to the write in front sends
    // the next one.
    if (fila.size() == 1) EnviarProximaEscrita(perfil);
}

// The front entry stays in the queue while its request runs and is removed on the reply, so a
// queue that is not empty means a write is under way. This is what Gravar's size test relies on.
void FireFace::EnviarProximaEscrita(const std::string& perfil) {
    Servicos& servicos = ServicosAtuais();
    const auto fila = servicos.filas.find(perfil);
    if (fila == servicos.filas.end()) return;
    if (fila->second.empty()) {
        // A drained queue is removed; the next Gravar makes a new one and sends at once.
        servicos.filas.erase(fila);
        return;
    }
    const Servicos::Escrita& escrita = fila->second.front();
    servicos.database.Put(escrita.caminho, escrita.texto, [perfil](const zb::DatabaseReply& reply) {
        Servicos& s = ServicosAtuais();
        const auto atual = s.filas.find(perfil);
        // EsquecerLogin may have emptied the queues while the request was running.
        if (atual == s.filas.end() || atual->second.empty()) return;
        // On an expired session the entry stays in front and is sent again after the renewal. Its
        // renovada mark allows one renewal per write, so a second 401 is logged and the entry
        // dropped instead of looping.
        if (reply.status == 401 && !atual->second.front().renovada && RenovarParaEscrita(perfil)) return;
        if (!reply.Ok() && !reply.cancelled) zb::Log::Error("The cloud profile was not written: " + reply.error);
        atual->second.pop_front();
        // Shut down: what waits would be cancelled as well.
        if (reply.cancelled) atual->second.clear();
        // Goes on after a failure too, so one bad write does not block the rest; with nothing
        // left, this call removes the queue.
        EnviarProximaEscrita(perfil);
    });
}

// True means a renewal has started and its callback now carries the queue on, so the caller must
// not send. False leaves the write with the caller. The queue must belong to the signed-in user,
// as the renewed token is that user's.
bool FireFace::RenovarParaEscrita(const std::string& perfil) {
    Servicos& servicos = ServicosAtuais();
    const std::optional<zb::CloudUser>& usuario = servicos.auth.CurrentUser();
    if (!usuario || usuario->userId != perfil || usuario->refreshToken.empty()) return false;
    servicos.filas[perfil].front().renovada = true;
    servicos.auth.Refresh(*usuario, [perfil](const zb::CloudSignInResult& r) {
        if (r.cancelled) return;
        Servicos& s = ServicosAtuais();
        if (r.Ok()) {
            s.database.SetIdToken(r.user->idToken);
            GuardarLogin(*r.user);
        } else if (r.refused) {
            // This clears the queues, so there is nothing left to resend.
            EsquecerLogin(r.error);
            return;
        } else {
            zb::Log::Error("The cloud session was not renewed: " + r.error);
        }
        // The same write again: with the new id token, or to have its failure logged.
        EnviarProximaEscrita(perfil);
    });
    return true;
}

// Counts the write in flight as well as the waiting ones, over all profiles, and does not build
// the services just to answer 0.
int FireFace::EscritasPendentes() {
    auto& servicos = ServicosGuardados();
    if (!servicos) return 0;
    int n = 0;
    for (const auto& [perfil, fila] : servicos->filas) n += static_cast<int>(fila.size());
    return n;
}

// Writes a whole profile from the snapshot taken by IniciarDados, not from the store at this
// moment.
void FireFace::CriarDadosDojogador(const std::string& userId, const std::string& name, const std::string& email,
                                   const std::string& FaceID) {
    if (!ChaveValida(userId)) return;
    const Player p(name, email, FaceID, diamante, moedas, faseAtual, listaSkin);
    Gravar({"users", userId}, p.ToJson());
}

// Writes the whole profile from the store as it stands now, for the notice's overwrite answer and
// for a remembered login. Without a usable cloud user it returns quietly.
void FireFace::SobrescreverDados() {
    const auto uid = UidAtual();
    if (!uid) return;
    Servicos& servicos = ServicosAtuais();
    const zb::CloudUser& usuario = *servicos.auth.CurrentUser();
    Protegido("the profile overwrite", [&] {
        const Player p = PerfilDoDispositivo(usuario.displayName, usuario.email, servicos.facebook.User().id);
        Gravar({"users", *uid}, p.ToJson());
    });
}

void FireFace::FireSalvaDadosEndGame() {
    if (!PodeGravar()) return;
    SalvarDados* dados = SalvarDados::instance.get();
    if (!dados) return;
    const std::string uid = *UidAtual();
    // Example: replaying level 2 while level 5 is the first open one gives max(3, 5) = 5. Without
    // a scene record the level counts as 0.
    const int fase = CenaAtual::instance ? CenaAtual::instance->Fase : 0;
    // Never below the first open level: the restore takes this as the first open level.
    const int primeiraAberta = std::max(fase + 1, FaseAtualDoDispositivo());
    // Each value has its own path, so the name, the email and the skins in the profile stay as
    // they are.
    Gravar({"users", uid, "moedas"}, std::to_string(dados->LoadMoedas()));
    Gravar({"users", uid, "Diamantes"}, std::to_string(dados->LoadDiamantes()));
    Gravar({"users", uid, "FaseAtual"}, std::to_string(primeiraAberta));
}

void FireFace::FireSalvarSkins(int id) {
    if (!PodeGravar()) return;
    SalvarDados* dados = SalvarDados::instance.get();
    if (!dados) return;
    const std::string uid = *UidAtual();
    // The new skin's place in the profile list is the number of saved skins minus one: if it is
    // the third, the count is 3 and the key is 2, after 0 and 1. The purchase must therefore be in
    // the store before this is called.
    int compradas = 0;
    const int qtd = QtdSkins();
    for (int n = 1; n <= qtd; ++n)
        if (dados->LoadDadosSkins(n)) ++compradas;
    // A skin that was not saved first would give -1, a key no restore could read.
    qtdSkinsComprada = std::max(compradas - 1, 0);
    Gravar({"users", uid, "moedas"}, std::to_string(dados->LoadMoedas()));
    Gravar({"users", uid, "Diamantes"}, std::to_string(dados->LoadDiamantes()));
    Gravar({"users", uid, "skins", std::to_string(qtdSkinsComprada), "ID"}, std::to_string(id));
}

// Sends the two balances alone; levels and skins in the profile are not touched.
void FireFace::FireSalvarDadosCompra() {
    if (!PodeGravar()) return;
    SalvarDados* dados = SalvarDados::instance.get();
    if (!dados) return;
    const std::string uid = *UidAtual();
    Gravar({"users", uid, "moedas"}, std::to_string(dados->LoadMoedas()));
    Gravar({"users", uid, "Diamantes"}, std::to_string(dados->LoadDiamantes()));
}

// ---- restore --------------------------------------------------------------------------------

void FireFace::RecuperaDados() {
    SalvarDados* dados = SalvarDados::instance.get();
    if (!dados) {
        zb::Log::Error("no save store: the cloud profile is not restored");
        return;
    }
    // One operation: the wipe and the profile's values land together, or the device keeps all
    // of its own data (a crash in between is finished at the next start).
    SalvarDados::Transacao restauracao;
    // Queued first, so the profile's values are applied after the wipe and not removed by it.
    // Nothing reaches the store before Executar.
    restauracao.DeletarDados();
    bool restaurado = false;
    // Executar runs only if the profile could be read. An exception leaves restaurado false, so it
    // ends in the same failure notice as a plain false.
    Protegido("the profile restore", [&] { restaurado = CarregarDados(json, restauracao) && dados->Executar(restauracao); });
    if (!restaurado) {
        zb::Log::Error("The cloud profile could not be restored; the device keeps its data");
        if (ControleAviso* aviso = ControleAviso::instance.get()) aviso->AvisarFalhaRestauracao();
    }
    // Whatever the restore got to, the menu shows the store as it now stands.
    if (ControleMenu* menu = ControleMenu::instance.get()) Protegido("the menu refresh", [menu] { menu->MostrarDadosSalvos(); });
}

// Only adds steps to the caller's transaction. The text is parsed before the first step is added,
// so an unreadable profile contributes nothing.
bool FireFace::CarregarDados(const std::string& texto, SalvarDados::Transacao& restauracao) {
    std::string erro;
    const std::optional<Player> p = Player::FromJson(texto, &erro);
    if (!p) {
        zb::Log::Error("The cloud profile cannot be restored (" + erro + ")");
        return false;
    }
    restauracao.SalvarDiamantes(p->Diamantes);
    restauracao.SalvarMoedas(p->moedas);
    const int qtdFases = CenaAtual::instance ? CenaAtual::instance->QtdFases : 0;
    // Bounded, so that a broken profile cannot make the store write a file per level number.
    const int fase = std::clamp(p->FaseAtual, 0, qtdFases + 1);
    // A value of 3 saves levels 1 and 2 as won and 3 as open. With five levels, 6 saves all five
    // as won, which mirrors FaseAtualDoDispositivo; 0 saves none.
    for (int n = 1; n <= fase; ++n) restauracao.SalvarEstadoFase(n, n < fase ? kFaseGanha : kFaseAberta);
    // One file per skin at most, whatever the profile repeats: a list of a hundred thousand
    // entries must not become a hundred thousand writes.
    const int qtdSkins = QtdSkins();
    // One slot more than there are skins, because ids start at 1 and slot 0 stays unused. A
    // negative count is raised to 0 before it becomes an unsigned size.
    std::vector<bool> restaurada(static_cast<std::size_t>(std::max(qtdSkins, 0)) + 1, false);
    for (const SkinsComprada& s : p->skins) {
        // The range tests must come before the lookup, which would otherwise index outside the
        // vector.
        if (s.ID < 1 || s.ID > qtdSkins || restaurada[static_cast<std::size_t>(s.ID)]) continue;
        restaurada[static_cast<std::size_t>(s.ID)] = true;
        restauracao.SalvarSkinsComprada(s.ID);
    }
    return true;
}

// ---- debug log ------------------------------------------------------------------------------

void FireFace::DebugLog(const std::string& s) {
    zb::Log::Info(s);
    logText += s;
    logText += '\n';
    // Removes whole lines from the oldest end until the text fits. A single message longer than
    // the limit is removed as well, leaving the kept text empty, though it has already gone to the
    // log above.
    while (logText.size() > kMaxLogSize) {
        const auto fim = logText.find('\n');
        if (fim == std::string::npos) break;
        logText.erase(0, fim + 1);
    }
}
