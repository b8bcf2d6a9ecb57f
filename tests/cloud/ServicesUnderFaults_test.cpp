// The cloud profile in the game when one of its services misbehaves: one loopback peer plays the
// Facebook device login, the identity toolkit and the realtime database, and answers one step of
// the sign-in road with a fault (closing early or mid-reply, answering late or a byte at a time,
// 4xx and 5xx, pages and huge bodies, errors that quote the secrets back). For every fault the
// request ends within its timeout, the game logs exactly one error line for it, no line or event
// holds a token or key, the device keeps its data, nothing reaches the profile, and the game goes
// on: the next sign-in through a healthy peer works.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "level/ControleSkins.h"
#include "menu/ControleAviso.h"
#include "menu/FireFace.h"
#include "platform/net/FaultyPeer.h"
#include "platform/net/Http.h"
#include "platform/net/LoopbackServer.h"
#include "platform/services/Settings.h"
#include "platform/storage/DataFolder.h"
#include "platform/storage/PreferenceStore.h"
#include "progress/SalvarDados.h"
#include "shared/CenaAtual.h"
#include "support/Headless.h"
#include "support/SceneJson.h"

using namespace zb;
using nlohmann::json;
using namespace std::chrono_literals;
using zbtest::FaultyPeer;
using zbtest::PeerReply;
using zbtest::PeerRequest;
using Kind = PeerReply::Kind;

