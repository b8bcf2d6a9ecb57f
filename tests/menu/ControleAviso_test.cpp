// The sign-in notices as the player sees them: the message for each state, the action button that
// logs in or out, the invitation once per installation, the connect button's label and the
// restore-or-overwrite notice. The Facebook side is a loopback stand-in of the Graph API.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "menu/ControleAviso.h"
#include "menu/FireFace.h"
#include "platform/net/LoopbackServer.h"
#include "platform/services/Settings.h"
#include "platform/storage/DataFolder.h"
#include "platform/storage/PreferenceStore.h"
#include "progress/SalvarDados.h"
#include "support/Headless.h"
#include "support/SceneJson.h"

using namespace zb;
using nlohmann::json;
using namespace std::chrono_literals;

namespace {

// The one token the loopback "/me" route accepts; a request with another gets status 400.
constexpr const char* kUserToken = "EAAB-token-for-the-notices";

using test::Obj;

// The smallest menu with the parts the notices refer to. The texts begin as "initial", so a test
// can tell a label that was written from one left alone. Both panels start closed.
json Menu() {
    json texto = {{{"type", "Text"}, {"text", "initial"}}};
    json canvas = Obj("Canvas", {{{"type", "Canvas"}}},
                      {Obj("BtnFace", {{{"type", "Button"}}}, {Obj("TxtBtnFace", texto)}),
                       Obj("PainelAviso", json::array(),
                           {Obj("TxtAviso", texto), Obj("BtnAviso", {{{"type", "Button"}}}, {Obj("TxtBtnAviso", texto)})}, false),
                       Obj("PainelAvisoFirebase", json::array(), json::array(), false)});
    return {{"objects",
             {Obj("Persistentes", {{{"type", "SalvarDados"}}, {{"type", "FireFace"}}}), canvas,
              Obj("Aviso", {{{"type", "ControleAviso"},
                             {"painelAviso", "Canvas/PainelAviso"},
                             {"TxtAviso", "Canvas/PainelAviso/TxtAviso"},
                             {"TxtBtnAviso", "Canvas/PainelAviso/BtnAviso/TxtBtnAviso"},
                             {"TxtBtnFace", "Canvas/BtnFace/TxtBtnFace"},
                             {"painelAvisoFirebase", "Canvas/PainelAvisoFirebase"}}})}}};
}

class Avisos : public ::testing::Test {
protected:
    void SetUp() override {
        // Counts the request and then fails it, so a sign-in attempt can be seen in the counter
        // but never succeeds. The handler runs on a thread of the server, which is why the counter
        // is atomic.
        peer.server.Post("/v2.6/device/login", [this](const httplib::Request&, httplib::Response& res) {
            ++pedidosDeCodigo;
            res.status = 500;
        });
        peer.server.Get("/me", [](const httplib::Request& req, httplib::Response& res) {
            if (req.get_param_value("access_token") != kUserToken) res.status = 400;
            else res.set_content(R"({"id":"1234","name":"Player"})", "application/json");
        });
        // The routes are in place before the server starts, and its address is asked for after
        // that.
        peer.Start();
        Settings s;
        s.facebook.appId = "555";
        s.facebook.clientToken = "client-token";
        s.facebook.graphUrl = peer.Url();
        Settings::SetCurrent(s);
        // Services left by an earlier test are ended once the new settings are current, so that
        // those used from here on belong to this test's server.
        FireFace::EncerrarServicos();
        // Replaces the network check with a flag the tests switch. The function holds this
        // fixture, so TearDown has to remove it before the fixture is gone.
        FireFace::VerificarRede = [this] { return rede.load(); };
        // The root is moved before the preferences are emptied, so that the deletion falls on the
        // temporary folder.
        DataFolder::SetRoot(dados.path());
        Prefs::DeleteAll();
    }
    // The game goes first, since it uses the services. The queue of the main thread is drained
    // after the network has shut down, while the fixture's members that a late callback may touch
    // still exist. The preferences are emptied before the root is put back, for the same reason as
    // in SetUp.
    void TearDown() override {
        jogo.reset();
        FireFace::EncerrarServicos();
        FireFace::VerificarRede = nullptr;
        Http::Shutdown();
        MainThread::Drain();
        Prefs::DeleteAll();
        DataFolder::SetRoot({});
        Settings::SetCurrent({});
    }

