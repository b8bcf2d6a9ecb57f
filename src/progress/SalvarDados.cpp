#include "progress/SalvarDados.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <vector>

#include "platform/core/Log.h"
#include "platform/core/Overflow.h"
#include "platform/render/Renderer.h"
#include "platform/storage/DataFolder.h"
#include "platform/storage/Nrbf.h"
#include "platform/storage/PreferenceStore.h"
#include "shared/CenaAtual.h"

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

using Bytes = std::vector<std::uint8_t>;

std::int64_t TicksDe(zb::Clock::TimePoint t) {
    return zb::nrbf::kTicksAtUnixEpoch + t.time_since_epoch().count() * 10;
}

zb::Clock::TimePoint DeTicks(std::int64_t ticks) {
    return zb::Clock::TimePoint(std::chrono::microseconds((ticks - zb::nrbf::kTicksAtUnixEpoch) / 10));
}

Bytes BytesDaSkin(const SalvarDados::DadosSkins& dados) {
    zb::nrbf::ClassGraph grafo = FormaSkin();
    grafo.members[0].value = dados.ID;
    grafo.members[1].value = static_cast<std::int32_t>(dados.Tipo);
    grafo.members[2].value = dados.Comprado;
    grafo.members[3].value = dados.Usando;
    return zb::nrbf::WriteClassGraph(grafo);
}

std::string SemBarra(std::string_view arquivo) {
    return std::string(arquivo.starts_with('/') ? arquivo.substr(1) : arquivo);
}

/// True for the digits of a file number as the store writes them ("12", not "012" or "").
bool Numero(std::string_view texto) {
    if (texto.empty() || texto.size() > 10 || (texto.size() > 1 && texto[0] == '0')) return false;
    return std::all_of(texto.begin(), texto.end(), [](char c) { return c >= '0' && c <= '9'; });
}

/// True for the names of the store's own files: the only ones an intent record may name.
bool NomeDeSave(std::string_view nome) {
    if (nome == "Moedas" || nome == "Diamante" || nome == "Energia" || nome == "data") return true;
    if (nome.starts_with("Fase")) return Numero(nome.substr(4));
    if (nome.starts_with("DadosSkins")) return Numero(nome.substr(10));
    return false;
}

std::string Hex(const Bytes& b) {
    static constexpr char kDigitos[] = "0123456789abcdef";
    std::string out;
    out.reserve(b.size() * 2);
    for (std::uint8_t v : b) {
        out.push_back(kDigitos[v >> 4]);
        out.push_back(kDigitos[v & 15]);
    }
    return out;
}

std::optional<Bytes> DeHex(const std::string& texto) {
    if (texto.size() % 2 != 0) return std::nullopt;
    auto valor = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    Bytes out;
    out.reserve(texto.size() / 2);
    for (std::size_t i = 0; i < texto.size(); i += 2) {
        int alto = valor(texto[i]), baixo = valor(texto[i + 1]);
        if (alto < 0 || baixo < 0) return std::nullopt;
        out.push_back(static_cast<std::uint8_t>(alto * 16 + baixo));
    }
    return out;
}

/// One file of an operation: what it holds now and what it will hold (no value: deleted).
struct Mudanca {
    std::string arquivo;  // without the slash
    std::optional<Bytes> antigo;
    std::optional<Bytes> novo;
};

/// True when `bytes` hold the graph of the file `arquivo` (its name without the slash).
bool Decodifica(const std::string& arquivo, const Bytes& bytes, std::string& erro) {
    if (arquivo == "data") return zb::nrbf::ReadDateTime(bytes, &erro).has_value();
    if (arquivo.starts_with("DadosSkins")) return zb::nrbf::ReadClassGraph(bytes, FormaSkin(), &erro).has_value();
    return zb::nrbf::ReadInt32(bytes, &erro).has_value();
}

