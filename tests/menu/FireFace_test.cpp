// The cloud profile over real HTTP on loopback: the Facebook device login and the identity toolkit
// are small stand-ins; the database is either a stand-in kept here or firebase-server, whose URL
// the cloud test script passes in ZUBIRU_FIREBASE_URL (the "Cloud/" cases skip without it).
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <iostream>
#include <map>

#include "level/ControleSkins.h"
#include "menu/ControleAviso.h"
#include "menu/FireFace.h"
#include "platform/net/LoopbackServer.h"
#include "platform/services/SavedLogin.h"
#include "platform/services/Settings.h"
#include "platform/storage/DataFolder.h"
#include "platform/storage/PreferenceStore.h"
#include "progress/SalvarDados.h"
#include "shared/CenaAtual.h"
#include "shared/GameEvent.h"
#include "support/Headless.h"
#include "support/SceneJson.h"

using namespace zb;
using nlohmann::json;
using namespace std::chrono_literals;

namespace {

constexpr const char* kAppId = "555";
// These strings are unusual on purpose of the leak checks: SecretsNeverReachTheLogOrTheEvents
// joins every log line and event and searches for each one as plain text. A value that could occur
// in an ordinary message would make that search fail for no reason.
constexpr const char* kClientToken = "client-token-secret-31";
constexpr const char* kUserToken = "EAAB-user-token-secret-77";
constexpr const char* kApiKey = "AIza-api-key-secret-12";
constexpr const char* kIdToken = "id-token-secret-98";
// Holds characters that travel percent-encoded, so a leak of the encoded form shows too.
constexpr const char* kRefreshToken = "refresh-secret+4/5=";
// BuildList makes one level scene for each of these. Some cases spell the bound out as text, such
// as "FaseAtual":11 for every level won and the check that "Fase12" does not exist, so those must
// change together with this number.
constexpr int kQtdFases = 10;
// CenaMenu gives ControleSkins a list of this length, and the restore cases then expect ids 1 to 8
// to be valid. The out-of-range ids in their profiles start at a literal 9, which has to move with
// this value.
constexpr int kQtdSkins = 8;

// ---- stand-ins ----------------------------------------------------------------------------

// The Graph API's device login: a code at once, then the status poll answers with `status`.
struct Graph {
    enum class Resposta { Autoriza, Pendente, Expira };
    // The handlers run on the server's threads while the test thread changes these switches
    // between requests, hence the atomics. A case can therefore hold the poll at Pendente and
    // later let the same login through by storing Autoriza.
    std::atomic<Resposta> resposta{Resposta::Autoriza};
    std::atomic<bool> tokenRevogado{false};  // "/me" refuses the user token
    zbtest::LoopbackServer peer;

    // The routes are registered before Start(), so no request can meet a half-configured server.
    // The handlers capture `this`, which means the object has to stay where it was built for as
    // long as the server runs.
    Graph() {
        peer.server.Post("/v2.6/device/login", [](const httplib::Request& req, httplib::Response& res) {
            // The access token of this request is the app id and the client token joined by "|". A
            // wrong token or a different scope list gets a 400, so a change in what the game asks
            // for shows up as a failed login in nearly any sign-in case.
            if (req.get_param_value("access_token") != std::string(kAppId) + "|" + kClientToken ||
                req.get_param_value("scope") != "public_profile,email,user_friends") {
                res.status = 400;
                res.set_content(R"({"error":{"message":"bad request","code":100}})", "application/json");
                return;
            }
            // The reply asks for one second between polls. The code's life of 300 seconds is far
            // beyond the 15 seconds that Ate waits by default, so within a test a code expires
            // only when `resposta` is set to Expira.
            res.set_content(R"({"code":"DEV","user_code":"WXYZ-1234","verification_uri":"https://www.facebook.com/device","expires_in":300,"interval":1})",
                            "application/json");
        });
        peer.server.Post("/v2.6/device/login_status", [this](const httplib::Request&, httplib::Response& res) {
            // Waiting and expiry both come back as status 400, so a client can tell them apart
            // only by the error body. The value is read afresh at each poll, which lets a test
            // change the outcome in the middle of a login.
            switch (resposta.load()) {
                case Resposta::Autoriza:
                    res.set_content(std::string(R"({"access_token":")") + kUserToken + R"(","expires_in":5000})", "application/json");
                    return;
                case Resposta::Pendente:
                    res.status = 400;
                    res.set_content(R"({"error":{"message":"pending","code":31,"error_subcode":1349174}})", "application/json");
                    return;
                case Resposta::Expira:
                    res.status = 400;
                    res.set_content(R"({"error":{"message":"expired","code":463,"error_subcode":1349152}})", "application/json");
                    return;
            }
        });
        peer.server.Get("/me", [this](const httplib::Request& req, httplib::Response& res) {
            if (req.get_param_value("access_token") != kUserToken || tokenRevogado) {
                res.status = 400;
                res.set_content(R"({"error":{"message":"Error validating access token: the session was invalidated","code":190}})",
                                "application/json");
                return;
            }
            res.set_content(R"({"id":"1234","name":"Player","email":"p@example.com"})", "application/json");
        });
        peer.Start();
    }
};

// The identity toolkit: trades the Facebook token for the user `uid`.
struct Identidade {
    // Guards `uid` and `idTokenRenovado`, plain strings that the test thread replaces while a
    // handler may be copying them into a reply. The flags and counters around them are atomics and
    // need no lock.
    std::mutex mutex;
    std::string uid = "uid-1";
    std::atomic<bool> recusa{false};
    std::atomic<int> pedidos{0};
    std::atomic<bool> refreshRevogado{false};
    std::atomic<int> renovacoes{0};
    std::string idTokenRenovado = kIdToken;  // what a renewal hands out (under `mutex`)
    zbtest::LoopbackServer peer;

    Identidade() {
        // The token service: a refresh token for a new id token, as the real one answers.
        peer.server.Post("/v1/token", [this](const httplib::Request& req, httplib::Response& res) {
            // Counted before the checks, so a refused renewal counts too. The cases that expect an
            // exact number rely on this to notice a renewal that was tried although it should not
            // have been.
            ++renovacoes;
            if (req.get_param_value("key") != kApiKey || req.get_param_value("grant_type") != "refresh_token" ||
                req.get_param_value("refresh_token") != kRefreshToken || refreshRevogado) {
                res.status = 400;
                res.set_content(R"({"error":{"code":400,"message":"TOKEN_EXPIRED"}})", "application/json");
                return;
            }
            std::lock_guard lock(mutex);
            res.set_content(json{{"id_token", idTokenRenovado}, {"refresh_token", kRefreshToken}, {"user_id", uid},
                                 {"expires_in", "3600"}, {"token_type", "Bearer"}}
                                .dump(),
                            "application/json");
        });
        peer.server.Post("/v1/accounts:signInWithIdp", [this](const httplib::Request& req, httplib::Response& res) {
            // Refused sign-ins count as well: the "cloud sign-in refused" case expects exactly 1
            // here, while a cancelled or expired device login must leave it at 0.
            ++pedidos;
            // With exceptions off, a broken body becomes a discarded value that is not an object.
            // The is_object() test must stay ahead of body.value(), which throws on anything but
            // an object; in this order a bad body simply ends in the 400 below.
            const json body = json::parse(req.body, nullptr, false);
            const bool certo = req.get_param_value("key") == kApiKey && body.is_object() &&
                               body.value("postBody", "") == std::string("access_token=") + kUserToken + "&providerId=facebook.com";
            if (recusa || !certo) {
                res.status = 400;
                res.set_content(R"({"error":{"code":400,"message":"INVALID_IDP_RESPONSE"}})", "application/json");
                return;
            }
            std::lock_guard lock(mutex);
            res.set_content(json{{"localId", uid}, {"displayName", "Player"}, {"email", "p@example.com"},
                                 {"idToken", kIdToken}, {"refreshToken", kRefreshToken}}
                                .dump(),
                            "application/json");
        });
        peer.Start();
    }
    void Usuario(std::string novo) {
        std::lock_guard lock(mutex);
        uid = std::move(novo);
    }
};

// Splits a path at "/" and drops empty parts, so "users/uid-1/skins/2" gives four segments and
// "a//b/" gives "a" and "b". An empty path gives no segment, which the handlers take as the root
// of the tree. The `<=` lets the position just past a trailing slash run once more; find() then
// reports nothing and the loop ends.
std::vector<std::string> Segmentos(const std::string& caminho) {
    std::vector<std::string> out;
    size_t inicio = 0;
    while (inicio <= caminho.size()) {
        const size_t fim = caminho.find('/', inicio);
        const std::string s = caminho.substr(inicio, fim == std::string::npos ? std::string::npos : fim - inicio);
        if (!s.empty()) out.push_back(s);
        if (fim == std::string::npos) break;
        inicio = fim + 1;
    }
    return out;
}

// Accepts digits only and at most six of them, so std::stoul can neither throw nor overflow and
// the array padding in the PUT handler has an upper bound of index 999999. When it returns false,
// `i` keeps its old value.
bool Indice(const std::string& s, size_t& i) {
    if (s.empty() || s.find_first_not_of("0123456789") != std::string::npos || s.size() > 6) return false;
    i = std::stoul(s);
    return true;
}

// A realtime database of one JSON tree: GET and PUT of "<path>.json", the id token checked.
struct BancoLocal {
    enum class Modo { Normal, Erro500, NaoJson };
    std::atomic<Modo> modo{Modo::Normal};
    // Counts every GET and PUT that reaches a route, including refused ones and the test's own Ler
    // and Gravar. A case that compares this number must therefore take it after its last Perfil()
    // and check it before the next one.
    std::atomic<int> pedidos{0};
    // Reordering: the first write of "Diamantes" is held until another write is done (or 300 ms
    // went by), as a proxy that passes a later request first would.
    std::atomic<bool> reordena{false};
    // `emVoo` is the number of PUT handlers running now and `maxEmVoo` the highest it has been. A
    // test sets the maximum back to 0 before the stretch it wants to measure.
    std::atomic<int> emVoo{0}, maxEmVoo{0};
    std::mutex mutex;
    std::condition_variable feita;
    // Writes that got past the hold, and whether a write was held already; both are under `mutex`.
    // `segurou` is never cleared, so one BancoLocal holds a single write in its life, even if
    // `reordena` stays on.
    int concluidas = 0;
    bool segurou = false;
    // Starts as JSON null, so before the first write any path reads as "null".
    // Perfil().is_object() is false until a profile exists, and many cases use that as their wait
    // condition.
    json arvore;
    std::vector<std::string> corpos;  // every PUT body, in arrival order
    zbtest::LoopbackServer peer;

