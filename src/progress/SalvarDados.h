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
// Keyboard commands, checked every frame: R wipes everything (LimparDados), P captures the
// screen at twice its resolution into a file named after the open scene.
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Clock.h"
#include "platform/core/Engine.h"
#include "platform/core/Registry.h"
#include "progress/TipoSkin.h"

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
    /// being set aside, so looking at a data folder never changes it.
    void SomenteLer() { somenteLer_ = true; }

private:
    std::optional<std::vector<std::uint8_t>> Ler(std::string_view arquivo);
    void Danificado(std::string_view arquivo, const std::string& motivo);
    void SalvarTotal(std::string_view arquivo, std::int32_t qtd);
    std::int32_t LoadInt(std::string_view arquivo);
    void SalvarInt(std::string_view arquivo, std::int32_t valor);
    void SalvarSkin(const DadosSkins& dados);
    void Apagar(std::string_view arquivo);
    void CapturarTela();

    bool somenteLer_ = false;
};
