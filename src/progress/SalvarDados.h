#pragma once
// The save store: coins, diamonds, batteries, level states, skin records and the energy date, one
// small MS-NRBF file each under the persistent data folder. Nothing is cached: every load reads
// its file and every save rewrites it, so all parts of the game see a value as soon as it is
// saved. One store for the whole run.
//
// Failures: a missing file reads as its default. A file that exists but cannot be read or does
// not hold the expected graph is damaged: it is moved once, bytes intact, into the data folder's
// "damaged" folder (DataFolder::SetAside, one log line naming it), and from then on it is simply
// missing, so every caller goes on with the default. Only when it cannot even be moved aside does
// the load throw SalvarDados::ErroDeArquivo; the engine logs it and ends only the calling step. A
// write that fails also throws, so a caller never goes on as if its save had landed.
//
// Several files at once: an operation that changes more than one save file (a purchase, a win,
// a restore) is one Transacao. Executar works out every file's new bytes first, writes an intent
// record (the file "transacao.json", atomically) naming each file with its new and its old bytes,
// then replaces the files one by one, then removes the record. A failed write puts back the files
// already replaced and the operation reports false: nothing changed, and the caller refuses the
// purchase as it refuses a player who cannot pay. A record left by a crash is finished at start-up
// (TerminarTransacao), before anything reads the store, so the files always hold all of an
// operation or none of it.
//
// Keyboard commands, checked every frame: R wipes everything (LimparDados), P captures the
// screen at twice its resolution into a file named after the open scene.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/core/Clock.h"
#include "platform/core/Engine.h"
#include "shared/TipoSkin.h"

class SalvarDados : public zb::Component {
    ZB_COMPONENT(SalvarDados)
public:
    /// The saved record of a bought skin ("SalvarDados+DadosSkins" in the files).
    struct DadosSkins {
        std::int32_t ID = 0;              ///< the skin id, equal to the number in the file name
        TipoSkin Tipo = TipoSkin::chapeu;  ///< the kind of skin
        bool Comprado = false;            ///< bought; every record the store writes has true
        bool Usando = false;              ///< the hero wears it
        bool operator==(const DadosSkins&) const = default;
    };

    /// A save file that exists but cannot be read, or a file that cannot be written.
    class ErroDeArquivo : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    /// A change of several save files that lands whole or not at all (Executar). Its steps are
    /// worked out in order, each seeing what the earlier ones leave: a wipe followed by
    /// SalvarMoedas stores the amount alone, as the restore needs.
    class Transacao {
    public:
        /// Adds to the coin, diamond or battery total by the add-to-total rule.
        Transacao& SalvarMoedas(std::int32_t qtd);
        Transacao& SalvarDiamantes(std::int32_t qtd);
        Transacao& SalvarQtdPilha(std::int32_t qtd);
        /// Replaces a level's state.
        Transacao& SalvarEstadoFase(std::int32_t NumeroFase, std::int32_t Estado);
        /// Writes the record of a bought skin, not worn (as SalvarSkinsComprada).
        Transacao& SalvarSkinsComprada(std::int32_t id);
        /// Writes a bought skin's record with its kind and whether it is worn.
        Transacao& SalvarSkinsUsando(std::int32_t id, TipoSkin T, bool usando);
        /// The profile wipe (as DeletarDados), counted when the step is added.
        Transacao& DeletarDados();
        bool empty() const { return passos_.empty(); }

    private:
        friend class SalvarDados;
        enum class Tipo { Somar, Substituir, Apagar };
        struct Passo {
            Tipo tipo;
            std::string arquivo;              // "/Moedas", "/Fase3", ...
            std::int32_t qtd = 0;             // Somar
            std::vector<std::uint8_t> bytes;  // Substituir
        };
        std::vector<Passo> passos_;
    };

    /// Name of the intent record of an unfinished Transacao, in the data folder.
    static constexpr std::string_view kArquivoTransacao = "transacao.json";

    /// Applies `t` whole or not at all. Damaged files it reads are set aside first and count as
    /// missing.
    ///
    /// \returns true when every file holds its new value; false (logged) when a file could not be
    ///          read, the intent record could not be written, or a write failed: the files then hold
    ///          what they held before (or, if even putting them back failed, the record stays and
    ///          the next start finishes the operation).
    bool Executar(const Transacao& t);

    /// Finishes an operation that a crash interrupted: when the data folder holds an intent record,
    /// writes every file it names to its new value and removes it (or, when that cannot be done,
    /// puts back the old values). A record that does not read is set aside as damaged. Called at
    /// start-up, before anything reads the store.
    static void TerminarTransacao();