    BancoLocal() {
        peer.server.Get(R"(/(.*)\.json)", [this](const httplib::Request& req, httplib::Response& res) {
            ++pedidos;
            if (Falhou(req, res)) return;
            std::lock_guard lock(mutex);
            // Walks down one segment at a time under the lock, trying an object key first and then
            // an array index. The contains() and size() checks are needed because a const json
            // must not be indexed with something it lacks. A path that leads nowhere answers
            // "null" with status 200, as the real database does, not a 404.
            const json* no = &arvore;
            for (const std::string& s : Segmentos(req.matches[1])) {
                size_t i = 0;
                if (no->is_object() && no->contains(s)) no = &(*no)[s];
                else if (no->is_array() && Indice(s, i) && i < no->size()) no = &(*no)[i];
                else {
                    res.set_content("null", "application/json");
                    return;
                }
            }
            res.set_content(no->dump(), "application/json");
        });
        peer.server.Put(R"(/(.*)\.json)", [this](const httplib::Request& req, httplib::Response& res) {
            ++pedidos;
            if (Falhou(req, res)) return;
            // The body is parsed before the write is counted or the lock taken. A body that is not
            // JSON leaves here with a 400, and since `emVoo` was not raised yet it needs no
            // lowering on this path.
            const json valor = json::parse(req.body, nullptr, false);
            if (valor.is_discarded()) {
                res.status = 400;
                return;
            }
            // Counted before the mutex is taken: behind the lock, handlers would run one by one
            // and overlapping requests would never show. The loop raises the maximum without a
            // lock. With a maximum of 1 and `agora` 2 it stores 2; if another handler stored 3 in
            // between, the failed exchange reloads `antes` as 3 and the loop stops.
            const int agora = ++emVoo;
            for (int antes = maxEmVoo; agora > antes && !maxEmVoo.compare_exchange_weak(antes, agora);) {
            }
            std::unique_lock lock(mutex);
            const std::string caminho = req.matches[1];
            // wait_for releases the lock, so a later PUT can get in and finish first. If the game
            // sends one write at a time, no other can arrive, the 300 ms run out and this write
            // lands in its proper place. The time limit is what keeps a well-ordered client from
            // hanging here.
            if (reordena && !segurou && caminho.ends_with("/Diamantes")) {
                segurou = true;
                const int antes = concluidas;
                feita.wait_for(lock, 300ms, [&] { return concluidas > antes; });
            }
            ++concluidas;
            feita.notify_all();
            // Lowered before the handler returns, thus before the reply is sent. A client that
            // waits for each reply can then never be counted together with its own previous write.
            --emVoo;
            // Recorded after the hold, so a write that was overtaken stands behind the one that
            // passed it. That makes this list the order in which writes took effect.
            corpos.push_back(req.body);
            json* no = &arvore;
            for (const std::string& s : Segmentos(req.matches[1])) {
                size_t i = 0;
                // An index into an array extends it, filling the gap with null: writing skins/4
                // into a list of two adds nulls at 2 and 3 and then sets 4. Anything else that is
                // not an object is replaced by an empty object, so a numeric segment below a
                // missing value becomes a key such as "0", not an array.
                if (no->is_array() && Indice(s, i)) {
                    while (no->size() <= i) no->push_back(nullptr);
                    no = &(*no)[i];
                } else {
                    if (!no->is_object()) *no = json::object();
                    no = &(*no)[s];
                }
            }
            *no = valor;
            res.set_content(req.body, "application/json");
        });
        peer.Start();
    }
    // The id token that the game's requests must carry; the test's own reads (marked with a
    // header) always pass with kIdToken.
    std::string tokenDoJogo = kIdToken;  // under `mutex`
    // Sends the refusal itself and returns true when the handler must stop. The token is checked
    // before the mode, so a wrong token gives 401 even in Erro500. It locks `mutex` on its own,
    // and since that mutex is not recursive, handlers have to call it before they take the lock.
    // The mode applies to the test's marked reads too.
    bool Falhou(const httplib::Request& req, httplib::Response& res) {
        std::string esperado = kIdToken;
        if (!req.has_header("X-Teste")) {
            std::lock_guard lock(mutex);
            esperado = tokenDoJogo;
        }
        if (req.get_param_value("auth") != esperado) {
            res.status = 401;
            res.set_content(R"({"error":"Permission denied"})", "application/json");
            return true;
        }
        if (modo == Modo::Erro500) {
            res.status = 500;
            res.set_content(R"({"error":"internal"})", "application/json");
            return true;
        }
        if (modo == Modo::NaoJson) {
            res.set_content("<html>gateway</html>", "text/html");
            return true;
        }
        return false;
    }
    // Returns a copy made under the lock, so the caller can compare it while the server goes on
    // receiving writes.
    std::vector<std::string> Corpos() {
        std::lock_guard lock(mutex);
        return corpos;
    }
};

// ---- the menu scene ---------------------------------------------------------------------------

using test::Obj;

// Builds the smallest scene that FireFace and ControleAviso need. The object names are a contract:
// the paths given to ControleAviso below, and the helpers Painel and Texto, find objects by them,
// so a rename here has to be made in those places as well.
json CenaMenu() {
    json skins = json::array();
    for (int i = 0; i < kQtdSkins; ++i) skins.push_back({{"GoSkins", ""}});
    json persistentes = Obj("Persistentes", {{{"type", "CenaAtual"}},
                                             {{"type", "SalvarDados"}},
                                             {{"type", "ControleSkins"}, {"ListaSkins", skins}},
                                             {{"type", "FireFace"}}});
    json texto = {{{"type", "Text"}}};
    json canvas = Obj("Canvas", {{{"type", "Canvas"}}},
                      {Obj("BtnFace", {{{"type", "Button"}}}, {Obj("TxtBtnFace", {{{"type", "Text"}, {"text", "Connect"}}})}),
                       Obj("PainelAviso", json::array(),
                           {Obj("TxtAviso", texto), Obj("BtnAviso", {{{"type", "Button"}}}, {Obj("TxtBtnAviso", texto)})}, false),
                       Obj("PainelAvisoFirebase", json::array(), json::array(), false)});
    json aviso = Obj("Aviso", {{{"type", "ControleAviso"},
                                {"painelAviso", "Canvas/PainelAviso"},
                                {"TxtAviso", "Canvas/PainelAviso/TxtAviso"},
                                {"TxtBtnAviso", "Canvas/PainelAviso/BtnAviso/TxtBtnAviso"},
                                {"TxtBtnFace", "Canvas/BtnFace/TxtBtnFace"},
                                {"painelAvisoFirebase", "Canvas/PainelAvisoFirebase"}}});
    return {{"objects", {persistentes, canvas, aviso}}};
}

std::vector<std::string> BuildList() {
    std::vector<std::string> cenas = {"Menu", "MenuFases"};
    for (int n = 1; n <= kQtdFases; ++n) cenas.push_back("Fase" + std::to_string(n));
    return cenas;
}

const char* FirebaseUrl() {
    // A variable that is set but empty counts as not set, so a script can pass it along blank and
    // the cases are still skipped.
    const char* url = std::getenv("ZUBIRU_FIREBASE_URL");
    return url && *url ? url : nullptr;
}

// A fresh user id per case, so cases never share a profile in a long-lived database.
std::string NovoUid() {
    // The process id separates runs, the counter separates cases within a run, and the tail of the
    // clock separates runs that happen to get the same process id. Only letters, digits and
    // hyphens come out, which keeps the result valid as a database key and as one path segment.
    static int n = 0;
    return "uid-" + std::to_string(getpid()) + "-" + std::to_string(++n) + "-" +
           std::to_string(std::chrono::steady_clock::now().time_since_epoch().count() % 100000);
}

class Nuvem : public ::testing::Test {
protected:
    void SetUp() override { Preparar(false); }
    // The game goes first, while the services it uses still exist. The rest resets state that
    // outlives this object: the network hook captures `this`, the data root points into a
    // temporary folder and the settings hold the addresses of servers that are about to stop.
    // Leaving one of them set would leak it into the next test.
    void TearDown() override {
        jogo.reset();
        FireFace::EncerrarServicos();
        FireFace::VerificarRede = nullptr;
        Http::Shutdown();
        MainThread::Drain();
        Prefs::DeleteAll();
        DataFolder::SetRoot({});
        SavedLoginStore::SetPlace(SavedLoginStore::Place::Automatic);
        Settings::SetCurrent({});
    }