namespace {

constexpr const char* kAppId = "808";
constexpr const char* kClientToken = "client-token-game-fault-4411";
constexpr const char* kUserToken = "EAAB-user-token-game-fault-5522";
constexpr const char* kApiKey = "AIza-api-key-game-fault-6633";
constexpr const char* kIdToken = "id-token-game-fault-7744";
constexpr const char* kRefreshToken = "refresh-token-game-fault-8855";
constexpr const char* kUid = "uid-fault-1";
constexpr int kSkins = 8;

// Short, so that the slow faults end quickly; a loopback peer answers the good steps in far less.
constexpr long kTimeoutMs = 400;
// Every request must have ended well within this.
constexpr auto kLimit = 5s;

const std::string kCodeReply =
    R"({"code":"DEV","user_code":"QRST-5678","verification_uri":"https://www.facebook.com/device","expires_in":300,"interval":1})";
const std::string kStatusReply = std::string(R"({"access_token":")") + kUserToken + R"(","expires_in":5000})";
const std::string kUserReply = R"({"id":"4242","name":"Player","email":"p@example.com"})";
const std::string kRenewReply = json{{"id_token", kIdToken}, {"refresh_token", kRefreshToken}, {"user_id", kUid}}.dump();
const std::string kSignInReply = json{{"localId", kUid}, {"displayName", "Player"}, {"email", "p@example.com"},
                                      {"idToken", kIdToken}, {"refreshToken", kRefreshToken}}
                                     .dump();

// The step of the sign-in road a peer spoils: the method and the path it answers.
struct Step {
    const char* method = "";
    std::string path;
};
const Step kDeviceCode{"POST", "/v2.6/device/login"};
const Step kCloudSignIn{"POST", "/v1/accounts:signInWithIdp"};
const Step kProfileRead{"GET", std::string("/users/") + kUid + ".json"};
const Step kProfileWrite{"PUT", std::string("/users/") + kUid + ".json"};

struct Fault {
    const char* name;
    PeerReply reply;
};

PeerReply Make(Kind kind, int status, std::string body, int delayMs = 0) {
    PeerReply r;
    r.kind = kind;
    r.status = status;
    r.body = std::move(body);
    r.delayMs = delayMs;
    return r;
}

// The faults, built around the good reply of the step; every one is a failed request for it.
// `sent` are the secrets the step sends, which a careless peer may quote back in its error.
std::vector<Fault> FaultsOf(const std::string& good, const std::vector<std::string>& sent) {
    PeerReply cut = Make(Kind::CutMidReply, 200, good.substr(0, good.size() / 2));
    cut.declaredLength = good.size() + 50;
    PeerReply page = PeerReply::Ok("<html><body>Bad gateway</body></html>", 502);
    page.contentType = "text/html";
    PeerReply stream = Make(Kind::Stream, 200, "{\"a\":");
    stream.hugeBytes = 3 * 1024 * 1024;
    std::string echo = "echo";
    for (const std::string& secret : sent) echo += " " + secret;
    return {
        {"closes before replying", Make(Kind::CloseAtOnce, 200, "")},
        {"closes in the middle of the reply", cut},
        {"answers long after the timeout", Make(Kind::Late, 200, good, 20000)},
        {"trickles the reply a byte at a time", Make(Kind::Trickle, 200, good, 100)},
        {"500 with a JSON error", PeerReply::Ok(R"({"error":"internal error"})", 500)},
        {"502 with a page", page},
        {"200 streaming 3 MiB", stream},
        {"401 quoting every secret on two lines",
         PeerReply::Ok(R"({"error":{"message":")" + echo + R"(\nagain )" + sent.back() + R"("}})", 401)},
    };
}

// Plays every service of the sign-in road; the spoiled step answers with `fault`.
class Services {
public:
    Services()
        : peer_([this](const PeerRequest& r) { return Answer(r); }) {}

    std::string Url() const { return peer_.Url(); }

    void Spoil(const Step& step, PeerReply fault) {
        std::lock_guard lock(mutex_);
        spoiled_ = step;
        fault_ = std::move(fault);
        healthy_ = false;
    }
    void Heal() {
        std::lock_guard lock(mutex_);
        healthy_ = true;
    }
    /// Requests of one method and path since the last Forget.
    int Count(const Step& step) const {
        int n = 0;
        for (const PeerRequest& r : peer_.Requests())
            if (r.method == step.method && Path(r) == step.path) ++n;
        const auto before = forgotten_.find(Key(step));
        return n - (before == forgotten_.end() ? 0 : before->second);
    }
    /// Counts from here on.
    void Forget() {
        forgotten_.clear();
        for (const Step& s : {kDeviceCode, kCloudSignIn, kProfileRead, kProfileWrite}) {
            int n = 0;
            for (const PeerRequest& r : peer_.Requests())
                if (r.method == s.method && Path(r) == s.path) ++n;
            forgotten_[Key(s)] = n;
        }
    }
    /// The profile as the last whole write left it (empty when none).
    std::string Profile() const {
        std::lock_guard lock(mutex_);
        return profile_;
    }

private:
    static std::string Path(const PeerRequest& r) { return r.target.substr(0, r.target.find('?')); }
    static std::string Key(const Step& s) { return std::string(s.method) + " " + s.path; }

    PeerReply Answer(const PeerRequest& r) {
        const std::string path = Path(r);
        std::lock_guard lock(mutex_);
        if (!healthy_ && r.method == spoiled_.method && path == spoiled_.path) return fault_;
        if (path == kDeviceCode.path) return PeerReply::Ok(kCodeReply);
        if (path == "/v2.6/device/login_status") return PeerReply::Ok(kStatusReply);
        if (path == "/me") return PeerReply::Ok(kUserReply);
        if (path == kCloudSignIn.path) return PeerReply::Ok(kSignInReply);
        if (path == "/v1/token") return PeerReply::Ok(kRenewReply);
        if (r.method == "GET" && path == kProfileRead.path) return PeerReply::Ok(profile_.empty() ? "null" : profile_);
        if (r.method == "PUT" && path == kProfileWrite.path) {
            profile_ = r.body;
            return PeerReply::Ok(r.body);
        }
        return PeerReply::Ok(R"({"error":"no such path"})", 404);
    }

    mutable std::mutex mutex_;
    Step spoiled_;
    PeerReply fault_;
    bool healthy_ = true;
    std::string profile_;
    std::map<std::string, int> forgotten_;
    FaultyPeer peer_;
};

using test::Obj;

// The menu's cloud part: the persistent controllers, the connect button and the two notices.
json MenuScene() {
    json skins = json::array();
    for (int i = 0; i < kSkins; ++i) skins.push_back({{"GoSkins", ""}});
    json persistent = Obj("Persistentes", {{{"type", "CenaAtual"}},
                                           {{"type", "SalvarDados"}},
                                           {{"type", "ControleSkins"}, {"ListaSkins", skins}},
                                           {{"type", "FireFace"}}});
    json text = {{{"type", "Text"}}};
    json canvas = Obj("Canvas", {{{"type", "Canvas"}}},
                      {Obj("BtnFace", {{{"type", "Button"}}}, {Obj("TxtBtnFace", text)}),
                       Obj("PainelAviso", json::array(),
                           {Obj("TxtAviso", text), Obj("BtnAviso", {{{"type", "Button"}}}, {Obj("TxtBtnAviso", text)})}, false),
                       Obj("PainelAvisoFirebase", json::array(), json::array(), false)});
    json notices = Obj("Aviso", {{{"type", "ControleAviso"},
                                  {"painelAviso", "Canvas/PainelAviso"},
                                  {"TxtAviso", "Canvas/PainelAviso/TxtAviso"},
                                  {"TxtBtnAviso", "Canvas/PainelAviso/BtnAviso/TxtBtnAviso"},
                                  {"TxtBtnFace", "Canvas/BtnFace/TxtBtnFace"},
                                  {"painelAvisoFirebase", "Canvas/PainelAvisoFirebase"}}});
    return {{"objects", {persistent, canvas, notices}}};
}

class CloudUnderFaults : public ::testing::Test {
protected:
    void SetUp() override {
        DataFolder::SetRoot(data.path());
        Prefs::DeleteAll();
        Settings s;
        s.facebook.appId = kAppId;
        s.facebook.clientToken = kClientToken;
        s.facebook.graphUrl = services.Url();
        s.cloudAuth.url = services.Url();
        s.cloudAuth.tokenUrl = services.Url();
        s.cloudAuth.apiKey = kApiKey;
        s.cloudDatabase.url = services.Url();
        Settings::SetCurrent(s);
        FireFace::EncerrarServicos();
        FireFace::VerificarRede = [] { return true; };
        FireFace::Servicos& live = FireFace::ServicosAtuais();
        live.facebook.connectTimeoutMs = live.auth.connectTimeoutMs = live.database.connectTimeoutMs = kTimeoutMs;
        live.facebook.totalTimeoutMs = live.auth.totalTimeoutMs = live.database.totalTimeoutMs = kTimeoutMs;

        game = std::make_unique<test::Headless>();
        game->engine().SetBuildList({"Menu", "MenuFases", "Fase1", "Fase2", "Fase3", "Fase4", "Fase5"});
        ASSERT_TRUE(game->Load(MenuScene(), "Menu", 0)) << game->engine().lastLoadError();
        game->Frames(2);
        Notices().DesativarPainelAviso();

        Save().SalvarMoedas(321);
        Save().SalvarDiamantes(45);
        Save().SalvarEstadoFase(1, 2);
        Save().SalvarEstadoFase(2, 1);
        Save().SalvarSkinsComprada(3);
    }
    void TearDown() override {
        game.reset();
        FireFace::EncerrarServicos();
        FireFace::VerificarRede = nullptr;
        Http::SetOffline(false);
        Http::Shutdown();
        MainThread::Drain();
        Prefs::DeleteAll();
        DataFolder::SetRoot({});
        Settings::SetCurrent({});
    }

    FireFace& Face() { return *FireFace::instance.get(); }
    ControleAviso& Notices() { return *ControleAviso::instance.get(); }
    SalvarDados& Save() { return *SalvarDados::instance.get(); }
    bool Shown(const std::string& panel) { return game->engine().FindByPath("Canvas/" + panel)->activeSelf(); }

    // Runs frames, with real time for the peer, until `done` holds or `limit` has passed.
    bool Until(const std::function<bool()>& done, std::chrono::milliseconds limit = kLimit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            game->Frames(1);
            std::this_thread::sleep_for(2ms);
        }
        return true;
    }
    bool Logged(const std::string& text) const {
        for (const auto& l : log.lines)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }
    void Clear() {
        log.lines.clear();
        log.errors.clear();
        log.events.clear();
        services.Forget();
    }

    // One error line, no secret in any line or event, the device's data as it was.
    void ExpectOneCleanLineAndNothingLost(const std::string& about) {
        ASSERT_EQ(log.errors.size(), 1u) << ::testing::PrintToString(log.errors);
        const std::string& line = log.errors.front();
        EXPECT_NE(line.find(about), std::string::npos) << line;
        EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << line;
        EXPECT_LE(line.size(), 400u);
        std::string all;
        for (const auto& l : log.lines) all += l + "\n";
        for (const auto& e : log.events) all += e.dump() + "\n";
        for (const char* secret : {kClientToken, kUserToken, kApiKey, kIdToken, kRefreshToken})
            EXPECT_EQ(all.find(secret), std::string::npos) << secret << " in:\n" << all.substr(0, 2000);
        EXPECT_EQ(Save().LoadMoedas(), 321);
        EXPECT_EQ(Save().LoadDiamantes(), 45);
        EXPECT_EQ(Save().LoadEstadoFase(1), 2);
        EXPECT_EQ(Save().LoadEstadoFase(2), 1);
        EXPECT_TRUE(Save().LoadDadosSkins(3));
        EXPECT_FALSE(Shown("PainelAvisoFirebase"));
    }

    // The Facebook device login, whole and healthy (its status poll takes a second).
    void SignInToFacebook() {
        services.Spoil(kCloudSignIn, PeerReply::Ok(R"({"error":{"message":"INVALID_IDP_RESPONSE"}})", 400));
        Notices().LogarNoFacebook();
        ASSERT_TRUE(Until([&] { return Logged("Cloud sign-in failed"); }));
        ASSERT_TRUE(Face().VerificarLogFace());
    }
    // Sends the Facebook answer on to the cloud sign-in again, as the SDK's callback does.
    void AnswerFacebook() { Face().AuthCallback(FacebookLoginResult{}); }

    test::Recorder log;
    test::TempDir data;
    Services services;
    std::unique_ptr<test::Headless> game;
};

}  // namespace