    /// What an unfinished operation's record will leave, by file name without the slash (no
    /// value: the file is deleted). Empty when there is none or it does not read. Reads only.
    static std::map<std::string, std::optional<std::vector<std::uint8_t>>> TransacaoPendente();

    /// Told of every change before it is made, as {"file": value, ...} with the values as
    /// `save show` prints them (null for a deletion); the scripted journey prints it so that a crash
    /// test can check its books. Unset in the game.
    static inline std::function<void(const nlohmann::json&)> AoExecutar;

    /// The one live store.
    static inline zb::Weak<SalvarDados> instance;

    /// Display name of the game's code library, written into every skin file.
    static constexpr std::string_view kNomeBiblioteca =
        "Zubiru, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null";
    /// LimparDados wipes the skin and level files numbered 1 to this, both included.
    static constexpr int kUltimoNumeroLimpo = 49;

    /// Registers the one store and keeps it across loads.
    void Awake() override;
    /// The keyboard commands R and P.
    void Update() override;

    /// Adds `qtd` (may be negative) to the coin total by the add-to-total rule.
    void SalvarMoedas(std::int32_t qtd);
    /// The coin total; 0 when "/Moedas" is missing.
    std::int32_t LoadMoedas();
    /// Adds `qtd` (may be negative) to the diamond total by the add-to-total rule.
    void SalvarDiamantes(std::int32_t qtd);
    /// The diamond total; 0 when "/Diamante" is missing.
    std::int32_t LoadDiamantes();
    /// Adds `qtd` (may be negative) to the battery count by the add-to-total rule.
    void SalvarQtdPilha(std::int32_t qtd);
    /// The battery count; 0 when "/Energia" is missing.
    std::int32_t LoadQtdPilhas();
    /// Replaces the state of level `NumeroFase` (1 open, 2 won).
    void SalvarEstadoFase(std::int32_t NumeroFase, std::int32_t Estado);
    /// The state of level `NumeroFase`; 0 (locked) when it was never saved.
    std::int32_t LoadEstadoFase(std::int32_t NumeroFase);
    /// Writes the record of a bought skin: Tipo chapeu, Comprado, not worn.
    void SalvarSkinsComprada(std::int32_t id);
    /// Writes the record of a bought skin with its kind and whether it is worn.
    void SalvarSkinsUsando(std::int32_t id, TipoSkin T, bool usando);
    /// The skin's record; none when the skin was never bought.
    std::optional<DadosSkins> LoadDadosSkins(std::int32_t id);
    /// Writes the current UTC date and time to "/data".
    void SalvarData();
    /// The date in "/data"; the current UTC time when the file is missing.
    zb::Clock::TimePoint LoadData();
    /// Profile wipe: coins, diamonds, the states of levels 1..QtdFases and the records of skins
    /// 1..(number of skins). Batteries, the date and the preferences stay.
    void DeletarDados();
    /// Full wipe: batteries, diamonds, coins, skin and level files 1..49 and every preference.
    /// The date stays.
    void LimparDados();

    /// The add-to-total rule: `qtd` alone when `armazenado` is 0 or less, else the sum; a rise past
    /// the largest int32 stops there (saturates) instead of wrapping to a negative total.
    static std::int32_t SomarAoTotal(std::int32_t armazenado, std::int32_t qtd);
    /// Number of skins that DeletarDados wipes: what ContarSkins answers (the level's skin list
    /// sets it), 0 while nothing has set it.
    static int QtdSkins();
    /// Counts the skins of the skin list; set by the holder of that list.
    static inline std::function<int()> ContarSkins;

    /// Makes this store an inspector (`save show`): a damaged file throws ErroDeArquivo instead of
    /// being set aside, and the files read as an unfinished operation will leave them, so looking
    /// at a data folder never changes it.
    void SomenteLer();

private:
    std::optional<std::vector<std::uint8_t>> Ler(std::string_view arquivo);
    void Danificado(std::string_view arquivo, const std::string& motivo);
    std::int32_t LoadInt(std::string_view arquivo);
    /// Executar, throwing ErroDeArquivo (logged) when it fails: the single-file saves' way.
    void Salvar(const Transacao& t, std::string_view arquivo);
    void CapturarTela();

    bool somenteLer_ = false;
    std::map<std::string, std::optional<std::vector<std::uint8_t>>> pendente_;
};