    // `firebase`: the database is firebase-server (the case is skipped without it).
    void Preparar(bool firebase) {
        // GTEST_SKIP returns from this function only, which is enough because each SetUp does
        // nothing else. GoogleTest then leaves out the test body but still runs TearDown, which
        // copes with a `jogo` that was never created.
        if (firebase && !FirebaseUrl()) GTEST_SKIP() << "ZUBIRU_FIREBASE_URL is not set: firebase-server is not running";
        bancoUrl = firebase ? FirebaseUrl() : banco.peer.Url();
        usarBancoLocal = !firebase;
        uid = NovoUid();
        identidade.Usuario(uid);
        DataFolder::SetRoot(dados.path());
        // Puts the remembered login in a file under the data root, where the cases look for
        // "login.json" and check its permissions and its removal.
        SavedLoginStore::SetPlace(SavedLoginStore::Place::File);
        Prefs::DeleteAll();
        Configurar(bancoUrl);
        FireFace::VerificarRede = [this] { return rede.load(); };
    }

    void Configurar(const std::string& url) {
        Settings s;
        s.facebook.appId = kAppId;
        s.facebook.clientToken = kClientToken;
        s.facebook.graphUrl = graph.peer.Url();
        s.cloudAuth.url = identidade.peer.Url();
        s.cloudAuth.apiKey = kApiKey;
        s.cloudAuth.tokenUrl = identidade.peer.Url();
        s.cloudDatabase.url = url;
        Settings::SetCurrent(s);
        FireFace::EncerrarServicos();
    }

    // Opens the menu, as the game does at every start, and runs its first frame.
    void AbrirMenu() {
        // The old game is destroyed explicitly before the new one is built. A plain assignment
        // would construct the new Headless first, and two games would be alive at once around
        // singletons such as FireFace::instance.
        jogo.reset();
        jogo = std::make_unique<test::Headless>();
        jogo->engine().SetBuildList(BuildList());
        ASSERT_TRUE(jogo->Load(CenaMenu(), "Menu", 0)) << jogo->engine().lastLoadError();
        jogo->Frames(2);
    }
    // The game quit and started again: nothing of the run is left in memory, only what it kept on
    // the device. Runs the first frame only.
    void NovoProcesso() {
        // Closing the services is what separates this from Reiniciar: the login has to come back
        // from the device. Only one frame runs, so a test can check what the player sees on the
        // very first one.
        jogo.reset();
        FireFace::EncerrarServicos();
        jogo = std::make_unique<test::Headless>();
        jogo->engine().SetBuildList(BuildList());
        ASSERT_TRUE(jogo->Load(CenaMenu(), "Menu", 0)) << jogo->engine().lastLoadError();
        jogo->Frames(1);
    }
    // The game started again in this process, with its logins remembered.
    void Reiniciar() {
        jogo.reset();
        FireFace::ReiniciarSdk();
        AbrirMenu();
    }

    // These accessors look the object up at each call. A reference taken from them dies with the
    // game, so it must not be kept across AbrirMenu, NovoProcesso or Reiniciar. Nothing is checked
    // here: the menu has to be open first, and the names passed to Painel and Texto must exist in
    // CenaMenu.
    FireFace& Face() { return *FireFace::instance.get(); }
    ControleAviso& Aviso() { return *ControleAviso::instance.get(); }
    SalvarDados& Save() { return *SalvarDados::instance.get(); }
    GameObject& Painel(const std::string& nome) { return *jogo->engine().FindByPath("Canvas/" + nome); }
    std::string Texto(const std::string& caminho) {
        return jogo->engine().FindByPath("Canvas/" + caminho)->GetComponent<Text>()->text();
    }

    // Runs frames until `feito` holds, with real time for the stand-ins to answer.
    bool Ate(const std::function<bool()>& feito, std::chrono::milliseconds limite = 15s) {
        // The condition is tested before the first frame, so a state that already holds costs no
        // frame at all. On timeout it returns false without failing the test, which is why callers
        // wrap it in ASSERT_TRUE or EXPECT_TRUE. The condition may itself block on a request, as
        // Perfil() does.
        const auto fim = std::chrono::steady_clock::now() + limite;
        while (!feito()) {
            if (std::chrono::steady_clock::now() > fim) return false;
            jogo->Frames(1);
            std::this_thread::sleep_for(2ms);
        }
        return true;
    }
    // Runs frames until nothing is on its way: the tasks of the frame ran and every request that
    // went out has been answered and handled.
    void Esperar() {
        // Without these first frames Pending() could be zero merely because a queued task has not
        // sent its request yet. The frame after the wait gives the handler of the last reply its
        // turn.
        jogo->Frames(2);
        EXPECT_TRUE(Ate([] { return Http::Pending() == 0; })) << Http::Pending() << " requests still on their way";
        jogo->Frames(1);
    }

    // Blocks the test thread until the reply is there, without running game frames. The header
    // makes BancoLocal compare with the sign-in token, so the test can still read after the game's
    // token was changed. A failed request is reported, and an empty or broken body comes back as a
    // discarded value.
    json Ler(const std::string& caminho) {
        HttpRequest r;
        r.headers = {{"X-Teste", "1"}};
        r.url = bancoUrl + "/" + caminho + ".json?auth=" + kIdToken;
        const HttpResponse resposta = Http::SendNow(r);
        EXPECT_TRUE(resposta.Ok()) << resposta.error;
        return json::parse(resposta.body, nullptr, false);
    }
    void Gravar(const std::string& caminho, const json& valor) {
        HttpRequest r;
        r.method = "PUT";
        r.headers = {{"X-Teste", "1"}};
        r.url = bancoUrl + "/" + caminho + ".json?auth=" + kIdToken;
        r.body = valor.dump();
        const HttpResponse resposta = Http::SendNow(r);
        ASSERT_TRUE(resposta.Ok()) << resposta.error;
    }
    // This is JSON null while the user has no profile, and value() throws on null. Hence the cases
    // wait for is_object() before they ask for a single field, unless they stored a profile
    // themselves.
    json Perfil() { return Ler("users/" + uid); }
    // Finds a part of any line recorded since the last clear. Cases that repeat a scenario clear
    // `log.lines` or `log.errors` between rounds, since an old line would satisfy the next check
    // at once.
    bool LogTem(const std::string& texto) {
        for (const auto& l : log.lines)
            if (l.find(texto) != std::string::npos) return true;
        return false;
    }
    bool ErroTem(const std::string& texto) {
        for (const auto& l : log.errors)
            if (l.find(texto) != std::string::npos) return true;
        return false;
    }

    // Signs in through the notice's button and waits for the profile read to end.
    void Entrar() {
        // The wait looks for a log line, so a line left by an earlier successful sign-in would end
        // it immediately. A test that signs in more than once has to clear `log.lines` in between.
        Aviso().LogarNoFacebook();
        ASSERT_TRUE(Ate([&] { return LogTem("User signed in successfully"); })) << "no cloud sign-in";
    }

    // Coins and diamonds are added to what the device has, as the cases that save -200 or -10
    // show, so exact totals need a fresh or deleted save. With `abertaAte` 3, levels 1 and 2 get
    // state 2 (won) and level 3 gets state 1 (open); with 0 no level is touched.
    void Dispositivo(int moedas, int diamantes, int abertaAte, std::vector<int> skins) {
        Save().SalvarMoedas(moedas);
        Save().SalvarDiamantes(diamantes);
        for (int n = 1; n < abertaAte; ++n) Save().SalvarEstadoFase(n, 2);
        if (abertaAte >= 1) Save().SalvarEstadoFase(abertaAte, 1);
        for (int id : skins) Save().SalvarSkinsComprada(id);
    }

    test::Recorder log;
    test::TempDir dados;
    Graph graph;
    Identidade identidade;
    BancoLocal banco;
    std::string bancoUrl;
    bool usarBancoLocal = true;
    std::string uid;
    std::atomic<bool> rede{true};
    std::unique_ptr<test::Headless> jogo;
};

// The sign-in cases run on both databases.
class PerfilNaNuvem : public Nuvem, public ::testing::WithParamInterface<bool> {
protected:
    // Replaces the base SetUp, so Preparar runs once, with the parameter deciding the database:
    // false for BancoLocal, true for firebase-server.
    void SetUp() override { Preparar(GetParam()); }
};

}  // namespace

// ---- the sign-in road, on both databases -------------------------------------------------------

TEST_P(PerfilNaNuvem, FirstSignInWithoutProfileCreatesItFromTheSnapshotAndShowsNoNotice) {
    AbrirMenu();
    // The skins are bought as 5, then 2, and the profile must list 2 before 5. FaseAtual is 3
    // because that is the first level open but not won.
    Dispositivo(120, 7, 3, {5, 2});
    Entrar();
    ASSERT_TRUE(Ate([&] { return Perfil().is_object(); }));
    EXPECT_EQ(Perfil(), json::parse(R"({"name":"Player","email":"p@example.com","FaceID":"1234","Diamantes":7,
                                        "moedas":120,"FaseAtual":3,"skins":[{"ID":2},{"ID":5}]})"));
    if (usarBancoLocal) {
        ASSERT_EQ(banco.Corpos().size(), 1u);
        EXPECT_EQ(banco.Corpos()[0],
                  R"({"name":"Player","email":"p@example.com","FaceID":"1234","Diamantes":7,"moedas":120,"FaseAtual":3,"skins":[{"ID":2},{"ID":5}]})");
    }
    Esperar();
    EXPECT_FALSE(Painel("PainelAvisoFirebase").activeSelf());
    EXPECT_TRUE(LogTem("User signed in successfully: Player (" + uid + ")"));
}

TEST_P(PerfilNaNuvem, FoundProfileShowsTheNoticeOnTheNextFrameAndRestoreTakesIt) {
    const json guardado = json::parse(R"({"name":"Player","email":"","FaceID":"1234","Diamantes":40,"moedas":1250,
                                          "FaseAtual":3,"skins":[{"ID":4}]})");
    Gravar("users/" + uid, guardado);
    AbrirMenu();
    // The device is ahead of the stored profile in everything: 5000 coins against 1250, level 6
    // against 3, and another skin, which is also in use. A restore that merged or kept the larger
    // value would therefore be noticed.
    Dispositivo(5000, 99, 6, {1});
    Save().SalvarSkinsUsando(1, TipoSkin::chapeu, true);