    // Acts as a new visit to the menu: the old game is destroyed before the next is made, and two
    // frames let the notices start. Preferences and a login survive it, which the tests on the
    // invitation and on the button's label depend on. To be logged out again, a test must end the
    // services.
    void AbrirMenu() {
        jogo.reset();
        FireFace::ReiniciarSdk();
        jogo = std::make_unique<test::Headless>();
        ASSERT_TRUE(jogo->Load(Menu(), "Menu", 0)) << jogo->engine().lastLoadError();
        jogo->Frames(2);
    }
    // Runs frames until the condition holds or ten seconds have passed. The frames let the game
    // take in answers from the network, and the short sleep gives the server's threads time to
    // produce them. A condition that already holds costs no frame.
    bool Ate(const std::function<bool()>& feito) {
        const auto fim = std::chrono::steady_clock::now() + 10s;
        while (!feito()) {
            if (std::chrono::steady_clock::now() > fim) return false;
            jogo->Frames(1);
            std::this_thread::sleep_for(2ms);
        }
        return true;
    }
    // Logs in with a kept token (the "/me" check only), as a returning player would be.
    void Logar() {
        // The callback reports that the check is over, not that it succeeded, so the login state
        // is asked for separately. It writes to this local variable, which is why the function
        // waits for it.
        bool pronto = false;
        FireFace::ServicosAtuais().facebook.Resume(kUserToken, [&](const FacebookLoginResult&) { pronto = true; });
        ASSERT_TRUE(Ate([&] { return pronto; }));
        ASSERT_TRUE(FireFace::instance->VerificarLogFace());
    }

    // Looked up anew at each call, because AbrirMenu replaces the whole scene and a kept reference
    // would be left dangling.
    ControleAviso& Aviso() { return *ControleAviso::instance.get(); }
    GameObject& Painel(const std::string& nome) { return *jogo->engine().FindByPath("Canvas/" + nome); }
    std::string Texto(const std::string& caminho) {
        return jogo->engine().FindByPath("Canvas/" + caminho)->GetComponent<Text>()->text();
    }

    test::Recorder log;
    test::TempDir dados;
    zbtest::LoopbackServer peer;
    std::atomic<int> pedidosDeCodigo{0};
    std::atomic<bool> rede{true};
    std::unique_ptr<test::Headless> jogo;
};

}  // namespace