/// Replaces or deletes one file; false (logged by the data folder) when that failed.
bool Aplicar(const std::string& arquivo, const std::optional<Bytes>& valor) {
    return valor ? zb::DataFolder::WriteAtomic(arquivo, *valor) : zb::DataFolder::Remove(arquivo);
}

std::optional<std::vector<Mudanca>> LerRegistro(const Bytes& bytes, std::string& erro) {
    nlohmann::json doc = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (!doc.is_object() || !doc.contains("arquivos") || !doc["arquivos"].is_array()) {
        erro = "not an intent record";
        return std::nullopt;
    }
    std::vector<Mudanca> mudancas;
    for (const nlohmann::json& item : doc["arquivos"]) {
        if (!item.is_object() || !item.contains("nome") || !item["nome"].is_string()) {
            erro = "an entry without a file name";
            return std::nullopt;
        }
        Mudanca m{item["nome"].get<std::string>(), std::nullopt, std::nullopt};
        if (!NomeDeSave(m.arquivo)) {
            erro = "it names a file that is not a save file";
            return std::nullopt;
        }
        for (auto [campo, destino] : {std::pair{"antigo", &m.antigo}, std::pair{"novo", &m.novo}}) {
            const nlohmann::json& v = item.contains(campo) ? item[campo] : nlohmann::json();
            if (v.is_null()) continue;
            std::optional<Bytes> b = v.is_string() ? DeHex(v.get<std::string>()) : std::nullopt;
            if (!b) {
                erro = "the value of " + m.arquivo + " does not read";
                return std::nullopt;
            }
            *destino = std::move(b);
        }
        mudancas.push_back(std::move(m));
    }
    return mudancas;
}

/// The intent record holds the old and new bytes of every file of a change, so a restore of
/// many levels and skins makes it far bigger than one save file; it is read up to this size.
constexpr std::size_t kMaxRegistro = 1024 * 1024;

Bytes EscreverRegistro(const std::vector<Mudanca>& mudancas) {
    nlohmann::json arquivos = nlohmann::json::array();
    for (const Mudanca& m : mudancas)
        arquivos.push_back({{"nome", m.arquivo},
                            {"antigo", m.antigo ? nlohmann::json(Hex(*m.antigo)) : nlohmann::json()},
                            {"novo", m.novo ? nlohmann::json(Hex(*m.novo)) : nlohmann::json()}});
    const std::string texto = nlohmann::json{{"arquivos", arquivos}}.dump();
    return Bytes(texto.begin(), texto.end());
}

/// A file's value as `save show` prints it, for the journey's books.
nlohmann::json ValorLegivel(const std::string& arquivo, const std::optional<Bytes>& bytes) {
    if (!bytes) return nullptr;
    if (arquivo == "data") {
        auto d = zb::nrbf::ReadDateTime(*bytes, nullptr);
        return d ? nlohmann::json(zb::Clock::FormatIso(DeTicks(d->ticks))) : nlohmann::json("damaged");
    }
    if (arquivo.starts_with("DadosSkins")) {
        auto g = zb::nrbf::ReadClassGraph(*bytes, FormaSkin(), nullptr);
        if (!g) return "damaged";
        return {{"ID", std::get<std::int32_t>(g->members[0].value)},
                {"Tipo", std::get<std::int32_t>(g->members[1].value)},
                {"Comprado", std::get<bool>(g->members[2].value)},
                {"Usando", std::get<bool>(g->members[3].value)}};
    }
    auto v = zb::nrbf::ReadInt32(*bytes, nullptr);
    return v ? nlohmann::json(*v) : nlohmann::json("damaged");
}

}  // namespace

// ---- transactions ---------------------------------------------------------------------------

