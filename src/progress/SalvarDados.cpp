#include "progress/SalvarDados.h"

#include <chrono>
#include <limits>
#include <vector>

#include "level/CenaAtual.h"
#include "platform/core/Log.h"
#include "platform/render/Renderer.h"
#include "platform/storage/DataFolder.h"
#include "platform/storage/Nrbf.h"
#include "platform/storage/PreferenceStore.h"

ZB_REGISTER_COMPONENT(SalvarDados)

namespace {
constexpr std::string_view kMoedas = "/Moedas";
constexpr std::string_view kDiamante = "/Diamante";
constexpr std::string_view kEnergia = "/Energia";
constexpr std::string_view kData = "/data";
constexpr const char* kClasseSkin = "SalvarDados+DadosSkins";
constexpr const char* kClasseTipo = "TipoSkin";
/// The screen capture is made at twice the screen's resolution.
constexpr int kEscalaCaptura = 2;
constexpr const char* kPastaCapturas = "capturas";  // screen captures, beside the save files

std::string ArquivoFase(std::int32_t n) { return "/Fase" + std::to_string(n); }
std::string ArquivoSkin(std::int32_t id) { return "/DadosSkins" + std::to_string(id); }

zb::nrbf::ClassGraph FormaSkin() {
    return {std::string(SalvarDados::kNomeBiblioteca),
            kClasseSkin,
            {{"ID", "", std::int32_t{0}},
             {"Tipo", kClasseTipo, std::int32_t{0}},
             {"Comprado", "", false},
             {"Usando", "", false}}};
}

[[noreturn]] void Falhar(const std::string& texto) {
    zb::Log::Error(texto);
    throw SalvarDados::ErroDeArquivo(texto);
}


void Escrever(std::string_view arquivo, const std::vector<std::uint8_t>& bytes) {
    if (bytes.empty() || !zb::DataFolder::WriteAtomic(arquivo, bytes))
        Falhar("save file " + std::string(arquivo) + " could not be written");
}

std::int64_t TicksDe(zb::Clock::TimePoint t) {
    return zb::nrbf::kTicksAtUnixEpoch + t.time_since_epoch().count() * 10;
}

zb::Clock::TimePoint DeTicks(std::int64_t ticks) {
    return zb::Clock::TimePoint(std::chrono::microseconds((ticks - zb::nrbf::kTicksAtUnixEpoch) / 10));
}
}  // namespace

void SalvarDados::Danificado(std::string_view arquivo, const std::string& motivo) {
    // An inspection shows the damage and changes nothing; the game itself moves the file aside
    // and goes on as if it were missing, so one unreadable value never stops a step.
    if (somenteLer_) throw ErroDeArquivo("save file " + std::string(arquivo) + " is damaged: " + motivo);
    if (!zb::DataFolder::SetAside(arquivo, motivo)) Falhar("save file " + std::string(arquivo) + " is damaged: " + motivo);
}

std::optional<std::vector<std::uint8_t>> SalvarDados::Ler(std::string_view arquivo) {
    auto bytes = zb::DataFolder::Read(arquivo);
    if (!bytes && zb::DataFolder::Exists(arquivo)) Danificado(arquivo, "it cannot be read");
    return bytes;
}

void SalvarDados::Awake() { zb::ClaimInstance(instance, this, /*persistent=*/true); }

void SalvarDados::Update() {
    const auto& teclas = zb::Engine::Current().input().keysDown;
    if (teclas.contains("R")) LimparDados();
    if (teclas.contains("P")) CapturarTela();
}

