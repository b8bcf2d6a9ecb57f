// Rewarded videos for energy as the player and the time service see them: the day key from a
// real HTTP server on loopback, the daily quota, the button, and the battery a video pays.
#include <gtest/gtest.h>

#include <httplib.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "MapaFixture.h"
#include "platform/services/Settings.h"

using namespace zb;
using namespace zb::test;

namespace {

/// A reply shaped like the public service's: its 13th line carries the UTC date at 15..24.
std::string Resposta(const std::string& dia, int linhas = 15) {
    const char* nomes[] = {"abbreviation: GMT", "client_ip: 127.0.0.1", "datetime: " , "day_of_week: 3",
                           "day_of_year: 357", "dst: false", "dst_from: ", "dst_offset: 0", "dst_until: ",
                           "raw_offset: 0", "timezone: Etc/GMT", "unixtime: 1798020000"};
    std::string r;
    for (int i = 0; i < linhas; ++i) {
        if (i < 12) r += nomes[i];
        else if (i == 12) r += "utc_datetime: " + dia + "T10:00:00.123456+00:00";
        else r += "week_number: 52";
        r += "\n";
    }
    return r;
}

/// A time service on loopback whose answer the test sets. Every request is held until the test
/// lets the requests received so far go (Soltar), so a reply never lands inside the frames the
/// test looks at before it; a silent one (calado) is held until the server stops.
class Servidor {
public:
    std::atomic<int> pedidos{0};
    std::atomic<bool> parar{false};
    int status = 200;
    std::string corpo;
    bool calado = false;  // never answers within the test