SalvarDados::Transacao& SalvarDados::Transacao::SalvarMoedas(std::int32_t qtd) {
    passos_.push_back({Tipo::Somar, std::string(kMoedas), qtd, {}});
    return *this;
}
SalvarDados::Transacao& SalvarDados::Transacao::SalvarDiamantes(std::int32_t qtd) {
    passos_.push_back({Tipo::Somar, std::string(kDiamante), qtd, {}});
    return *this;
}
SalvarDados::Transacao& SalvarDados::Transacao::SalvarQtdPilha(std::int32_t qtd) {
    passos_.push_back({Tipo::Somar, std::string(kEnergia), qtd, {}});
    return *this;
}
SalvarDados::Transacao& SalvarDados::Transacao::SalvarEstadoFase(std::int32_t NumeroFase, std::int32_t Estado) {
    passos_.push_back({Tipo::Substituir, ArquivoFase(NumeroFase), 0, zb::nrbf::WriteInt32(Estado)});
    return *this;
}
SalvarDados::Transacao& SalvarDados::Transacao::SalvarSkinsComprada(std::int32_t id) {
    return SalvarSkinsUsando(id, TipoSkin::chapeu, false);
}
SalvarDados::Transacao& SalvarDados::Transacao::SalvarSkinsUsando(std::int32_t id, TipoSkin T, bool usando) {
    passos_.push_back({Tipo::Substituir, ArquivoSkin(id), 0, BytesDaSkin({id, T, true, usando})});
    return *this;
}
SalvarDados::Transacao& SalvarDados::Transacao::DeletarDados() {
    passos_.push_back({Tipo::Apagar, std::string(kDiamante), 0, {}});
    passos_.push_back({Tipo::Apagar, std::string(kMoedas), 0, {}});
    const int qtdFases = CenaAtual::instance ? CenaAtual::instance->QtdFases : 0;
    for (int n = 1; n <= qtdFases; ++n) passos_.push_back({Tipo::Apagar, ArquivoFase(n), 0, {}});
    const int qtdSkins = QtdSkins();
    for (int id = 1; id <= qtdSkins; ++id) passos_.push_back({Tipo::Apagar, ArquivoSkin(id), 0, {}});
    return *this;
}

bool SalvarDados::Executar(const Transacao& t) {
    // 1. Every file's new value, worked out before anything is written: the totals read their
    // files (a damaged one is set aside here and counts as missing), later steps see earlier ones.
    std::vector<Mudanca> mudancas;
    auto achar = [&](const std::string& arquivo) -> Mudanca* {
        for (Mudanca& m : mudancas)
            if (m.arquivo == arquivo) return &m;
        return nullptr;
    };
    try {
        for (const Transacao::Passo& passo : t.passos_) {
            const std::string arquivo = SemBarra(passo.arquivo);
            Mudanca* m = achar(arquivo);
            if (!m) {
                mudancas.push_back({arquivo, Ler(passo.arquivo), std::nullopt});
                m = &mudancas.back();
                m->novo = m->antigo;
                // Ler has checked nothing but readability. A file that does not decode is set
                // aside before anything replaces or deletes it, so its bytes are kept.
                std::string erro;
                if (m->antigo && !Decodifica(arquivo, *m->antigo, erro)) {
                    Danificado(passo.arquivo, erro);
                    m->antigo.reset();
                    m->novo.reset();
                }
            }
            switch (passo.tipo) {
                case Transacao::Tipo::Somar: {
                    std::int32_t armazenado = m->novo ? zb::nrbf::ReadInt32(*m->novo, nullptr).value_or(0) : 0;
                    m->novo = zb::nrbf::WriteInt32(SomarAoTotal(armazenado, passo.qtd));
                    break;
                }
                case Transacao::Tipo::Substituir: m->novo = passo.bytes; break;
                case Transacao::Tipo::Apagar: m->novo.reset(); break;
            }
        }
    } catch (const ErroDeArquivo&) {
        return false;  // a file that cannot even be set aside; logged, nothing written
    }
    std::erase_if(mudancas, [](const Mudanca& m) { return m.antigo == m.novo; });
    if (mudancas.empty()) return true;
    if (AoExecutar) {
        nlohmann::json valores = nlohmann::json::object();
        for (const Mudanca& m : mudancas) valores[m.arquivo] = ValorLegivel(m.arquivo, m.novo);
        AoExecutar(valores);
    }

    // 2. One file is replaced atomically on its own; several need the record first.
    if (mudancas.size() == 1) return Aplicar(mudancas[0].arquivo, mudancas[0].novo);
    if (!zb::DataFolder::WriteAtomic(kArquivoTransacao, EscreverRegistro(mudancas))) {
        zb::Log::Error("save store: the intent record could not be written; nothing was changed");
        return false;
    }
    for (std::size_t i = 0; i < mudancas.size(); ++i) {
        if (Aplicar(mudancas[i].arquivo, mudancas[i].novo)) continue;
        bool desfeito = true;
        for (std::size_t j = 0; j < i; ++j) desfeito = Aplicar(mudancas[j].arquivo, mudancas[j].antigo) && desfeito;
        if (desfeito) {
            zb::DataFolder::Remove(kArquivoTransacao);
            zb::Log::Error("save store: " + mudancas[i].arquivo + " could not be written; the change of " +
                           std::to_string(mudancas.size()) + " files was undone");
        } else {
            zb::Log::Error("save store: " + mudancas[i].arquivo + " could not be written and the change could not "
                           "be undone; the next start finishes it");
        }
        return false;
    }
    // Left behind, the record would only be finished again with the same values.
    zb::DataFolder::Remove(kArquivoTransacao);
    return true;
}