std::int32_t SalvarDados::SomarAoTotal(std::int32_t armazenado, std::int32_t qtd) {
    if (armazenado < 1) return qtd;
    // With a stored total of 1 or more only a rise can overflow. It stops at the largest total
    // instead of wrapping to a negative one, which the next save would drop with everything earned.
    std::int64_t soma = std::int64_t{armazenado} + qtd;
    if (soma > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(soma);
}

int SalvarDados::QtdSkins() { return ContarSkins ? ContarSkins() : 0; }

std::int32_t SalvarDados::LoadInt(std::string_view arquivo) {
    auto bytes = Ler(arquivo);
    if (!bytes) return 0;
    std::string erro;
    auto valor = zb::nrbf::ReadInt32(*bytes, &erro);
    if (!valor) {
        Danificado(arquivo, erro);
        return 0;
    }
    return *valor;
}

void SalvarDados::SalvarInt(std::string_view arquivo, std::int32_t valor) {
    Escrever(arquivo, zb::nrbf::WriteInt32(valor));
}

void SalvarDados::SalvarTotal(std::string_view arquivo, std::int32_t qtd) {
    // The read comes first: a damaged file is set aside here and the amount stored alone.
    std::int32_t armazenado = LoadInt(arquivo);
    SalvarInt(arquivo, SomarAoTotal(armazenado, qtd));
}

void SalvarDados::SalvarMoedas(std::int32_t qtd) { SalvarTotal(kMoedas, qtd); }
std::int32_t SalvarDados::LoadMoedas() { return LoadInt(kMoedas); }
void SalvarDados::SalvarDiamantes(std::int32_t qtd) { SalvarTotal(kDiamante, qtd); }
std::int32_t SalvarDados::LoadDiamantes() { return LoadInt(kDiamante); }
void SalvarDados::SalvarQtdPilha(std::int32_t qtd) { SalvarTotal(kEnergia, qtd); }
std::int32_t SalvarDados::LoadQtdPilhas() { return LoadInt(kEnergia); }

void SalvarDados::SalvarEstadoFase(std::int32_t NumeroFase, std::int32_t Estado) {
    SalvarInt(ArquivoFase(NumeroFase), Estado);
}

std::int32_t SalvarDados::LoadEstadoFase(std::int32_t NumeroFase) { return LoadInt(ArquivoFase(NumeroFase)); }

void SalvarDados::SalvarSkin(const DadosSkins& dados) {
    zb::nrbf::ClassGraph grafo = FormaSkin();
    grafo.members[0].value = dados.ID;
    grafo.members[1].value = static_cast<std::int32_t>(dados.Tipo);
    grafo.members[2].value = dados.Comprado;
    grafo.members[3].value = dados.Usando;
    Escrever(ArquivoSkin(dados.ID), zb::nrbf::WriteClassGraph(grafo));
}

void SalvarDados::SalvarSkinsComprada(std::int32_t id) { SalvarSkin({id, TipoSkin::chapeu, true, false}); }

void SalvarDados::SalvarSkinsUsando(std::int32_t id, TipoSkin T, bool usando) { SalvarSkin({id, T, true, usando}); }

std::optional<SalvarDados::DadosSkins> SalvarDados::LoadDadosSkins(std::int32_t id) {
    std::string arquivo = ArquivoSkin(id);
    auto bytes = Ler(arquivo);
    if (!bytes) return std::nullopt;
    std::string erro;
    auto grafo = zb::nrbf::ReadClassGraph(*bytes, FormaSkin(), &erro);
    if (!grafo) {
        Danificado(arquivo, erro);
        return std::nullopt;
    }
    DadosSkins dados;
    dados.ID = std::get<std::int32_t>(grafo->members[0].value);
    dados.Tipo = static_cast<TipoSkin>(std::get<std::int32_t>(grafo->members[1].value));
    dados.Comprado = std::get<bool>(grafo->members[2].value);
    dados.Usando = std::get<bool>(grafo->members[3].value);
    return dados;
}

void SalvarDados::SalvarData() {
    Escrever(kData, zb::nrbf::WriteDateTime(TicksDe(zb::Clock::NowUtc()), zb::nrbf::DateTimeKind::Utc));
}

zb::Clock::TimePoint SalvarDados::LoadData() {
    auto bytes = Ler(kData);
    if (!bytes) return zb::Clock::NowUtc();
    std::string erro;
    auto data = zb::nrbf::ReadDateTime(*bytes, &erro);
    if (!data) {
        Danificado(kData, erro);
        return zb::Clock::NowUtc();
    }
    // Whatever kind is stored, the date is taken as UTC.
    return DeTicks(data->ticks);
}

void SalvarDados::Apagar(std::string_view arquivo) {
    if (!zb::DataFolder::Remove(arquivo)) Falhar("save file " + std::string(arquivo) + " could not be deleted");
}

void SalvarDados::DeletarDados() {
    Apagar(kDiamante);
    Apagar(kMoedas);
    int qtdFases = CenaAtual::instance ? CenaAtual::instance->QtdFases : 0;
    for (int n = 1; n <= qtdFases; ++n) Apagar(ArquivoFase(n));
    int qtdSkins = QtdSkins();
    for (int id = 1; id <= qtdSkins; ++id) Apagar(ArquivoSkin(id));
}

void SalvarDados::LimparDados() {
    // Goes on past an entry it cannot delete (a folder under a save file's name, say): one that
    // stays must not keep every file after it, and every preference, from being wiped. Each
    // failure is logged by the data folder. The files set aside as damaged are not save files
    // and stay.
    int falhas = 0;
    auto apagar = [&](std::string_view arquivo) {
        if (!zb::DataFolder::Remove(arquivo)) ++falhas;
    };
    apagar(kEnergia);
    apagar(kDiamante);
    apagar(kMoedas);
    for (int n = 1; n <= kUltimoNumeroLimpo; ++n) {
        apagar(ArquivoSkin(n));
        apagar(ArquivoFase(n));
    }
    zb::Prefs::DeleteAll();
    if (falhas == 0) zb::Log::Info("all saved data wiped");
    else zb::Log::Error("saved data wiped but for " + std::to_string(falhas) + " entries that could not be deleted");
}

void SalvarDados::CapturarTela() {
    std::string nome = CenaAtual::instance ? CenaAtual::instance->NomeCena : zb::SceneManager::ActiveSceneName();
    // Under the scene's name as it is (no extension), in a folder of its own inside the data
    // folder: a level's scene name is also the name of that level's save file, which a capture
    // beside it would overwrite. The folder's name check keeps the file a plain name.
    if (!zb::DataFolder::Path(nome)) return;
    const std::filesystem::path pasta = zb::DataFolder::Root() / kPastaCapturas;
    std::error_code erro;
    std::filesystem::create_directories(pasta, erro);
    if (erro) {
        zb::Log::Error("screen capture: cannot make " + pasta.string() + ": " + erro.message());
        return;
    }
    if (zb::CaptureScreen(pasta / nome, kEscalaCaptura))
        zb::Log::Info("screen captured to " + std::string(kPastaCapturas) + "/" + nome);
}