    Aviso().LogarNoFacebook();
    // PodeSalvar is up only from the end of the profile read until the next frame, which opens the
    // notice and lowers it. Depending on when the reply arrives, the wait can end on either side
    // of that frame, so both states are accepted and the missing frame is run when needed.
    ASSERT_TRUE(Ate([&] { return Face().PodeSalvar || Painel("PainelAvisoFirebase").activeSelf(); }));
    if (Face().PodeSalvar) {
        EXPECT_FALSE(Painel("PainelAvisoFirebase").activeSelf()) << "the notice waits for the next frame";
        jogo->Frames(1);
    }
    EXPECT_TRUE(Painel("PainelAvisoFirebase").activeSelf());
    EXPECT_FALSE(Face().PodeSalvar);
    Esperar();
    EXPECT_EQ(Perfil(), guardado) << "nothing is written until the player answers";

    Aviso().Recupera();
    EXPECT_FALSE(Painel("PainelAvisoFirebase").activeSelf());
    EXPECT_EQ(Save().LoadMoedas(), 1250);
    EXPECT_EQ(Save().LoadDiamantes(), 40);
    std::vector<int> estados;
    for (int n = 1; n <= 6; ++n) estados.push_back(Save().LoadEstadoFase(n));
    // FaseAtual 3 means that levels 1 and 2 are won, 3 is open and the rest are closed again,
    // including 4 to 6, which the device had reached.
    EXPECT_EQ(estados, (std::vector<int>{2, 2, 1, 0, 0, 0}));
    EXPECT_FALSE(Save().LoadDadosSkins(1)) << "the device's skin goes";
    auto skin = Save().LoadDadosSkins(4);
    ASSERT_TRUE(skin);
    EXPECT_TRUE(skin->Comprado);
    EXPECT_FALSE(skin->Usando);
}

TEST_P(PerfilNaNuvem, OverwriteWritesTheDevicesSkinsInAscendingOrder) {
    // Every value here differs from what the device holds, from the name to the skin 7, so a field
    // that the overwrite left alone would stand out in the comparison.
    Gravar("users/" + uid, json::parse(R"({"name":"Old","Diamantes":1,"moedas":1,"FaseAtual":9,"skins":[{"ID":7}]})"));
    AbrirMenu();
    Dispositivo(300, 12, 4, {5, 2});
    Entrar();
    ASSERT_TRUE(Ate([&] { return Painel("PainelAvisoFirebase").activeSelf(); }));
    Aviso().Sobrescrever();
    EXPECT_FALSE(Painel("PainelAvisoFirebase").activeSelf());
    ASSERT_TRUE(Ate([&] { return Perfil().value("moedas", 0) == 300; }));
    EXPECT_EQ(Perfil(), json::parse(R"({"name":"Player","email":"p@example.com","FaceID":"1234","Diamantes":12,
                                        "moedas":300,"FaseAtual":4,"skins":[{"ID":2},{"ID":5}]})"));
}

TEST_P(PerfilNaNuvem, BoughtSkinGoesAfterTheSkinsAlreadyInTheProfile) {
    AbrirMenu();
    Dispositivo(900, 30, 1, {1, 3});
    Entrar();
    ASSERT_TRUE(Ate([&] { return Perfil().is_object(); }));
    // A negative amount is a purchase: 900 - 200 leaves 700. The profile already has skins at
    // index 0 and 1, so skin 6 must appear at skins/2. Its id and the coins are separate writes,
    // and each is waited for by itself.
    Save().SalvarMoedas(-200);
    Save().SalvarSkinsComprada(6);
    Face().FireSalvarSkins(6);
    ASSERT_TRUE(Ate([&] { return Ler("users/" + uid + "/skins/2/ID") == json(6); }));
    ASSERT_TRUE(Ate([&] { return Perfil().value("moedas", 0) == 700; }));
    EXPECT_EQ(Perfil()["Diamantes"], 30);
    EXPECT_EQ(Perfil()["skins"], json::parse(R"([{"ID":1},{"ID":3},{"ID":6}])"));
}

TEST_P(PerfilNaNuvem, RestartWhileLoggedInOverwritesButNotAfterLogout) {
    AbrirMenu();
    EXPECT_TRUE(Painel("PainelAviso").activeSelf()) << "the first start invites";
    Aviso().DesativarPainelAviso();
    Dispositivo(100, 5, 2, {});
    Entrar();
    ASSERT_TRUE(Ate([&] { return Perfil().is_object(); }));

    Save().SalvarMoedas(50);
    Reiniciar();
    ASSERT_TRUE(Ate([&] { return Perfil().value("moedas", 0) == 150; })) << "a start while signed in overwrites";
    EXPECT_EQ(Texto("BtnFace/TxtBtnFace"), "Conected");
    EXPECT_FALSE(Painel("PainelAviso").activeSelf());

    Face().logout();
    // With these coins the device has 1150. If any of the calls that follow, or the restart, still
    // wrote to the cloud, the profile would no longer say 150.
    Save().SalvarMoedas(1000);
    Face().FireSalvaDadosEndGame();
    Face().FireSalvarDadosCompra();
    Save().SalvarSkinsComprada(2);
    Face().FireSalvarSkins(2);
    Reiniciar();
    Esperar();
    EXPECT_EQ(Perfil().value("moedas", 0), 150) << "no write without the Facebook login";
    // firebase-server does not store empty lists, so the key may be absent there, while BancoLocal
    // keeps the empty array. Both count as no skin.
    EXPECT_FALSE(Perfil().contains("skins") && !Perfil()["skins"].empty());
    EXPECT_FALSE(Painel("PainelAviso").activeSelf()) << "the invitation came once already";
    EXPECT_NE(Texto("BtnFace/TxtBtnFace"), "Conected");
}

INSTANTIATE_TEST_SUITE_P(FireFace, PerfilNaNuvem, ::testing::Values(false));
INSTANTIATE_TEST_SUITE_P(Cloud, PerfilNaNuvem, ::testing::Values(true));

// ---- the sign-in across runs ------------------------------------------------------------------------

TEST_F(Nuvem, SignInLastsAcrossARestartAndTheRenewedSessionOverwritesAndMirrors) {
    AbrirMenu();
    Aviso().DesativarPainelAviso();
    Dispositivo(100, 5, 2, {3});
    Entrar();
    ASSERT_TRUE(Ate([&] { return Perfil().is_object(); }));

    // Kept in one private file of the data folder, written whole.
    const std::filesystem::path arquivo = dados.path() / "login.json";
    // Mode 0600 means that only the owner can read or write the file. The loop after it makes sure
    // that no temporary file of the write stayed behind in the folder.
    struct stat info {};
    ASSERT_EQ(stat(arquivo.c_str(), &info), 0) << "the login is kept";
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    for (const auto& f : std::filesystem::directory_iterator(dados.path()))
        EXPECT_FALSE(f.path().filename().string().ends_with(".tmp")) << f.path();

    Save().SalvarMoedas(50);  // played on after the last write: the profile still says 100
    NovoProcesso();
    EXPECT_EQ(Texto("BtnFace/TxtBtnFace"), "Conected") << "on the first frame";
    EXPECT_TRUE(Face().VerificarLogFace());
    ASSERT_TRUE(Ate([&] { return Perfil().value("moedas", 0) == 150; })) << "overwritten from the device";
    EXPECT_EQ(Perfil()["skins"], json::parse(R"([{"ID":3}])"));
    // One sign-in was made by Entrar before the restart. If the new process had signed in again
    // instead of using the kept refresh token, this would be 2 and the renewal count 0.
    EXPECT_EQ(identidade.pedidos, 1) << "no second sign-in: the session was renewed";
    EXPECT_EQ(identidade.renovacoes, 1);
    EXPECT_FALSE(Painel("PainelAviso").activeSelf());
    EXPECT_FALSE(Painel("PainelAvisoFirebase").activeSelf());

    // The device had 100 + 50 = 150, and the profile already says so; 30 more give the 180 that
    // the end of a level must carry to the cloud.
    Save().SalvarMoedas(30);
    CenaAtual::instance->Fase = 1;
    Face().FireSalvaDadosEndGame();
    ASSERT_TRUE(Ate([&] { return Perfil().value("moedas", 0) == 180; })) << "a win is mirrored";

    // A third start renews again from the kept file.
    NovoProcesso();
    ASSERT_TRUE(Ate([&] { return identidade.renovacoes == 2; }));
    std::string tudo;
    for (const auto& l : log.lines) tudo += l + "\n";
    for (const auto& e : log.events) tudo += e.dump() + "\n";
    // The refresh token is searched for in both forms, since its "+", "/" and "=" are escaped in a
    // form body and a search for the plain text would miss a logged request.
    for (const std::string& segredo : {std::string(kUserToken), std::string(kRefreshToken), PercentEncode(kRefreshToken),
                                       std::string(kIdToken), std::string(kApiKey)})
        EXPECT_EQ(tudo.find(segredo), std::string::npos) << segredo;
}