void SalvarDados::TerminarTransacao() {
    auto bytes = zb::DataFolder::Read(kArquivoTransacao, kMaxRegistro);
    if (!bytes) {
        if (zb::DataFolder::Exists(kArquivoTransacao)) zb::DataFolder::SetAside(kArquivoTransacao, "it cannot be read");
        return;
    }
    std::string erro;
    std::optional<std::vector<Mudanca>> mudancas = LerRegistro(*bytes, erro);
    if (!mudancas) {
        zb::DataFolder::SetAside(kArquivoTransacao, erro);
        return;
    }
    bool feito = true;
    for (const Mudanca& m : *mudancas) feito = Aplicar(m.arquivo, m.novo) && feito;
    if (feito) {
        zb::DataFolder::Remove(kArquivoTransacao);
        zb::Log::Info("save store: finished a change of " + std::to_string(mudancas->size()) +
                      " files that was cut short");
        return;
    }
    bool desfeito = true;
    for (const Mudanca& m : *mudancas) desfeito = Aplicar(m.arquivo, m.antigo) && desfeito;
    if (desfeito) {
        zb::DataFolder::Remove(kArquivoTransacao);
        zb::Log::Error("save store: a change of " + std::to_string(mudancas->size()) +
                       " files that was cut short could not be finished and was undone");
    } else {
        zb::Log::Error("save store: a change that was cut short can be neither finished nor undone; it is kept "
                       "for the next start");
    }
}

std::map<std::string, std::optional<Bytes>> SalvarDados::TransacaoPendente() {
    std::map<std::string, std::optional<Bytes>> out;
    auto bytes = zb::DataFolder::Read(kArquivoTransacao, kMaxRegistro);
    if (!bytes) return out;
    std::string erro;
    if (auto mudancas = LerRegistro(*bytes, erro))
        for (Mudanca& m : *mudancas) out[m.arquivo] = std::move(m.novo);
    return out;
}

void SalvarDados::SomenteLer() {
    somenteLer_ = true;
    pendente_ = TransacaoPendente();
}

void SalvarDados::Danificado(std::string_view arquivo, const std::string& motivo) {
    // An inspection shows the damage and changes nothing; the game itself moves the file aside
    // and goes on as if it were missing, so one unreadable value never stops a step.
    if (somenteLer_) throw ErroDeArquivo("save file " + std::string(arquivo) + " is damaged: " + motivo);
    if (!zb::DataFolder::SetAside(arquivo, motivo)) Falhar("save file " + std::string(arquivo) + " is damaged: " + motivo);
}