    Servidor() {
        srv.Get("/api/timezone/Etc/GMT.txt", [this](const httplib::Request&, httplib::Response& res) {
            std::unique_lock lock(mutex);
            const int numero = ++pedidos;
            chegada.notify_all();
            soltura.wait(lock, [&] { return parar || (!calado && soltos >= numero); });
            res.status = status;
            res.set_content(corpo, "text/plain");
        });
        srv.set_keep_alive_max_count(1);  // no idle connection holds up stop()
        porta = srv.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { srv.listen_after_bind(); });
        while (!srv.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~Servidor() {
        Parar();
        srv.stop();
        thread.join();
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(porta); }
    /// Waits for a request not yet let go (five seconds at most), then lets every request
    /// received so far answer.
    void Soltar() {
        std::unique_lock lock(mutex);
        chegada.wait_for(lock, std::chrono::seconds(5), [&] { return pedidos > soltos; });
        soltos = pedidos;
        soltura.notify_all();
    }
    /// Lets every request answer, a silent one too.
    void Parar() {
        std::lock_guard lock(mutex);
        parar = true;
        soltura.notify_all();
    }

    httplib::Server srv;
    int porta = 0;
    std::thread thread;

private:
    std::mutex mutex;
    std::condition_variable soltura, chegada;
    int soltos = 0;
};

class AdsUnityTest : public MapaFixture {
protected:
    void SetUp() override {
        MapaFixture::SetUp();
        AdsUnity::Alcancavel = [] { return true; };
        AdsUnity::TempoLimiteTotalMs = 400;
        AdsUnity::TempoLimiteConexaoMs = 400;
    }
    void TearDown() override {
        MapaFixture::TearDown();
        Settings::SetCurrent(Settings{});
        AdsUnity::TempoLimiteTotalMs = 15000;
        AdsUnity::TempoLimiteConexaoMs = 5000;
    }
    void Usar(const std::string& url) {
        Settings s;
        s.timeService = url;
        Settings::SetCurrent(s);
    }
    AdsUnity& Ads() { return *AdsUnity::instance.get(); }
    /// Lets the server answer what it holds, then runs frames until the day-key request has come
    /// back (or five seconds went by).
    void Esperar(Servidor* servidor = nullptr) {
        if (servidor) servidor->Soltar();
        auto fim = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (AdsUnity::instance.get() && Ads().Carregando() && std::chrono::steady_clock::now() < fim) {
            game->Frames(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ASSERT_FALSE(Ads().Carregando());
        game->Frames(1);
    }
    bool BotaoVisivel() { return Objeto("Canvas/BtnAds").activeSelf(); }
};

struct CasoServidor {
    const char* caso;
    int status;
    std::string corpo;
    bool calado;
    const char* dataAds;        // stored before the map opens
    int adsDiario;              // stored before the map opens
    const char* dataDepois;     // "dataAds" after the reply
    int adsDepois;              // "AdsDiario" after the reply
    bool linhaDeErro;           // an error line was logged
};

TEST_F(AdsUnityTest, DayKeyFromTheTimeServiceResetsTheQuotaOnlyOnANewDay) {
    const std::string grande = Resposta("2026-12-24") + std::string(70 * 1024, 'x');
    std::string binario = Resposta("2026-12-24");
    binario[3] = '\0';
    const std::vector<CasoServidor> casos = {
        {"new day", 200, Resposta("2026-12-24"), false, "2026-12-23", 0, "2026-12-24", 3, false},
        {"very first reply", 200, Resposta("2026-12-24"), false, "", 0, "2026-12-24", 3, false},
        {"same day keeps a spent quota", 200, Resposta("2026-12-23"), false, "2026-12-23", 0, "2026-12-23", 0, false},
        {"reply of twelve lines", 200, Resposta("2026-12-24", 12), false, "2026-12-23", 1, "2026-12-23", 1, true},
        {"thirteenth line too short", 200, Resposta("2026-12-24", 12) + "utc: 2026-12-24\n", false, "2026-12-23", 1,
         "2026-12-23", 1, true},
        {"status 500", 500, Resposta("2026-12-24"), false, "2026-12-23", 2, "2026-12-23", 2, true},
        {"huge reply", 200, grande, false, "2026-12-23", 1, "2026-12-23", 1, true},
        {"not text", 200, binario, false, "2026-12-23", 1, "2026-12-23", 1, true},
        {"never answers", 200, Resposta("2026-12-24"), true, "2026-12-23", 1, "2026-12-23", 1, true},
    };
    for (const CasoServidor& c : casos) {
        SCOPED_TRACE(c.caso);
        Prefs::DeleteAll();
        TempDir pasta;
        DataFolder::SetRoot(pasta.path());
        Servidor servidor;
        servidor.status = c.status;
        servidor.corpo = c.corpo;
        servidor.calado = c.calado;
        Usar(servidor.Url());
        Prefs::SetString("dataAds", c.dataAds);
        Prefs::SetInt("AdsDiario", c.adsDiario);
        recorder.errors.clear();
        Abrir(4);
        EXPECT_TRUE(Ads().Carregando());
        Esperar(&servidor);
        EXPECT_EQ(servidor.pedidos.load(), 1);
        EXPECT_EQ(Prefs::GetString("dataAds", "?"), c.dataDepois);
        EXPECT_EQ(Prefs::GetInt("AdsDiario", -1), c.adsDepois);
        EXPECT_EQ(!recorder.errors.empty(), c.linhaDeErro);
        // The button was decided when the screen opened, before the reply.
        EXPECT_EQ(BotaoVisivel(), c.adsDiario > 0);
        game.reset();
    }
}

TEST_F(AdsUnityTest, FirstReplyOffersTheVideoFromTheNextOpeningOnlyWhileABatteryIsMissing) {
    Servidor servidor;
    servidor.corpo = Resposta("2026-12-23");
    Usar(servidor.Url());
    Abrir(4);
    EXPECT_FALSE(BotaoVisivel()) << "no quota yet when the screen opened";
    Esperar(&servidor);
    EXPECT_EQ(Prefs::GetString("dataAds", "?"), "2026-12-23");
    EXPECT_EQ(Prefs::GetInt("AdsDiario", -1), 3);
    EXPECT_FALSE(BotaoVisivel()) << "the reply does not decide the button again";

    // The next opening asks again (same day: nothing changes) and offers the video.
    AbrirMapa();
    EXPECT_TRUE(BotaoVisivel());
    Esperar(&servidor);
    EXPECT_EQ(servidor.pedidos.load(), 2);
    EXPECT_EQ(Prefs::GetInt("AdsDiario", -1), 3);
    EXPECT_TRUE(BotaoVisivel());

    // With the store full again the quota alone does not bring the button.
    Dados().SalvarQtdPilha(1);
    Energia().QtdEnergiaFalta -= 1;
    AbrirMapa();
    EXPECT_FALSE(BotaoVisivel());
    Esperar(&servidor);
}

TEST_F(AdsUnityTest, NoServerLogsTheErrorAndKeepsTheQuota) {
    int porta = 0;
    {
        Servidor fechado;
        porta = fechado.porta;
    }
    Usar("http://127.0.0.1:" + std::to_string(porta));
    Prefs::SetString("dataAds", "2026-12-23");
    Prefs::SetInt("AdsDiario", 2);
    Abrir(4);
    Esperar();
    EXPECT_FALSE(recorder.errors.empty());
    EXPECT_EQ(Prefs::GetInt("AdsDiario", -1), 2);
    EXPECT_EQ(Prefs::GetString("dataAds", "?"), "2026-12-23");
}

TEST_F(AdsUnityTest, WithoutANetworkNoRequestIsSent) {
    Servidor servidor;
    servidor.corpo = Resposta("2026-12-24");
    Usar(servidor.Url());
    AdsUnity::Alcancavel = [] { return false; };
    Abrir(4);
    game->Frames(10);
    EXPECT_FALSE(Ads().Carregando());
    EXPECT_EQ(servidor.pedidos.load(), 0);
    EXPECT_EQ(Prefs::GetInt("AdsDiario", 0), 0);
    EXPECT_FALSE(BotaoVisivel());
}

struct CasoBotao {
    int pilhas;
    int adsDiario;
    bool pronto;
    bool visivel;
};

TEST_F(AdsUnityTest, ButtonShowsOnlyWithABatteryMissingVideosLeftAndAVideoReady) {
    AdsUnity::Alcancavel = [] { return false; };
    for (CasoBotao c : {CasoBotao{4, 3, true, true}, CasoBotao{5, 3, true, false}, CasoBotao{4, 0, true, false},
                        CasoBotao{4, 3, false, false}, CasoBotao{0, 1, true, true}}) {
        Prefs::DeleteAll();
        TempDir pasta;
        DataFolder::SetRoot(pasta.path());
        Prefs::SetInt("AdsDiario", c.adsDiario);
        video->ready = c.pronto;
        Abrir(c.pilhas);
        EXPECT_EQ(BotaoVisivel(), c.visivel) << c.pilhas << " " << c.adsDiario << " " << c.pronto;
        game.reset();
    }
}

TEST_F(AdsUnityTest, ThreeFinishedVideosPayThreeBatteriesAndUseUpTheDay) {
    AdsUnity::Alcancavel = [] { return false; };
    Prefs::SetInt("AdsDiario", 3);
    Abrir(1);
    ASSERT_TRUE(BotaoVisivel());
    for (int i = 0; i < 3; ++i) {
        Clicar("Canvas/BtnAds");
        game->Frames(1);  // the result lands between frames
    }
    EXPECT_EQ(video->shows, 3);
    EXPECT_EQ(Dados().LoadQtdPilhas(), 4);
    EXPECT_EQ(Energia().QtdEnergiaFalta, 1);
    EXPECT_EQ(IconesVisiveis(), 4);
    EXPECT_EQ(Prefs::GetInt("AdsDiario", -1), 0);
    EXPECT_FALSE(BotaoVisivel());
    // Reopened on the same day: no fourth video.
    AbrirMapa();
    EXPECT_FALSE(BotaoVisivel());
}

TEST_F(AdsUnityTest, SkippedAndFailedVideosPayNothing) {
    AdsUnity::Alcancavel = [] { return false; };
    Prefs::SetInt("AdsDiario", 2);
    video->results = {ShowResult::Skipped, ShowResult::Failed};
    Abrir(3);
    recorder.events.clear();
    Clicar("Canvas/BtnAds");
    game->Frames(1);
    Clicar("Canvas/BtnAds");
    game->Frames(1);
    EXPECT_EQ(Dados().LoadQtdPilhas(), 3);
    EXPECT_EQ(Prefs::GetInt("AdsDiario", -1), 2);
    EXPECT_TRUE(BotaoVisivel());
    EXPECT_EQ(Sons(), (std::vector<std::string>{"button1", "button1"}));
}

TEST_F(AdsUnityTest, VideoThatFillsTheStoreHidesTheButtonAndEndsTheCountdown) {
    AdsUnity::Alcancavel = [] { return false; };
    Prefs::SetInt("AdsDiario", 3);
    Abrir(4);
    ASSERT_TRUE(Energia().ContagemAtiva());
    Clicar("Canvas/BtnAds");
    game->Frames(1);
    EXPECT_EQ(Dados().LoadQtdPilhas(), 5);
    EXPECT_EQ(Prefs::GetInt("AdsDiario", -1), 2);
    EXPECT_FALSE(BotaoVisivel());
    EXPECT_FALSE(fases->TxtRecargaEnergia->gameObject().activeSelf());
    game->Seconds(1.1);
    EXPECT_FALSE(Energia().ContagemAtiva());
}

TEST_F(AdsUnityTest, VideoNotReadyOnClickOnlyPlaysTheClick) {
    AdsUnity::Alcancavel = [] { return false; };
    Prefs::SetInt("AdsDiario", 3);
    Abrir(4);
    video->ready = false;
    recorder.events.clear();
    Ads().ExibirAnuncio();
    game->Frames(1);
    EXPECT_EQ(video->shows, 0);
    EXPECT_EQ(Dados().LoadQtdPilhas(), 4);
    EXPECT_EQ(Sons(), std::vector<std::string>{"button1"});
}

TEST_F(AdsUnityTest, ReplyAfterTheScreenClosedChangesNothingAndDoesNotCrash) {
    Servidor servidor;
    servidor.corpo = Resposta("2026-12-24");
    servidor.calado = true;
    AdsUnity::TempoLimiteTotalMs = 3000;
    Usar(servidor.Url());
    Prefs::SetString("dataAds", "2026-12-23");
    Abrir(4);
    ASSERT_TRUE(Ads().Carregando());
    game->engine().AddSceneSource([](const std::string& nome, std::string&) -> std::optional<nlohmann::json> {
        if (nome != "Fase1") return std::nullopt;
        return nlohmann::json{{"objects", nlohmann::json::array()}};
    });
    ASSERT_TRUE(game->engine().LoadSceneNow("Fase1"));
    servidor.Parar();
    auto fim = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (std::chrono::steady_clock::now() < fim && Prefs::GetString("dataAds", "") == "2026-12-23" &&
           recorder.errors.empty()) {
        game->Frames(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    game->Frames(5);
    EXPECT_EQ(Prefs::GetString("dataAds", ""), "2026-12-23");
}

}  // namespace

TEST_F(AdsUnityTest, RechargeThatFillsTheStoreOnTheMapHidesTheButtonAndALateVideoPaysNothing) {
    AdsUnity::Alcancavel = [] { return false; };
    Prefs::SetInt("AdsDiario", 3);
    Prefs::SetInt("tempoAtual", 3);  // the missing battery comes back 3 s after the map opens
    Abrir(4);
    ASSERT_TRUE(Energia().ContagemAtiva());
    ASSERT_TRUE(BotaoVisivel());
    // The player starts a video; while it plays, the recharge fills the store.
    video->ready = true;
    game->Seconds(3.5);
    EXPECT_EQ(Dados().LoadQtdPilhas(), 5);
    EXPECT_EQ(Energia().QtdEnergiaFalta, 0);
    EXPECT_FALSE(BotaoVisivel()) << "nothing is missing any more: no video to offer";
    // The video finishes now: no sixth battery, and the day's count stays.
    Ads().AdsAnalise(ShowResult::Finished);
    game->Frames(1);
    EXPECT_EQ(Dados().LoadQtdPilhas(), 5);
    EXPECT_EQ(Energia().QtdEnergiaFalta, 0);
    EXPECT_EQ(Prefs::GetInt("AdsDiario", -1), 3);
    EXPECT_EQ(IconesVisiveis(), 5);
    EXPECT_FALSE(BotaoVisivel());
    // With a store already over the top (an old first-start gift), a video pays nothing either.
    Dados().SalvarQtdPilha(2);
    Energia().QtdEnergiaFalta = 1;  // a count out of step with the store
    Ads().AdsAnalise(ShowResult::Finished);
    EXPECT_EQ(Dados().LoadQtdPilhas(), 7);
    EXPECT_EQ(Prefs::GetInt("AdsDiario", -1), 3);
}
