/*
 * Turns a language's text asset into the key-to-text table that labels look up. SetLanguage picks
 * the file, reads it whole and hands it to Ler, which drops a byte-order mark, checks the UTF-8,
 * cuts lines and pairs, and stops at a repeated key. The shared static table is replaced only
 * after that, so GetTranslation sees one language at a time. IdiomaDoAparelho works out a language
 * but loads nothing.
 */
#include "localization/Traducao.h"

#include <fstream>
#include <iterator>
#include <unordered_set>
#include <sstream>

#include "platform/core/ContentJson.h"
#include "platform/core/Engine.h"
#include "platform/core/Log.h"
#include "platform/sdl/SdlLocale.h"

namespace {

// A fixed ASCII set, so unlike std::isspace it does not follow the C locale.
bool EspacoBranco(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

/// The white space of Unicode past ASCII, in UTF-8: next line, no-break space, Ogham space
/// mark, the spaces U+2000 to U+200A, line and paragraph separators, narrow no-break space,
/// medium mathematical space and ideographic space. Zero-width characters are not white space.
constexpr std::string_view kEspacosUnicode[] = {
    "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82",
    "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88",
    "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F",
    "\xE3\x80\x80",
};

/// Bytes of the white-space character at the start (or the end) of `s`, 0 when there is none.
size_t EspacoNaPonta(std::string_view s, bool noFim) {
    if (s.empty()) return 0;
    if (EspacoBranco(static_cast<unsigned char>(noFim ? s.back() : s.front()))) return 1;
    // Each entry starts with a UTF-8 lead byte, so in valid text a match at either end is a whole
    // character, not the tail of another.
    for (std::string_view espaco : kEspacosUnicode)
        if (noFim ? s.ends_with(espaco) : s.starts_with(espaco)) return espaco.size();
    return 0;
}

// The result is a view into the caller's text; input of nothing but white space ends as an empty
// view.
std::string_view Aparar(std::string_view s) {
    while (size_t n = EspacoNaPonta(s, false)) s.remove_prefix(n);
    while (size_t n = EspacoNaPonta(s, true)) s.remove_suffix(n);
    return s;
}

constexpr std::string_view kBom = "\xEF\xBB\xBF";

}  // namespace

const char* NomeIdioma(SystemLanguage idioma) {
    switch (idioma) {
        case SystemLanguage::English: return "English";
        case SystemLanguage::French: return "French";
        case SystemLanguage::German: return "German";
        case SystemLanguage::Italian: return "Italian";
        case SystemLanguage::Portuguese: return "Portuguese";
        case SystemLanguage::Spanish: return "Spanish";
        case SystemLanguage::Unknown: break;
    }
    return "Unknown";
}

// The views point into `text`, which must outlive them. In "a\n\r\nb" the pair "\n\r" closes "a",
// the "\n" left over closes an empty line that is dropped, and "b" is added after the loop.
std::vector<std::string_view> Traducao::CortarLinhas(std::string_view text) {
    std::vector<std::string_view> linhas;
    size_t inicio = 0;
    size_t i = 0;
    // Moves i past the line end itself, so the loop must not step again after calling it.
    auto fechar = [&](size_t fim, size_t largura) {
        if (fim > inicio) linhas.push_back(text.substr(inicio, fim - inicio));
        i = fim + largura;
        inicio = i;
    };
    while (i < text.size()) {
        std::string_view resto = text.substr(i);
        if (resto.starts_with("\r\n") || resto.starts_with("\n\r")) fechar(i, 2);
        else if (resto.front() == '\n') fechar(i, 1);
        else ++i;
    }
    if (text.size() > inicio) linhas.push_back(text.substr(inicio));
    return linhas;
}

// Only the first separator cuts: "a=b=c" gives key "a" and text "b=c". Both parts are copied, so
// the pair may outlive the file text.
std::optional<Traducao::Par> Traducao::CortarPar(std::string_view linha) {
    size_t corte = linha.find_first_of("\t=");
    if (corte == std::string_view::npos) return std::nullopt;
    return Par{std::string(Aparar(linha.substr(0, corte))), std::string(Aparar(linha.substr(corte + 1)))};
}

// The offset is that of the character's first byte even when a later byte is the bad one, so it
// never points at a line end.
std::optional<size_t> Traducao::PrimeiroByteInvalido(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        // The lead byte fixes how many bytes follow and gives the top bits; 0x80 to 0xC1 and 0xF5
        // upward cannot start a character. For C3 A9, cp starts as 0x03 and becomes (0x03 << 6) |
        // 0x29 = 0xE9.
        size_t extra = 0;
        std::uint32_t cp = 0;
        if (c >= 0xC2 && c <= 0xDF) extra = 1, cp = c & 0x1F;
        else if (c >= 0xE0 && c <= 0xEF) extra = 2, cp = c & 0x0F;
        else if (c >= 0xF0 && c <= 0xF4) extra = 3, cp = c & 0x07;
        else return i;
        if (i + extra >= text.size()) return i;  // cut short at the end
        for (size_t k = 1; k <= extra; ++k) {
            auto b = static_cast<unsigned char>(text[i + k]);
            if ((b & 0xC0) != 0x80) return i;
            cp = (cp << 6) | (b & 0x3F);
        }
        // Overlong forms, surrogates and code points past U+10FFFF are not UTF-8.
        if ((extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000) || (cp >= 0xD800 && cp <= 0xDFFF) ||
            cp > 0x10FFFF)
            return i;
        i += extra + 1;
    }
    return std::nullopt;
}