std::optional<std::vector<std::uint8_t>> SalvarDados::Ler(std::string_view arquivo) {
    if (auto p = pendente_.find(SemBarra(arquivo)); p != pendente_.end()) return p->second;
    // A FIFO, a link or a file far too big under a save's name is damage too, said with its
    // reason in the one line that sets it aside. A folder is no file the game wrote: it reads as
    // missing and stays where it is, and a write over it fails like any write that cannot land.
    zb::FileRead lido = zb::DataFolder::ReadFile(arquivo);
    switch (lido.status) {
    case zb::ReadStatus::kRead: return std::move(lido.bytes);
    case zb::ReadStatus::kMissing: return std::nullopt;
    case zb::ReadStatus::kDamaged:
    case zb::ReadStatus::kUnreadable: break;
    }
    if (auto caminho = zb::DataFolder::Path(arquivo)) {
        std::error_code erro;
        if (std::filesystem::symlink_status(*caminho, erro).type() == std::filesystem::file_type::directory)
            return std::nullopt;
    }
    Danificado(arquivo, lido.error);
    return std::nullopt;
}

void SalvarDados::Awake() { zb::ClaimInstance(instance, this, /*persistent=*/true); }

void SalvarDados::Update() {
    const auto& teclas = zb::Engine::Current().input().keysDown;
    if (teclas.contains("R")) LimparDados();
    if (teclas.contains("P")) CapturarTela();
}

std::int32_t SalvarDados::SomarAoTotal(std::int32_t armazenado, std::int32_t qtd) {
    if (armazenado < 1) return qtd;
    // The total saturates: with a stored total of 1 or more only a rise can overflow, and it
    // stops at the largest total instead of wrapping to a negative one, which the next save
    // would drop with everything earned.
    return zb::SaturatingAdd(armazenado, qtd);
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

void SalvarDados::Salvar(const Transacao& t, std::string_view arquivo) {
    if (!Executar(t)) Falhar("save file " + std::string(arquivo) + " could not be written");
}

void SalvarDados::SalvarMoedas(std::int32_t qtd) { Salvar(Transacao().SalvarMoedas(qtd), kMoedas); }
std::int32_t SalvarDados::LoadMoedas() { return LoadInt(kMoedas); }
void SalvarDados::SalvarDiamantes(std::int32_t qtd) { Salvar(Transacao().SalvarDiamantes(qtd), kDiamante); }
std::int32_t SalvarDados::LoadDiamantes() { return LoadInt(kDiamante); }
void SalvarDados::SalvarQtdPilha(std::int32_t qtd) { Salvar(Transacao().SalvarQtdPilha(qtd), kEnergia); }
std::int32_t SalvarDados::LoadQtdPilhas() { return LoadInt(kEnergia); }

void SalvarDados::SalvarEstadoFase(std::int32_t NumeroFase, std::int32_t Estado) {
    Salvar(Transacao().SalvarEstadoFase(NumeroFase, Estado), ArquivoFase(NumeroFase));
}

std::int32_t SalvarDados::LoadEstadoFase(std::int32_t NumeroFase) { return LoadInt(ArquivoFase(NumeroFase)); }

void SalvarDados::SalvarSkinsComprada(std::int32_t id) {
    Salvar(Transacao().SalvarSkinsComprada(id), ArquivoSkin(id));
}

void SalvarDados::SalvarSkinsUsando(std::int32_t id, TipoSkin T, bool usando) {
    Salvar(Transacao().SalvarSkinsUsando(id, T, usando), ArquivoSkin(id));
}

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
    const Bytes bytes = zb::nrbf::WriteDateTime(TicksDe(zb::Clock::NowUtc()), zb::nrbf::DateTimeKind::Utc);
    if (!zb::DataFolder::WriteAtomic(kData, bytes)) Falhar("save file " + std::string(kData) + " could not be written");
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

void SalvarDados::DeletarDados() {
    if (!Executar(Transacao().DeletarDados())) Falhar("the saved profile could not be wiped");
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