TEST_F(CloudUnderFaults, DeviceLoginFaultsOrNoNetworkEndTheLoginWithOneLine) {
    std::vector<Fault> faults = FaultsOf(kCodeReply, {kClientToken});
    faults.push_back({"no network", {}});
    for (const Fault& fault : faults) {
        SCOPED_TRACE(fault.name);
        const bool offline = std::string(fault.name) == "no network";
        Http::SetOffline(offline);
        services.Spoil(kDeviceCode, fault.reply);
        Clear();
        Notices().LogarNoFacebook();
        ASSERT_TRUE(Until([&] { return Logged("Login cancelado pelo usuário"); })) << "the login ends by itself";
        EXPECT_TRUE(Until([] { return Http::Pending() == 0; }));  // a second line would land here
        ExpectOneCleanLineAndNothingLost(offline ? "offline" : "");
        EXPECT_FALSE(Face().VerificarLogFace());
        EXPECT_FALSE(Shown("PainelAviso")) << "no code is left on screen";
        EXPECT_EQ(services.Count(kCloudSignIn), 0);
        EXPECT_EQ(services.Count(kProfileRead), 0);
        EXPECT_EQ(services.Count(kProfileWrite), 0);
    }
    Http::SetOffline(false);
    services.Heal();
    Clear();
    Notices().LogarNoFacebook();
    ASSERT_TRUE(Until([&] { return Logged("User signed in successfully: Player (uid-fault-1)"); })) << "the game goes on";
    ASSERT_TRUE(Until([&] { return !services.Profile().empty(); }));
    EXPECT_EQ(json::parse(services.Profile())["moedas"], 321) << "the first sign-in makes the profile from the device";
}