Traducao::Leitura Traducao::Ler(std::string_view text) {
    Leitura leitura;
    if (text.starts_with(kBom)) text.remove_prefix(kBom.size());
    if (auto ruim = PrimeiroByteInvalido(text)) {
        // Keep the whole lines before the one with the bad byte.
        size_t fimLinha = text.rfind('\n', *ruim);
        // In "a=1\nb=\xFF" the bad byte is at 6 and the line end before it at 3, so 4 bytes stay.
        // A bad byte in the first line keeps nothing.
        size_t manter = fimLinha == std::string_view::npos ? 0 : fimLinha + 1;
        leitura.erro = "not UTF-8 at byte " + std::to_string(*ruim) + "; read up to byte " + std::to_string(manter);
        text = text.substr(0, manter);
    }
    std::unordered_set<std::string> vistas;
    for (std::string_view linha : CortarLinhas(text)) {
        auto par = CortarPar(linha);
        if (!par) continue;
        // Keys are compared after trimming and an empty key counts too, so a second line starting
        // with "=" also stops the read.
        if (!vistas.insert(par->chave).second) {
            leitura.erro = "the key '" + par->chave + "' occurs twice; the rest of the file is not read";
            break;
        }
        leitura.pares.push_back(std::move(*par));
    }
    return leitura;
}

bool Traducao::SetLanguage(SystemLanguage language) {
    bool suportado = false;
    for (SystemLanguage l : supportedLanguages) suportado = suportado || l == language;
    if (!suportado) language = defaultLanguage;

    const std::string nome = std::string("localization/") + NomeIdioma(language);
    std::filesystem::path pasta = pastaConteudo;
    if (pasta.empty() && zb::Engine::Exists()) pasta = zb::Engine::Current().config().contentRoot;
    const std::filesystem::path arquivo = pasta / (nome + ".txt");

    // The whole text is read before the table is touched: a missing asset keeps the old table.
    std::string text, porque;
    if (pasta.empty() || !zb::ReadContentText(arquivo, text, porque)) {
        if (pasta.empty() || porque == zb::kNoSuchContentFile)
            zb::Log::Error("translation table " + nome + " is missing; the labels keep their own texts");
        else
            zb::Log::Error("translation table " + nome + " could not be read: " + porque);
        return false;
    }
    currentLocalizationText = nome;

    Leitura leitura = Ler(text);
    // Replaced as a whole, never merged, so no key of the previous language lingers. A read that
    // Ler cut short still replaces the table and still returns true.
    stringList.clear();
    for (Par& p : leitura.pares) stringList.emplace(std::move(p.chave), std::move(p.texto));
    if (leitura.erro) zb::Log::Error("translation table " + nome + ": " + *leitura.erro);
    if (stringList.empty()) zb::Log::Info("translation table " + nome + " holds no translations");
    return true;
}

// Returns a copy, which stays valid when SetLanguage later clears the table.
std::optional<std::string> Traducao::GetTranslation(std::string_view stringToTranslate) {
    auto it = stringList.find(std::string(stringToTranslate));
    if (it == stringList.end()) return std::nullopt;
    return it->second;
}

// The spelling must match exactly; any name other than "Portuguese" gives English.
SystemLanguage Traducao::IdiomaDoAparelho() {
    std::string nome = idiomaEscolhido;
    if (nome.empty()) nome = zb::PreferredLanguage();
    return nome == "Portuguese" ? SystemLanguage::Portuguese : SystemLanguage::English;
}
