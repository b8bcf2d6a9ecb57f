#pragma once
// The translation table of the menu texts: one text asset per language ("localization/English",
// "localization/Portuguese" under the content folder, as .txt files), read into a table of key
// to text. Static: one table for the whole run, rebuilt each time the main menu starts.
//
// Text asset format, exactly as read:
//   - lines end at "\r\n", "\n\r" or "\n" (the first of the three that matches, in that order,
//     while scanning from the start); a lone "\r" is no line end; empty lines are dropped;
//   - a line is cut at its first tab or first "=", whichever comes first; further tabs and "="
//     belong to the text; a line with neither is skipped;
//   - key and text are trimmed of white space at both ends; either may be empty;
//   - keys are unique and case-sensitive: a second occurrence stops the load there (the pairs
//     before it stay).
// A UTF-8 byte-order mark at the start is not part of the first key. A file that is not valid
// UTF-8 is read up to the line that holds the first bad byte, with an error line.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

/// System languages, numbered as the device reports them.
enum class SystemLanguage : int {
    English = 10,
    French = 14,
    German = 15,
    Italian = 21,
    Portuguese = 28,
    Spanish = 34,
    Unknown = 42,
};

/// "English", "Portuguese", ...; "Unknown" for a value without a name here.
const char* NomeIdioma(SystemLanguage idioma);

class Traducao {
public:
    Traducao() = delete;

    /// The translation table: key to text.
    static inline std::unordered_map<std::string, std::string> stringList;
    /// The asset last loaded ("localization/English"); none before the first load.
    static inline std::optional<std::string> currentLocalizationText;
    /// Used when the requested language is not supported.
    static constexpr SystemLanguage defaultLanguage = SystemLanguage::English;
    static inline const std::vector<SystemLanguage> supportedLanguages{SystemLanguage::English,
                                                                       SystemLanguage::Portuguese};

    /// Loads the table of `language` (English when it is not supported). A missing or unreadable
    /// asset leaves the table as it was and logs an error. Returns true when the asset was read.
    static bool SetLanguage(SystemLanguage language);
    /// The text stored under `stringToTranslate`; none when the table has no such key.
    static std::optional<std::string> GetTranslation(std::string_view stringToTranslate);

    /// The language chosen on the command line ("English" or "Portuguese"), set by the game's
    /// start; empty: the device decides.
    static inline std::string idiomaEscolhido;
    /// The device's language: the --lang choice when one was given, else the device's first
    /// preferred locale (English or Portuguese; English when it is neither or unknown).
    static SystemLanguage IdiomaDoAparelho();

    /// The folder the assets are read from; empty means the running engine's content folder.
    static inline std::filesystem::path pastaConteudo;

    // ---- the format, for the loader, the tests and the fuzz target ----------------------------

    /// One key and its text.
    struct Par {
        std::string chave;
        std::string texto;
        bool operator==(const Par&) const = default;
    };
    /// What reading a whole asset gives.
    struct Leitura {
        std::vector<Par> pares;  ///< in file order
        /// Set when the read stopped early: a duplicate key or a byte that is not UTF-8.
        std::optional<std::string> erro;
    };
    /// Cuts `text` into its non-empty lines.
    static std::vector<std::string_view> CortarLinhas(std::string_view text);
    /// Cuts one line into key and text; none for a line with neither tab nor "=".
    static std::optional<Par> CortarPar(std::string_view linha);
    /// Reads a whole asset: BOM, UTF-8 check, lines, pairs, duplicate stop.
    static Leitura Ler(std::string_view text);
    /// Offset of the first byte that does not belong to valid UTF-8; none when all of it is valid.
    static std::optional<size_t> PrimeiroByteInvalido(std::string_view text);
};