TEST_F(Nuvem, RefusedRememberedLoginIsForgottenWithOneLineAndNothingWritten) {
    struct Caso {
        const char* nome;
        std::function<void(bool)> recusar;
    };
    const Caso casos[] = {
        {"refresh token revoked", [&](bool sim) { identidade.refreshRevogado = sim; }},
        {"Facebook token expired", [&](bool sim) { graph.tokenRevogado = sim; }},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        c.recusar(false);
        AbrirMenu();
        Entrar();
        ASSERT_TRUE(Ate([&] { return Perfil().is_object(); }));
        Esperar();  // the sign-in's overwrite is several writes: all of them count before the restart
        const json antes = Perfil();
        // Taken after the Perfil() above, which counts as a request itself. The comparison further
        // down comes before the next Perfil() for the same reason.
        const int pedidos = banco.pedidos;
        Save().SalvarMoedas(999);

        c.recusar(true);
        log.lines.clear();
        NovoProcesso();
        ASSERT_TRUE(Ate([&] { return LogTem("remembered sign-in was refused"); }));
        Esperar();
        int linhas = 0;
        for (const auto& l : log.lines) linhas += l.find("remembered sign-in") != std::string::npos;
        EXPECT_EQ(linhas, 1);
        EXPECT_EQ(Texto("BtnFace/TxtBtnFace"), "Connect");
        EXPECT_FALSE(Face().VerificarLogFace());
        EXPECT_EQ(banco.pedidos, pedidos) << "nothing read or written";
        EXPECT_EQ(Perfil(), antes);
        EXPECT_FALSE(std::filesystem::exists(dados.path() / "login.json")) << "forgotten";

        // The services accept the login again before the next start. If the game still had it, it
        // would now renew and write, so the unchanged counters show that it was forgotten and not
        // merely refused once more.
        c.recusar(false);
        const int renovacoes = identidade.renovacoes;
        const int lidos = banco.pedidos;
        NovoProcesso();
        EXPECT_EQ(Texto("BtnFace/TxtBtnFace"), "Connect") << "the next start is signed out";
        Esperar();
        EXPECT_EQ(identidade.renovacoes, renovacoes);
        EXPECT_EQ(banco.pedidos, lidos);
        // Clears the coins of this round, as the saves add up and the next case uses the same
        // device.
        Save().DeletarDados();
    }
}

TEST_F(Nuvem, RememberedLoginWaitsForTheNetworkAndLogoutForgetsIt) {
    AbrirMenu();
    Dispositivo(40, 2, 1, {});
    Entrar();
    ASSERT_TRUE(Ate([&] { return Perfil().is_object(); }));
    const int pedidos = banco.pedidos;

    rede = false;
    NovoProcesso();
    EXPECT_EQ(Texto("BtnFace/TxtBtnFace"), "Conected");
    Esperar();
    EXPECT_EQ(identidade.renovacoes, 0) << "no network, no renewal and no overwrite";
    EXPECT_EQ(banco.pedidos, pedidos);
    EXPECT_TRUE(std::filesystem::exists(dados.path() / "login.json")) << "kept for a start with the network";

    rede = true;
    // 40 coins from before plus 5 give the 45 expected in the profile, which shows that the login
    // kept during the start without network still works.
    Save().SalvarMoedas(5);
    NovoProcesso();
    ASSERT_TRUE(Ate([&] { return Perfil().value("moedas", 0) == 45; }));

    Face().logout();
    EXPECT_FALSE(std::filesystem::exists(dados.path() / "login.json"));
    NovoProcesso();
    EXPECT_NE(Texto("BtnFace/TxtBtnFace"), "Conected");
    EXPECT_FALSE(Face().VerificarLogFace());
}

// ---- writes and restores on the local database --------------------------------------------------

TEST_F(Nuvem, NothingIsWrittenWithoutAFacebookLogin) {
    AbrirMenu();
    Dispositivo(100, 5, 2, {3});
    Face().FireSalvaDadosEndGame();
    Face().FireSalvarSkins(3);
    Face().FireSalvarDadosCompra();
    Face().SobrescreverDados();
    Esperar();
    EXPECT_EQ(banco.pedidos, 0);
}

TEST_F(Nuvem, ProfileWritesGoOutOneAtATimeInTheOrderTheyWereStarted) {
    AbrirMenu();
    Dispositivo(100, 15, 1, {});
    Entrar();
    // Waits until the writes of the sign-in itself are done, so that the bodies counted from
    // `antes` on and the maximum reset below belong only to the writes of this test.
    ASSERT_TRUE(Ate([&] { return Perfil().is_object() && FireFace::EscritasPendentes() == 0; }));
    const size_t antes = banco.Corpos().size();
    banco.maxEmVoo = 0;
    banco.reordena = true;

    Face().FireSalvarDadosCompra();  // 100 coins, 15 diamonds
    Save().SalvarDiamantes(-10);
    Save().SalvarMoedas(50);
    Face().FireSalvarDadosCompra();  // 150 coins, 5 diamonds
    Save().SalvarSkinsComprada(3);
    Face().FireSalvarSkins(3);
    // Each purchase call queues two writes, coins and diamonds, and the skin call queues three,
    // coins, diamonds and the id: 2 + 2 + 3 = 7. No frame has run since the first call, so all of
    // them are still counted.
    EXPECT_EQ(FireFace::EscritasPendentes(), 7);
    ASSERT_TRUE(Ate([] { return FireFace::EscritasPendentes() == 0; }));

    EXPECT_EQ(banco.maxEmVoo, 1) << "one write at a time";
    const std::vector<std::string> corpos = banco.Corpos();
    // If a second write went out before the first was answered, the held "15" would be overtaken
    // and this list would change. In the worst order the cloud would end at 15 diamonds while the
    // device has 5.
    EXPECT_EQ(std::vector<std::string>(corpos.begin() + static_cast<long>(antes), corpos.end()),
              (std::vector<std::string>{"100", "15", "150", "5", "150", "5", "3"}));
    EXPECT_EQ(Perfil()["Diamantes"], 5) << "the cloud ends at the device's last value";
    EXPECT_EQ(Perfil()["moedas"], 150);
    EXPECT_EQ(Perfil()["skins"], json::parse(R"([{"ID":3}])"));
}

TEST_F(Nuvem, WriteAfterTheIdTokenExpiredRenewsTheSessionAndLands) {
    AbrirMenu();
    Dispositivo(10, 1, 1, {});
    Entrar();
    ASSERT_TRUE(Ate([&] { return Perfil().is_object() && FireFace::EscritasPendentes() == 0; }));
    // An hour later the database refuses the id token of the sign-in.
    {
        std::lock_guard a(identidade.mutex), b(banco.mutex);
        identidade.idTokenRenovado = "id-token-renewed-55";
        banco.tokenDoJogo = "id-token-renewed-55";
    }
    log.errors.clear();
    // The two purchases make four writes with the token that is no longer accepted. The first
    // refusal renews the session and the rest use its result, so one renewal is expected; the
    // totals are 10 + 40 = 50 coins and 1 + 2 = 3 diamonds.
    Save().SalvarMoedas(40);
    Face().FireSalvarDadosCompra();
    Save().SalvarDiamantes(2);
    Face().FireSalvarDadosCompra();
    ASSERT_TRUE(Ate([] { return FireFace::EscritasPendentes() == 0; }));
    EXPECT_EQ(Perfil()["moedas"], 50);
    EXPECT_EQ(Perfil()["Diamantes"], 3);
    EXPECT_EQ(identidade.renovacoes, 1) << "one renewal for the first refused write";
    EXPECT_TRUE(log.errors.empty()) << log.errors.front();
    EXPECT_TRUE(Face().VerificarLogFace());

    // A refresh token that is refused as well signs the player out: nothing more goes out.
    {
        std::lock_guard b(banco.mutex);
        // The renewal does not hand out this value, and the refresh token is refused as well from
        // the next line on, so the write below has no way through. The coin added there must not
        // show in the profile, which stays at 50.
        banco.tokenDoJogo = "id-token-later";
    }
    identidade.refreshRevogado = true;
    Save().SalvarMoedas(1);
    Face().FireSalvarDadosCompra();
    ASSERT_TRUE(Ate([] { return FireFace::EscritasPendentes() == 0; }));
    EXPECT_TRUE(LogTem("remembered sign-in was refused"));
    EXPECT_FALSE(Face().VerificarLogFace());
    EXPECT_EQ(Perfil()["moedas"], 50);
    EXPECT_FALSE(std::filesystem::exists(dados.path() / "login.json"));
}

TEST_F(Nuvem, WinWritesALevelNeverBelowTheFirstOpenOne) {
    struct Caso {
        const char* nome;
        int fase;       // the level being played (0 on the level-select screen)
        int abertaAte;  // levels below are won, this one is open (kQtdFases + 1: every one won)
        int esperada;
    };
    const Caso casos[] = {
        {"win that opens the next level", 4, 5, 5},
        {"battery bought on the level-select screen", 0, 5, 5},
        {"replayed level below the open one", 2, 7, 7},
        {"last level won", kQtdFases, kQtdFases + 1, kQtdFases + 1},
    };
    AbrirMenu();
    Entrar();
    ASSERT_TRUE(Ate([&] { return Perfil().is_object(); }));
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        Save().DeletarDados();
        // Sets every level explicitly, one past the last included. With `abertaAte` 5, levels 1 to
        // 4 are won, 5 is open and 6 to 11 are closed; with 11, all ten are won and the entry
        // after them is open.
        for (int n = 1; n <= kQtdFases + 1; ++n) Save().SalvarEstadoFase(n, n < c.abertaAte ? 2 : n == c.abertaAte ? 1 : 0);
        Save().SalvarMoedas(c.esperada * 10);
        CenaAtual::instance->Fase = c.fase;
        Face().FireSalvaDadosEndGame();
        ASSERT_TRUE(Ate([&] { return Perfil().value("moedas", 0) == c.esperada * 10; }));
        ASSERT_TRUE(Ate([&] { return Perfil().value("FaseAtual", 0) == c.esperada; }));
    }
}