// Being offline goes before the login state, so the first two rows share a message. The button's
// label is written only for a logged-in player online; in the other rows it stays "initial".
TEST_F(Avisos, SignInNoticeShowsTheMessageForTheState) {
    struct Caso {
        const char* nome;
        bool rede;
        bool logado;
        const char* aviso;
        const char* botao;
    };
    const Caso casos[] = {
        {"offline, logged out", false, false, "No internet connection!", "initial"},
        {"offline, logged in", false, true, "No internet connection!", "initial"},
        {"online, logged out", true, false, "Connect with facebook to keep your game data saved!", "initial"},
        {"online, logged in", true, true, "Want to disconnect ?", "Logout"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        // Ends the login of the row before; otherwise the third row would start logged in.
        FireFace::EncerrarServicos();
        // Marks the invitation as already shown, so the panel is opened by the call under test and
        // not by the menu's start.
        Prefs::SetInt("avisoLog", 1);
        AbrirMenu();
        if (c.logado) Logar();
        // Switched after the login, so that the menu opens and the sign-in runs with the network
        // on. The state is read when the notice opens.
        rede = c.rede;
        Aviso().AtivarPainelAviso();
        EXPECT_TRUE(Painel("PainelAviso").activeSelf());
        EXPECT_EQ(Texto("PainelAviso/TxtAviso"), c.aviso);
        EXPECT_EQ(Texto("PainelAviso/BtnAviso/TxtBtnAviso"), c.botao);
        rede = true;
    }
}

// One button with two effects, chosen by the login state. Logged in, it logs out and leaves the
// panel open; logged out, it closes the panel and starts a login. The second half uses the logout
// made by the first.
TEST_F(Avisos, ActionButtonLogsOutAndKeepsTheNoticeOpenOrLogsInAndClosesIt) {
    Prefs::SetInt("avisoLog", 1);
    AbrirMenu();
    Logar();
    Aviso().AtivarPainelAviso();
    Aviso().LogarNoFacebook();
    EXPECT_FALSE(FireFace::instance->VerificarLogFace());
    EXPECT_TRUE(Painel("PainelAviso").activeSelf());
    EXPECT_EQ(pedidosDeCodigo, 0) << "a logout starts no login";

    // Offline the button still tries.
    rede = false;
    Aviso().AtivarPainelAviso();
    Aviso().LogarNoFacebook();
    EXPECT_FALSE(Painel("PainelAviso").activeSelf());
    // The counter rises as soon as the server has the request, before its answer is handled.
    // Waiting for the end of the login as well makes sure the failure has arrived when the panel
    // is checked again.
    ASSERT_TRUE(Ate([&] { return pedidosDeCodigo == 1 && !FireFace::ServicosAtuais().facebook.InProgress(); }));
    EXPECT_FALSE(Painel("PainelAviso").activeSelf()) << "a failed sign-in shows nothing here";
}

// The first start opens the invitation and stores avisoLog. The second start finds the key in the
// same data folder and leaves the panel closed.
TEST_F(Avisos, InvitationComesOncePerInstallation) {
    AbrirMenu();
    EXPECT_TRUE(Painel("PainelAviso").activeSelf());
    EXPECT_EQ(Texto("PainelAviso/TxtAviso"), "Connect with facebook to keep your game data saved!");
    EXPECT_EQ(Prefs::GetInt("avisoLog"), 1);
    AbrirMenu();
    EXPECT_FALSE(Painel("PainelAviso").activeSelf());
}

TEST_F(Avisos, MenuStartWhileLoggedInLabelsTheConnectButton) {
    Prefs::SetInt("avisoLog", 1);
    AbrirMenu();
    // Nobody is logged in at this start, so the label is left as the scene has it.
    EXPECT_EQ(Texto("BtnFace/TxtBtnFace"), "initial");
    Logar();
    EXPECT_EQ(Texto("BtnFace/TxtBtnFace"), "initial") << "a sign-in during the visit keeps the label";
    // The label is written when the menu starts, so the login made during the last visit shows
    // from this one on.
    AbrirMenu();
    EXPECT_EQ(Texto("BtnFace/TxtBtnFace"), "Conected");
    EXPECT_FALSE(Painel("PainelAviso").activeSelf()) << "no invitation while logged in";
}

TEST_F(Avisos, RestoreOrOverwriteNoticeClosesOnEveryAnswer) {
    Prefs::SetInt("avisoLog", 1);
    AbrirMenu();
    // Local and cloud copy get different coins, 80 and 5, so the balance tells which one an answer
    // kept.
    SalvarDados::instance->SalvarMoedas(80);
    FireFace::instance->json = R"({"moedas":5})";
    struct Caso {
        const char* nome;
        // The answer as a pointer to member, so that the three can share one loop.
        void (ControleAviso::*resposta)();
        int moedas;
    };
    // Restore comes last because it replaces the 80 coins that the first two rows expect to find
    // unchanged.
    const Caso casos[] = {
        {"closed without choosing", &ControleAviso::DesativarPainelAvisofire, 80},
        {"overwrite (no cloud user: nothing to write)", &ControleAviso::Sobrescrever, 80},
        {"restore", &ControleAviso::Recupera, 5},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        // Opened again for each row, as the answer before has closed it.
        Aviso().AtivarPainelAvisofire();
        EXPECT_TRUE(Painel("PainelAvisoFirebase").activeSelf());
        (Aviso().*c.resposta)();
        EXPECT_FALSE(Painel("PainelAvisoFirebase").activeSelf());
        EXPECT_EQ(SalvarDados::instance->LoadMoedas(), c.moedas);
    }
}

namespace {
/// The shipped menu scene, as the game opens it.
class AvisosNoMenu : public Avisos {
protected:
    // Like AbrirMenu, but with the game's own scene. The build list is loaded first, because the
    // scene is then asked for by name. Callers wrap this in ASSERT_NO_FATAL_FAILURE, since a
    // failed ASSERT in here would otherwise end just this function.
    void AbrirMenuDoJogo() {
        jogo.reset();
        FireFace::ReiniciarSdk();
        jogo = std::make_unique<test::Headless>();
        ASSERT_TRUE(jogo->engine().LoadBuildList());
        ASSERT_TRUE(jogo->engine().LoadSceneNow("Menu")) << jogo->engine().lastLoadError();
        jogo->Frames(2);
        ASSERT_NE(ControleAviso::instance.get(), nullptr);
    }
    // Reports the path that was not found, so a renamed object in the scene can be recognised from
    // the test's output.
    GameObject& Objeto(const std::string& caminho) {
        GameObject* o = jogo->engine().FindByPath(caminho);
        EXPECT_NE(o, nullptr) << caminho;
        return *o;
    }
    std::string TextoDe(const std::string& caminho) { return Objeto(caminho).GetComponent<Text>()->text(); }
    // Goes through the button's own click, so the wiring stored in the scene is tested along with
    // the code.
    void Clicar(const std::string& caminho) {
        Objeto(caminho).SendClick();
        jogo->Frames(1);
    }
};
}  // namespace

TEST_F(AvisosNoMenu, ConnectButtonOpensTheSignInNoticeForTheState) {
    Prefs::SetInt("avisoLog", 1);
    ASSERT_NO_FATAL_FAILURE(AbrirMenuDoJogo());
    // Compares the objects themselves: a different text with the same words would not do.
    EXPECT_EQ(Aviso().TxtBtnFace, Objeto("Canvas/BtnConectar/Texto").GetComponent<Text>())
        << "the notices label the menu's connect button";
    EXPECT_NE(TextoDe("Canvas/BtnConectar/Texto"), "Conected");
    EXPECT_FALSE(Objeto("Avisos/PainelAviso").activeSelf());

    struct Caso {
        const char* nome;
        bool rede;
        const char* aviso;
    };
    for (const Caso& c : {Caso{"offline", false, ControleAviso::kTxtSemRede}, Caso{"online", true, ControleAviso::kTxtConvite}}) {
        SCOPED_TRACE(c.nome);
        // Set before the click, because the notice picks its message when it opens.
        rede = c.rede;
        Clicar("Canvas/BtnConectar");
        EXPECT_TRUE(Objeto("Avisos/PainelAviso").activeSelf());
        EXPECT_EQ(TextoDe("Avisos/PainelAviso/Janela/TxtAviso"), c.aviso);
        EXPECT_FALSE(FireFace::ServicosAtuais().facebook.InProgress()) << "the connect button alone starts no login";
        // Closed so that the next round proves that the click opened it.
        Aviso().DesativarPainelAviso();
    }
    EXPECT_EQ(pedidosDeCodigo, 0);

    // The notice's own button is the one that signs in.
    Clicar("Canvas/BtnConectar");
    // The last round left the network on, so this is the online case: the panel closes and one
    // login request goes out. The wait afterwards lets that login finish before the test ends.
    Clicar("Avisos/PainelAviso/Janela/BtnAviso");
    EXPECT_FALSE(Objeto("Avisos/PainelAviso").activeSelf());
    ASSERT_TRUE(Ate([&] { return pedidosDeCodigo == 1 && !FireFace::ServicosAtuais().facebook.InProgress(); }));
}

// The menu is opened twice because the label is written at its start: the first visit logs in and
// the second shows it. The click then offers the logout instead of the invitation.
TEST_F(AvisosNoMenu, ConnectButtonShowsConectedAtAMenuStartWhileLoggedInAndOffersToDisconnect) {
    Prefs::SetInt("avisoLog", 1);
    ASSERT_NO_FATAL_FAILURE(AbrirMenuDoJogo());
    Logar();
    ASSERT_NO_FATAL_FAILURE(AbrirMenuDoJogo());
    EXPECT_EQ(TextoDe("Canvas/BtnConectar/Texto"), ControleAviso::kTxtConectado);
    Clicar("Canvas/BtnConectar");
    EXPECT_EQ(TextoDe("Avisos/PainelAviso/Janela/TxtAviso"), ControleAviso::kTxtDesconectar);
    EXPECT_EQ(TextoDe("Avisos/PainelAviso/Janela/BtnAviso/TxtBtnAviso"), ControleAviso::kTxtLogout);
    Clicar("Avisos/PainelAviso/Janela/BtnAviso");
    EXPECT_FALSE(FireFace::instance->VerificarLogFace());
    EXPECT_TRUE(Objeto("Avisos/PainelAviso").activeSelf()) << "a logout leaves the notice open";
}