TEST_F(CloudUnderFaults, CloudSignInFaultsSignNobodyInAndLogOneLine) {
    ASSERT_NO_FATAL_FAILURE(SignInToFacebook());
    for (const Fault& fault : FaultsOf(kSignInReply, {kUserToken, kApiKey})) {
        SCOPED_TRACE(fault.name);
        services.Spoil(kCloudSignIn, fault.reply);
        Clear();
        AnswerFacebook();
        ASSERT_TRUE(Until([&] { return Logged("Cloud sign-in failed"); })) << "the sign-in ends by itself";
        EXPECT_TRUE(Until([] { return Http::Pending() == 0; }));
        ExpectOneCleanLineAndNothingLost("Cloud sign-in failed");
        EXPECT_EQ(services.Count(kCloudSignIn), 1);
        EXPECT_FALSE(FireFace::ServicosAtuais().auth.CurrentUser().has_value());
        EXPECT_EQ(services.Count(kProfileRead), 0);
        EXPECT_EQ(services.Count(kProfileWrite), 0);
        Face().SobrescreverDados();
        Face().FireSalvaDadosEndGame();
        EXPECT_TRUE(Until([] { return Http::Pending() == 0; }));
        EXPECT_EQ(services.Count(kProfileWrite), 0) << "no write without a cloud user";
    }
}