// A won level and a battery bought on the map do not know the cloud profile: they emit
// ProgressoMudou, and the listener that the game registers hands it to the signed-in profile.
TEST_F(Nuvem, ProgressoMudouIsMirroredToTheSignedInProfile) {
    AbrirMenu();
    Save().DeletarDados();
    Save().SalvarMoedas(40);
    Entrar();
    ASSERT_TRUE(Ate([&] { return Perfil().is_object(); }));
    EXPECT_EQ(Perfil().value("moedas", 0), 40) << "the sign-in's overwrite";
    // The amount is added to the 40 coins of the sign-in, so the mirrored profile has to reach 77.
    Save().SalvarMoedas(37);
    Save().SalvarDiamantes(9);
    GameEvent<ProgressoMudou>::Emit({});
    EXPECT_TRUE(Ate([&] { return Perfil().value("moedas", 0) == 77 && Perfil().value("Diamantes", 0) == 9; }));
}

TEST_F(Nuvem, RestoreOfEveryLevelWonKeepsThemWonAndBoundsTheProfile) {
    struct Caso {
        const char* nome;
        const char* perfil;
        int ganhas;  // levels 1..ganhas won, the next one open
        std::vector<int> skins;
    };
    const Caso casos[] = {
        {"every level won", R"({"FaseAtual":11,"skins":[{"ID":1}]})", kQtdFases, {1}},
        {"a level far past the last", R"({"FaseAtual":2000000000})", kQtdFases, {}},
        {"negative level", R"({"FaseAtual":-3,"skins":[{"ID":2}]})", -1, {2}},
        {"skins outside the catalogue", R"({"FaseAtual":1,"skins":[{"ID":0},{"ID":-4},{"ID":9},{"ID":2147483647},{"ID":8}]})", 0, {8}},
        {"skins with gaps, as the database returns them", R"({"FaseAtual":2,"skins":{"0":{"ID":3},"2":{"ID":5}}})", 1, {3, 5}},
    };
    AbrirMenu();
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        // Puts the text straight into the field that a profile read would fill, so the restore
        // runs without sign-in or network and any text can be tried.
        Face().json = c.perfil;
        Face().RecuperaDados();
        for (int n = 1; n <= kQtdFases; ++n) {
            // With `ganhas` 1, level 1 must be won (2), level 2 open (1) and the others closed
            // (0). The value -1 stands for a profile that opens nothing; it needs its own branch,
            // because the general rule would be harder to read for it.
            const int esperado = c.ganhas < 0 ? 0 : n <= c.ganhas ? 2 : n == c.ganhas + 1 ? 1 : 0;
            EXPECT_EQ(Save().LoadEstadoFase(n), esperado) << "level " << n;
        }
        if (c.ganhas == kQtdFases) {
            EXPECT_EQ(Save().LoadEstadoFase(kQtdFases + 1), 1) << "as a win of the last level leaves it";
        }
        EXPECT_FALSE(DataFolder::Exists("Fase12"));
        std::vector<int> skins;
        for (int id = 1; id <= kQtdSkins; ++id)
            if (Save().LoadDadosSkins(id)) skins.push_back(id);
        EXPECT_EQ(skins, c.skins);
        EXPECT_FALSE(DataFolder::Exists("DadosSkins9"));
    }
}

// Counts the files renamed into place in a folder (every save lands by a rename), by name.
class Renomeados {
public:
    // Counting starts here, so the object has to be created after any saving that should not
    // count. The descriptor is non-blocking: when the queue is empty read() returns an error
    // instead of waiting, and that ends the loop in Ler.
    explicit Renomeados(const std::filesystem::path& pasta) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (fd_ >= 0) inotify_add_watch(fd_, pasta.c_str(), IN_MOVED_TO);
    }
    ~Renomeados() {
        if (fd_ >= 0) close(fd_);
    }
    bool Pronto() const { return fd_ >= 0; }
    std::map<std::string, int> Ler() {
        alignas(inotify_event) char buffer[64 * 1024];
        for (ssize_t n; (n = read(fd_, buffer, sizeof buffer)) > 0;) {
            for (char* p = buffer; p < buffer + n;) {
                // Events vary in size: a fixed header followed by `len` bytes of padded name. The
                // pointer has to advance by both, and the buffer is aligned for the header type.
                // An event without a name has `len` 0 and is not counted.
                const auto* e = reinterpret_cast<const inotify_event*>(p);
                if (e->len > 0) ++contagem_[e->name];
                p += sizeof(inotify_event) + e->len;
            }
        }
        // The counts add up over the life of the object, so a second call returns the earlier
        // renames as well.
        return contagem_;
    }

private:
    int fd_;
    std::map<std::string, int> contagem_;
};

TEST_F(Nuvem, RestoreWritesOneFilePerSkinWhateverTheProfileRepeats) {
    AbrirMenu();
    Dispositivo(10, 1, 1, {});
    // Just under the reply limit: the same few ids over and over, and ids past the catalogue.
    json skins = json::array();
    // Two thirds of the entries repeat ids 2 and 7, and the rest run through 9 to 58, all beyond
    // the catalogue of 8. For i = 5 the remainder is 2, which gives 9 + 5 = 14.
    for (int i = 0; i < 110000; ++i) skins.push_back({{"ID", i % 3 == 0 ? 2 : i % 3 == 1 ? 7 : 9 + i % 50}});
    const std::string perfil = json{{"moedas", 5}, {"Diamantes", 1}, {"FaseAtual", 1}, {"skins", skins}}.dump();
    // A longer text could not arrive as a reply at all, so this keeps the case at a size the
    // restore can really meet.
    ASSERT_LT(perfil.size(), Http::kMaxBodyBytes);
    Renomeados renomeados(dados.path());
    ASSERT_TRUE(renomeados.Pronto());
    Face().json = perfil;
    Face().RecuperaDados();
    const std::map<std::string, int> escritos = renomeados.Ler();
    std::map<std::string, int> skinsEscritas;
    for (const auto& [nome, vezes] : escritos)
        if (nome.starts_with("DadosSkins")) skinsEscritas[nome] = vezes;
    EXPECT_EQ(skinsEscritas, (std::map<std::string, int>{{"DadosSkins2", 1}, {"DadosSkins7", 1}}));
    std::vector<int> compradas;
    for (int id = 1; id <= kQtdSkins; ++id)
        if (Save().LoadDadosSkins(id)) compradas.push_back(id);
    EXPECT_EQ(compradas, (std::vector<int>{2, 7}));
}

// One bad value must refuse the profile as a whole, even where the other fields are fine, as in
// the last text, whose coins are valid but whose object is never closed. The list also covers
// wrong types, a fraction, numbers beyond 32 bits and skins that are not objects with a number.
TEST_F(Nuvem, BrokenProfileRestoresNothingAndTheDeviceKeepsItsData) {
    const char* perfis[] = {
        "",
        "not json",
        "[1,2,3]",
        "42",
        R"({"moedas":"1250"})",
        R"({"moedas":12.5})",
        R"({"Diamantes":99999999999})",
        R"({"FaseAtual":-99999999999})",
        R"({"name":7})",
        R"({"skins":"all"})",
        R"({"skins":[5]})",
        R"({"skins":[{"ID":"5"}]})",
        R"({"skins":{"x":{"ID":1}}})",
        R"({"moedas":1,"skins":[{"ID":1})",
    };
    AbrirMenu();
    Dispositivo(777, 33, 3, {2});
    for (const char* perfil : perfis) {
        SCOPED_TRACE(perfil);
        const size_t erros = log.errors.size();
        Face().json = perfil;
        Face().RecuperaDados();
        EXPECT_GT(log.errors.size(), erros) << "a refused profile is logged";
        EXPECT_EQ(Save().LoadMoedas(), 777);
        EXPECT_EQ(Save().LoadDiamantes(), 33);
        EXPECT_EQ(Save().LoadEstadoFase(2), 2);
        EXPECT_EQ(Save().LoadEstadoFase(3), 1);
        EXPECT_TRUE(Save().LoadDadosSkins(2));
    }
}

TEST_F(Nuvem, RestoreThatCannotReplaceAnEntryChangesNothingAndSaysItFailed) {
    // A folder under the name of a save file that the profile writes (level 5 of 8 open, skin 4):
    // the restore stops there, and the device keeps all of its data.
    struct Caso {
        const char* nome;
        const char* bloqueada;
    };
    const Caso casos[] = {{"a level file", "Fase5"}, {"a skin file", "DadosSkins4"}};
    AbrirMenu();
    Dispositivo(777, 33, 3, {2});
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        // The inner folder matters: a rename can replace neither a folder by a file nor a folder
        // with something in it, so saving under this name is bound to fail.
        std::filesystem::create_directories(DataFolder::Root() / c.bloqueada / "dentro");
        Face().json = R"({"moedas":5,"Diamantes":1,"FaseAtual":8,"skins":[{"ID":4}]})";
        Face().RecuperaDados();
        EXPECT_EQ(Save().LoadMoedas(), 777);
        EXPECT_EQ(Save().LoadDiamantes(), 33);
        EXPECT_EQ(Save().LoadEstadoFase(1), 2);
        EXPECT_EQ(Save().LoadEstadoFase(2), 2);
        EXPECT_EQ(Save().LoadEstadoFase(3), 1);
        EXPECT_EQ(Save().LoadEstadoFase(4), 0);
        EXPECT_TRUE(Save().LoadDadosSkins(2));
        EXPECT_FALSE(Save().LoadDadosSkins(4));
        EXPECT_FALSE(DataFolder::Exists(SalvarDados::kArquivoTransacao)) << "nothing is left to finish";
        EXPECT_EQ(Texto("PainelAviso/TxtAviso"), ControleAviso::kTxtRestauracaoFalhou);
        std::filesystem::remove_all(DataFolder::Root() / c.bloqueada);
    }
    // With the way clear the same restore lands whole.
    Face().RecuperaDados();
    EXPECT_EQ(Save().LoadMoedas(), 5);
    EXPECT_EQ(Save().LoadEstadoFase(7), 2);
    EXPECT_EQ(Save().LoadEstadoFase(8), 1);
    EXPECT_FALSE(Save().LoadDadosSkins(2));
    EXPECT_TRUE(Save().LoadDadosSkins(4));
}

