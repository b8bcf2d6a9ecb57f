// Feeds arbitrary bytes to the translation-table reader: it must never crash, hang or throw;
// every key and text it keeps is trimmed, valid UTF-8 and free of line ends, keys are unique, and
// reading the same bytes twice gives the same table.
#include "localization/Traducao.h"
#include "platform/core/Log.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string_view>

namespace {
bool Aparado(std::string_view s) {
    auto branco = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
    return s.empty() || (!branco(s.front()) && !branco(s.back()));
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = [] {
        zb::Log::SetQuiet(true);
        return true;
    }();
    (void)quiet;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const Traducao::Leitura leitura = Traducao::Ler(text);
    std::set<std::string_view> chaves;
    for (const Traducao::Par& p : leitura.pares) {
        if (!Aparado(p.chave) || !Aparado(p.texto)) std::abort();
        if (p.chave.find('\n') != std::string::npos || p.texto.find('\n') != std::string::npos) std::abort();
        if (p.chave.find_first_of("\t=") != std::string::npos) std::abort();
        if (Traducao::PrimeiroByteInvalido(p.chave) || Traducao::PrimeiroByteInvalido(p.texto)) std::abort();
        if (!chaves.insert(p.chave).second) std::abort();
    }
    const bool valido = !Traducao::PrimeiroByteInvalido(text.starts_with("\xEF\xBB\xBF") ? text.substr(3) : text);
    if (valido && leitura.erro && leitura.erro->find("twice") == std::string::npos) std::abort();
    if (Traducao::Ler(text).pares != leitura.pares) std::abort();
    return 0;
}
