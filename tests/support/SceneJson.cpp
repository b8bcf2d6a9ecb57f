/*
 * Builds scene descriptions as JSON values: one function normalises a single object, the other
 * composes the persistent root from it, tying controllers to sound children by path strings.
 */
#include "support/SceneJson.h"

#include "shared/GameSom.h"

namespace zb::test {

using nlohmann::json;

json Obj(const std::string& name, json components, json children, bool active) {
    // A braced list of one may arrive as that one item (compilers differ): wrap it again; an
    // empty brace arrives as null and stands for an empty list.
    if (components.is_object()) components = json::array({components});
    // Not only null: a bare string or number is also silently replaced by an empty list.
    if (!components.is_array()) components = json::array();
    if (children.is_object()) children = json::array({children});
    if (!children.is_array()) children = json::array();
    json o = {{"name", name}, {"components", components}, {"children", children}};
    // The key is written only when false, so its absence means active.
    if (!active) o["active"] = false;
    return o;
}

json Persistentes(const PersistentesDeTeste& opcoes) {
    json children = json::array();
    json sons = json::array();
    for (int i = 0; i < kQtdGameSons; ++i) {
        std::string nome = NomeGameSom(static_cast<GameSom>(i));
        children.push_back(Obj(nome, {{{"type", "AudioSource"}, {"id", nome}}}));
        // Entry i is the path of GameSom i; the prefix must match the root's name below.
        sons.push_back("Persistentes/" + nome);
    }
    children.push_back(Obj("FX", {{{"type", "AudioSource"}, {"id", "button1"}}}));
    if (opcoes.musica) children.push_back(Obj("Musica", {{{"type", "AudioSource"}, {"id", "music"}}}));
    json cena = {{"type", "CenaAtual"}};
    if (!opcoes.coresFundo.empty()) {
        json cores = json::array();
        for (const Color& c : opcoes.coresFundo) cores.push_back({c.r, c.g, c.b, c.a});
        cena["CorFundoTela"] = cores;
    }
    json audio = {{"type", "ControleDeAudio"}, {"sonsBtn", {"", "", ""}}, {"sonsFX", "Persistentes/FX"}, {"SonsGame", sons}};
    // Written under the same condition as the child, so the path always has its object.
    if (opcoes.musica) audio["Musica"] = "Persistentes/Musica";
    return Obj("Persistentes", {cena, {{"type", "SalvarDados"}}, audio}, children);
}

}  // namespace zb::test