TEST_F(Nuvem, RestoreKilledAfterAnyOfItsWritesIsWholeOrAbsentAfterTheRestart) {
    AbrirMenu();
    Dispositivo(777, 33, 3, {2, 5});
    const std::string perfil = R"({"moedas":5,"Diamantes":1,"FaseAtual":6,"skins":[{"ID":4},{"ID":5}]})";
    // What the player has, as the store reads it.
    auto livros = [&] {
        // Lists 2 + 11 + 8 = 21 numbers: coins, diamonds, the state of each level with the one
        // past the last, and one flag for each skin. Comparing two such lists tells whether a
        // restore is whole.
        std::vector<int> v = {Save().LoadMoedas(), Save().LoadDiamantes()};
        for (int n = 1; n <= kQtdFases + 1; ++n) v.push_back(Save().LoadEstadoFase(n));
        for (int id = 1; id <= kQtdSkins; ++id) v.push_back(Save().LoadDadosSkins(id) ? 1 : 0);
        return v;
    };
    const std::filesystem::path raiz = DataFolder::Root();
    const std::filesystem::path modelo = raiz.parent_path() / (raiz.filename().string() + "-modelo");
    std::filesystem::remove_all(modelo);
    std::filesystem::copy(raiz, modelo, std::filesystem::copy_options::recursive);
    auto voltar = [&] {
        std::filesystem::remove_all(raiz);
        std::filesystem::copy(modelo, raiz, std::filesystem::copy_options::recursive);
    };
    // The restore in a child process, killed by the data folder after its k-th change (0: never).
    auto restaurar = [&](long k) {
        // The child gets a copy of the game's memory but only the calling thread, so it does
        // nothing except the restore. It leaves with _exit, which skips destructors and exit
        // handlers; otherwise it would clean up the temporary folder and the servers' state that
        // the parent still uses.
        const pid_t pid = fork();
        if (pid == 0) {
            DataFolder::ExitAfterChanges(k);
            Face().json = perfil;
            Face().RecuperaDados();
            _exit(0);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        return status;
    };
    const std::vector<int> antes = livros();
    // A first run without a kill gives the expected end state. Each later round puts the original
    // folder back with voltar() first.
    ASSERT_EQ(restaurar(0), 0);
    const std::vector<int> depois = livros();
    ASSERT_NE(antes, depois);
    int pontos = 0;
    std::vector<bool> registros;  // after each kill, whether the record was there
    for (long k = 1; k < 200; ++k) {
        SCOPED_TRACE("killed after change " + std::to_string(k));
        voltar();
        const int status = restaurar(k);
        // A normal exit means that the restore finished with fewer than `k` changes, so every kill
        // point has been visited. With ten changes, k = 1 to 10 are killed and k = 11 ends the
        // loop; the bound of 200 only stops a restore that would never get there.
        if (WIFEXITED(status)) break;
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        ++pontos;
        // The record is the restore's first write: from there on a kill finishes it at the next start.
        registros.push_back(DataFolder::Exists(SalvarDados::kArquivoTransacao));
        SalvarDados::TerminarTransacao();  // what the next start does first
        EXPECT_FALSE(DataFolder::Exists(SalvarDados::kArquivoTransacao));
        EXPECT_EQ(livros(), depois);
    }
    // The record, the files that change (coins, diamonds, levels 3 to 6, skin 4 written, skin 2
    // deleted; levels 1 and 2 and skin 5 stay as they were), then the record's removal.
    EXPECT_EQ(pontos, 1 + 8 + 1);
    std::vector<bool> esperados(static_cast<std::size_t>(pontos), true);
    // The last change is the removal of the record itself, so after that kill it is gone while all
    // the data is already in place.
    if (!esperados.empty()) esperados.back() = false;
    EXPECT_EQ(registros, esperados) << "the record stands from the first write to the last";
    std::cout << "[ kill points ] the restore: " << pontos << " writes, each killed, all whole after the restart\n";
    std::filesystem::remove_all(modelo);
}

// ---- failures -------------------------------------------------------------------------------------

TEST_F(Nuvem, FailedProfileReadsLogAndLoseNothing) {
    zbtest::SilentPort silencioso;
    struct Caso {
        const char* nome;
        std::function<void()> preparar;
    };
    const Caso casos[] = {
        {"database down", [&] { Configurar(zbtest::ClosedPortUrl()); }},
        {"500 reply", [&] { banco.modo = BancoLocal::Modo::Erro500; }},
        {"reply that is not JSON", [&] { banco.modo = BancoLocal::Modo::NaoJson; }},
        {"reply slower than the timeout", [&] { Configurar(silencioso.Url()); }},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        Configurar(banco.peer.Url());
        banco.modo = BancoLocal::Modo::Normal;
        Gravar("users/" + uid, json::parse(R"({"moedas":5})"));
        SavedLoginStore::Forget();  // each case signs in anew
        c.preparar();
        // Set after preparar(), because Configurar closes the services and their limits go with
        // them. Half a second makes the silent port fail well within the 5 seconds allowed below.
        FireFace::ServicosAtuais().database.totalTimeoutMs = 500;
        FireFace::ServicosAtuais().database.connectTimeoutMs = 500;
        AbrirMenu();
        Dispositivo(60, 6, 2, {4});
        log.errors.clear();
        log.lines.clear();
        Entrar();
        ASSERT_TRUE(Ate([&] { return ErroTem("Erro"); }, 5s));
        Esperar();
        EXPECT_FALSE(Painel("PainelAvisoFirebase").activeSelf());
        EXPECT_TRUE(Face().json.empty());
        EXPECT_EQ(Save().LoadMoedas(), 60);
        EXPECT_TRUE(Save().LoadDadosSkins(4));
        // The mode affects the test's own reads as well, so it has to be normal again before
        // Perfil() can show that the stored profile is unchanged.
        banco.modo = BancoLocal::Modo::Normal;
        EXPECT_EQ(Perfil(), json::parse(R"({"moedas":5})")) << "nothing written";
        Save().DeletarDados();
    }
}

TEST_F(Nuvem, CancelledOrFailedSignInsLogAndWriteNothing) {
    struct Caso {
        const char* nome;
        Graph::Resposta facebook;
        bool cancelar;
        bool nuvemRecusa;
        const char* linha;
        bool facebookFica;  // the Facebook login stays
    };
    const Caso casos[] = {
        {"player cancels the device login", Graph::Resposta::Pendente, true, false, "Login cancelado pelo usuário", false},
        {"device code expires", Graph::Resposta::Expira, false, false, "Login cancelado pelo usuário", false},
        {"cloud sign-in refused", Graph::Resposta::Autoriza, false, true, "Cloud sign-in failed", true},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        FireFace::EncerrarServicos();
        graph.resposta = c.facebook;
        identidade.recusa = c.nuvemRecusa;
        identidade.pedidos = 0;
        AbrirMenu();
        Save().DeletarDados();
        log.lines.clear();
        Dispositivo(10, 1, 1, {});
        Aviso().LogarNoFacebook();
        if (c.cancelar) {
            ASSERT_TRUE(Ate([&] { return Painel("PainelAviso").activeSelf(); })) << "the code is shown";
            EXPECT_EQ(Texto("PainelAviso/TxtAviso"), "Go to https://www.facebook.com/device and enter the code WXYZ-1234");
            FireFace::ServicosAtuais().facebook.Cancel();
        }
        ASSERT_TRUE(Ate([&] { return LogTem(c.linha); }, 10s));
        Esperar();
        EXPECT_EQ(Face().VerificarLogFace(), c.facebookFica);
        // Only the last case gets as far as the identity toolkit; the other two end at Facebook.
        // In none of them may the database be touched, since no cloud user exists.
        EXPECT_EQ(identidade.pedidos, c.nuvemRecusa ? 1 : 0);
        EXPECT_EQ(banco.pedidos, 0);
        EXPECT_FALSE(Painel("PainelAviso").activeSelf()) << "the code notice closes";
        EXPECT_EQ(Save().LoadMoedas(), 10);
    }
}

TEST_F(Nuvem, PendingDeviceCodeIsShownAgainAfterItsNoticeWasClosed) {
    // Keeps the login waiting so the notice can be closed and reopened several times around one
    // and the same code. Switching to Autoriza later lets that login finish, and the single
    // sign-in request shows that reopening started no second one.
    graph.resposta = Graph::Resposta::Pendente;
    AbrirMenu();
    Aviso().DesativarPainelAviso();
    const std::string codigo = "Go to https://www.facebook.com/device and enter the code WXYZ-1234";
    Aviso().LogarNoFacebook();
    ASSERT_TRUE(Ate([&] { return Painel("PainelAviso").activeSelf(); })) << "the code is shown";
    ASSERT_EQ(Texto("PainelAviso/TxtAviso"), codigo);

    struct Caso {
        const char* nome;
        std::function<void()> reabrir;
    };
    const Caso casos[] = {
        {"the connect button", [&] { Aviso().AtivarPainelAviso(); }},
        {"the connect button, then the action button", [&] { Aviso().AtivarPainelAviso(); Aviso().LogarNoFacebook(); }},
        {"the action button of an invitation", [&] { Aviso().AbrirPainelAviso(); Aviso().LogarNoFacebook(); }},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        Aviso().DesativarPainelAviso();  // the notice's X
        jogo->Frames(1);
        c.reabrir();
        jogo->Frames(1);
        EXPECT_TRUE(Painel("PainelAviso").activeSelf());
        EXPECT_EQ(Texto("PainelAviso/TxtAviso"), codigo);
    }
    EXPECT_EQ(identidade.pedidos, 0);
    graph.resposta = Graph::Resposta::Autoriza;
    ASSERT_TRUE(Ate([&] { return LogTem("User signed in successfully"); }));
    EXPECT_FALSE(Painel("PainelAviso").activeSelf()) << "the code's notice closes with the login";
    EXPECT_EQ(identidade.pedidos, 1) << "one login, however often the code was shown";
    Aviso().AtivarPainelAviso();
    EXPECT_EQ(Texto("PainelAviso/TxtAviso"), "Want to disconnect ?");
}

TEST_F(Nuvem, UserIdThatIsNoDatabaseKeyIsRefused) {
    // The user id becomes a part of the path users/<id>, so one with a slash or dots could lead to
    // another place in the tree. The characters . # $ [ ] and control characters are not allowed
    // in database keys. An empty id may be refused earlier, by the sign-in, so either message is
    // accepted.
    for (const char* malvado : {"", "a/b", "..", "x.y", "u#1", "u$", "u[0]", "tab\tuid"}) {
        SCOPED_TRACE(malvado);
        FireFace::EncerrarServicos();
        identidade.Usuario(malvado);
        AbrirMenu();
        Aviso().LogarNoFacebook();
        ASSERT_TRUE(Ate([&] { return ErroTem("not a database key") || ErroTem("Cloud sign-in failed"); }));
        Face().FireSalvaDadosEndGame();
        Face().SobrescreverDados();
        Esperar();
        EXPECT_EQ(banco.pedidos, 0);
        log.errors.clear();
        log.lines.clear();
    }
}

TEST_F(Nuvem, NoNetworkAtStartMeansNoInvitationAndNoOverwrite) {
    AbrirMenu();
    Aviso().DesativarPainelAviso();
    Entrar();
    // One request reads the missing profile and at least one more creates it, so from two on the
    // first sign-in has reached the database.
    ASSERT_TRUE(Ate([&] { return banco.pedidos >= 2; }));
    const int pedidos = banco.pedidos;
    // Forgets that the invitation was shown, so it would be due again at the next start. That it
    // stays away, and that "avisoLog" is not set, is then the effect of the missing network.
    Prefs::DeleteAll();
    rede = false;
    Reiniciar();
    Esperar();
    EXPECT_EQ(banco.pedidos, pedidos);
    EXPECT_FALSE(Painel("PainelAviso").activeSelf());
    EXPECT_FALSE(Prefs::HasKey("avisoLog"));
}

TEST_F(Nuvem, SignInWithoutAppSettingsLogsAndInvitesNobody) {
    Settings s = Settings::Current();
    // Only the client token is missing, the other settings stay valid, and closing the services
    // makes the next start work with this copy.
    s.facebook.clientToken.clear();
    Settings::SetCurrent(s);
    FireFace::EncerrarServicos();
    AbrirMenu();
    EXPECT_TRUE(ErroTem("Falha ao iniciar o SDK do Facebook"));
    EXPECT_FALSE(Painel("PainelAviso").activeSelf());
    EXPECT_FALSE(Prefs::HasKey("avisoLog"));
}

TEST_F(Nuvem, SecretsNeverReachTheLogOrTheEvents) {
    // The refused sign-in comes first, then a full one with a write, so both the error messages
    // and the normal lines are part of the text that is searched.
    identidade.recusa = true;
    AbrirMenu();
    Aviso().LogarNoFacebook();
    ASSERT_TRUE(Ate([&] { return ErroTem("Cloud sign-in failed"); }));
    identidade.recusa = false;
    Face().logout();
    Entrar();
    ASSERT_TRUE(Ate([&] { return Perfil().is_object(); }));
    Face().FireSalvaDadosEndGame();
    Esperar();
    std::string tudo;
    for (const auto& l : log.lines) tudo += l + "\n";
    for (const auto& e : log.events) tudo += e.dump() + "\n";
    for (const char* segredo : {kClientToken, kUserToken, kApiKey, kIdToken, kRefreshToken})
        EXPECT_EQ(tudo.find(segredo), std::string::npos) << segredo;
}

// ---- debug log ------------------------------------------------------------------------------------

TEST_F(Nuvem, DebugLogKeepsWholeLinesWithinTheLimit) {
    AbrirMenu();
    // A line too long for the kept text still goes to the log but leaves the kept text empty,
    // rather than being cut.
    Face().DebugLog(std::string(16383, 'x'));
    EXPECT_EQ(Face().LogText(), "");
    EXPECT_TRUE(LogTem(std::string(16383, 'x')));

    // "one" and this line take 4 + 16373 = 16377 characters with their line ends. "three" would
    // add 6 and make 16383, which is too much, so the oldest line goes and 16379 remain.
    const std::string ys(16372, 'y');
    Face().DebugLog("one");
    Face().DebugLog(ys);
    EXPECT_TRUE(Face().LogText() == "one\n" + ys + "\n") << "16377 characters fit";
    Face().DebugLog("three");
    EXPECT_TRUE(Face().LogText() == ys + "\nthree\n") << "the first line goes, the rest fits";
    EXPECT_EQ(Face().LogText().size(), 16379u);
}

// ---- the profile text ------------------------------------------------------------------------------

TEST(FireFacePlayer, WritesTheCompactTextWithKeysInFieldOrder) {
    // The constructor takes the numbers in the order diamonds, coins, level, which is also the
    // order of the keys in the text.
    const Player p("Player", "", "1234", 40, 1250, 7, {{2}, {5}});
    EXPECT_EQ(p.ToJson(), R"({"name":"Player","email":"","FaceID":"1234","Diamantes":40,"moedas":1250,"FaseAtual":7,"skins":[{"ID":2},{"ID":5}]})");
    EXPECT_EQ(Player().ToJson(), R"({"name":"","email":"","FaceID":"","Diamantes":0,"moedas":0,"FaseAtual":0,"skins":[]})");
    EXPECT_EQ(Player("a\"b\\\n", "", "", -1, 0, 0, {}).ToJson().substr(0, 18), R"({"name":"a\"b\\\n")");
    // The replacement character takes three bytes in UTF-8, so the text up to the closing quote of
    // the name is 8 + 1 + 3 + 1 = 13 bytes long.
    EXPECT_EQ(Player("\xff", "", "", 0, 0, 0, {}).ToJson().substr(0, 13), "{\"name\":\"\xef\xbf\xbd\"") << "broken UTF-8 is replaced";
}

// A null skin is skipped, a null email reads as empty, unknown keys are ignored and the skins keep
// the order of the text. If a key comes twice the last one counts, and both ends of the 32-bit
// range are still valid coins or diamonds.
TEST(FireFacePlayer, ReadsFieldsByKeyInAnyOrder) {
    const auto p = Player::FromJson(
        R"({"skins":[{"ID":5},null,{"ID":2,"extra":true}],"FaseAtual":7,"moedas":1250,"Diamantes":40,"FaceID":"1234","email":null,"name":"Player","other":[1]})");
    ASSERT_TRUE(p);
    EXPECT_EQ(*p, Player("Player", "", "1234", 40, 1250, 7, {{5}, {2}}));
    EXPECT_EQ(Player::FromJson("{}"), Player());
    EXPECT_EQ(Player::FromJson(R"({"moedas":1,"moedas":2})")->moedas, 2);
    EXPECT_EQ(Player::FromJson(R"({"moedas":-2147483648,"Diamantes":2147483647})")->moedas, -2147483648);
    const Player ida("Zé", "z@e", "9", 1, 2, 3, {{8}});
    EXPECT_EQ(Player::FromJson(ida.ToJson()), ida);
}

TEST(FireFacePlayer, RefusesHostileTexts) {
    // About 200,000 characters, less than the 500,000 accepted below, so it is the depth and not
    // the length that refuses this text. The other one has kMaxTexto letters plus 11 characters
    // around them, which puts it just over the length limit.
    std::string fundo = R"({"name":)" + std::string(100000, '[') + std::string(100000, ']') + "}";
    std::string enorme = R"({"name":")" + std::string(Player::kMaxTexto, 'a') + R"("})";
    std::string erro;
    EXPECT_FALSE(Player::FromJson(fundo, &erro));
    EXPECT_EQ(erro, "the profile is nested too deep");
    EXPECT_FALSE(Player::FromJson(enorme, &erro));
    EXPECT_EQ(erro, "the profile is too long");
    EXPECT_TRUE(Player::FromJson(R"({"name":")" + std::string(500000, 'a') + R"("})")) << "a long name is still a profile";
    EXPECT_TRUE(Player::FromJson(R"({"name":"[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["})")) << "brackets in strings do not count";
}