TEST_F(CloudUnderFaults, ProfileReadFaultsShowNoNoticeWriteNothingAndLogOneLine) {
    ASSERT_NO_FATAL_FAILURE(SignInToFacebook());
    for (const Fault& fault : FaultsOf(R"({"name":"Old","moedas":5,"FaseAtual":1,"skins":[{"ID":1}]})", {kIdToken})) {
        SCOPED_TRACE(fault.name);
        services.Spoil(kProfileRead, fault.reply);
        Clear();
        AnswerFacebook();
        ASSERT_TRUE(Until([&] { return !log.errors.empty(); })) << "the read ends by itself";
        EXPECT_TRUE(Until([] { return Http::Pending() == 0; }));
        EXPECT_TRUE(Logged("User signed in successfully"));
        ExpectOneCleanLineAndNothingLost("Erro: ");
        EXPECT_EQ(services.Count(kProfileRead), 1);
        EXPECT_EQ(services.Count(kProfileWrite), 0) << "a failed read never passes for a missing profile";
        EXPECT_TRUE(Face().json.empty());
        EXPECT_FALSE(Face().PodeSalvar);
    }
}

TEST_F(CloudUnderFaults, ProfileWriteFaultsLogOneLinePerRequestAndTheNextWriteLands) {
    ASSERT_NO_FATAL_FAILURE(SignInToFacebook());
    for (const Fault& fault : FaultsOf(R"({"name":"Player"})", {kIdToken})) {
        SCOPED_TRACE(fault.name);
        services.Spoil(kProfileWrite, fault.reply);
        Clear();
        AnswerFacebook();  // no profile yet: it is made from the device, and that write fails
        ASSERT_TRUE(Until([&] { return !log.errors.empty(); })) << "the write ends by itself";
        EXPECT_TRUE(Until([] { return Http::Pending() == 0; }));
        ExpectOneCleanLineAndNothingLost("The cloud profile was not written: ");
        // A 401 says the id token expired: the session is renewed and the write tried once more.
        EXPECT_EQ(services.Count(kProfileWrite), fault.reply.status == 401 ? 2 : 1);
        EXPECT_TRUE(services.Profile().empty());
    }
    services.Heal();
    Clear();
    Face().SobrescreverDados();
    ASSERT_TRUE(Until([&] { return !services.Profile().empty(); }));
    EXPECT_EQ(services.Profile(),
              R"({"name":"Player","email":"p@example.com","FaceID":"4242","Diamantes":45,"moedas":321,"FaseAtual":2,"skins":[{"ID":3}]})");
    EXPECT_TRUE(log.errors.empty()) << ::testing::PrintToString(log.errors);
}
