/*
 * Turns the JSON description of a level into the JSON of a playable scene. BuildLevel hands the
 * description to a Construtor, whose Construir checks it and adds the objects part by part; later
 * parts use what earlier ones recorded, so the order of the calls matters. Most objects are
 * written as a template name plus overrides, while a lock is a full, edited copy of its template.
 * Any refusal is thrown as Falha and leaves BuildLevel as an error text and an empty result.
 * RegisterLevelBuilder offers all this to the engine as a source of scenes.
 */
#include "levels/LevelBuilder.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <sstream>

#include "locks/TravaNew.h"
#include "platform/core/ContentJson.h"
#include "platform/core/Engine.h"
#include "platform/core/Math.h"
#include "shared/Cenario.h"

namespace zb::level {

using nlohmann::json;

namespace {

// Also the extra length of each pipe: half of it runs past either end, which closes the corners.
constexpr float kLarguraCano = 0.6f;          // pipe width, world units
constexpr float kMesmoPonto = 0.01f;          // pipe ends closer than this share one fitting, world units
constexpr int kOrdemJunta = 2;                // fittings: over every pipe (1), with the junctions, under the
                                              // gas lines, which are made later in play and so draw after them
constexpr float kTamanhoCamera = 8.0f;        // half the visible height, world units
constexpr float kVelGasPadrao = 0.04f;        // gas head speed, world units per frame
constexpr float kGrausPorRadiano = 57.2957795f;
// Together with the camera's visible height this gives the world size of one interface pixel, see
// Estoque.
constexpr float kAlturaReferencia = 1920.0f;  // the level interface's reference height, pixels
// The handle stock's box in the level interface (its "Puxadores" group), reference pixels.
constexpr Vec2 kEstoqueUi{-370, -850};
constexpr Vec2 kTamanhoEstoqueUi{240, 110};
constexpr float kRaioReserva = 0.15f;   // the spare handle's trigger, world units
// Bounds on what a description may ask for. A description is outside input to the level tools, and
// every count below drives a loop or a copy of a template, so each is refused above a bound that
// leaves ample room over the shipped levels (at most 4 of anything, 9 pieces, coordinates within 5).
constexpr float kMaxCoordenada = 1000.0f;  // any point or size, world units
constexpr double kMaxNumero = 1.0e6;       // any other number (speeds, angles, forces)
constexpr std::size_t kMaxItens = 64;      // entries of any list of the description
constexpr std::size_t kMaxPecas = 64;      // pieces of one path
constexpr float kMaxLadoZona = 50.0f;      // a force zone's side, world units: about 3,000 chevrons at most
constexpr float kMaxCamera = 1000.0f;      // the camera's half height, world units
constexpr int kMaxGuias = 64;              // steps of one lock's travel
// Mask with the one bit of a layer: Bit(3) is 8, and ~Bit(3) is every layer except 3.
constexpr int Bit(int camada) { return 1 << camada; }

/// A failed build: the message names the level and the item.
struct Falha {
    // Thrown by Erro and caught in BuildLevel, so it does not leave this source file.
    std::string texto;
};

// Builds one scene from one description. The maps and lists below fill up during Construir and are
// not reset, so each build needs a new object.
class Construtor {
public:
    Construtor(const json& d, std::filesystem::path content) : d_(d), content_(std::move(content)) {
        // Runs before the description is checked, so it must cope with anything: a description
        // that is no object, or a name that is not text, gives "level".
        nome_ = d.is_object() && d.contains("name") && d["name"].is_string() ? d["name"].get<std::string>() : "level";
    }

    json Construir();

private:
    // Being [[noreturn]], it lets callers use a value straight after the check that guards it. The
    // text reads like "Fase3: lock 2: needs "at"".
    [[noreturn]] void Erro(const std::string& item, const std::string& texto) const {
        throw Falha{nome_ + ": " + item + ": " + texto};
    }

    Vec2 Ponto(const json& j, const std::string& item, const char* chave) const {
        if (!j.contains(chave)) Erro(item, std::string("needs \"") + chave + "\"");
        return Ponto(j[chave], item + " " + chave);
    }
    /// A point or a size, each part finite and within kMaxCoordenada (so no float or int built
    /// from it overflows).
    Vec2 Ponto(const json& v, const std::string& item) const {
        if (!v.is_array() || v.size() != 2 || !v[0].is_number() || !v[1].is_number())
            Erro(item, "a point must be [x, y]");
        // The test is a negated <= on purpose: a NaN fails every comparison and is refused here
        // too, which a plain > would let through.
        for (const json& c : v)
            if (!(std::fabs(c.get<double>()) <= kMaxCoordenada))
                Erro(item, "lies beyond " + std::to_string(static_cast<int>(kMaxCoordenada)) + " world units");
        return {v[0].get<float>(), v[1].get<float>()};
    }
    // A missing key gives `padrao` without a range check. kMaxNumero is only the outer bound;
    // callers with a tighter range test the result themselves.
    float Numero(const json& j, const char* chave, float padrao, const std::string& item) const {
        if (!j.contains(chave)) return padrao;
        if (!j[chave].is_number()) Erro(item, std::string("\"") + chave + "\" must be a number");
        const double v = j[chave].get<double>();
        if (!(std::fabs(v) <= kMaxNumero)) Erro(item, std::string("\"") + chave + "\" is out of range");
        return static_cast<float>(v);
    }
    /// The list under `chave` (an empty one when it is left out), of at most `max` entries.
    const json& Lista(const json& j, const char* chave, const std::string& item, std::size_t max = kMaxItens) const {
        // Static because the function returns a reference: an empty list made on the spot would be
        // gone before the caller's loop began.
        static const json kVazia = json::array();
        if (!j.contains(chave)) return kVazia;
        const json& v = j[chave];
        if (!v.is_array()) Erro(item, std::string("\"") + chave + "\" must be a list");
        if (v.size() > max) Erro(item, std::string("\"") + chave + "\" lists more than " + std::to_string(max) + " entries");
        return v;
    }
    /// A whole number (a count, or seconds): a fraction is dropped; a value no int holds is refused.
    int Inteiro(const json& j, const char* chave, int padrao, const std::string& item) const {
        if (!j.contains(chave)) return padrao;
        if (!j[chave].is_number()) Erro(item, std::string("\"") + chave + "\" must be a number");
        const double v = j[chave].get<double>();
        // The bounds are one wider than int because the cast drops the fraction: 2147483647.9
        // still becomes 2147483647, while 2147483648 is refused. Casting a value that does not fit
        // would be undefined.
        if (!(v > std::numeric_limits<int>::min() - 1.0 && v < std::numeric_limits<int>::max() + 1.0))
            Erro(item, std::string("\"") + chave + "\" is out of range");
        return static_cast<int>(v);
    }
    // Does not convert: 0, 1 and "true" are refused, so a mistyped switch shows up as an error.
    bool Logico(const json& j, const char* chave, bool padrao, const std::string& item) const {
        if (!j.contains(chave)) return padrao;
        if (!j[chave].is_boolean()) Erro(item, std::string("\"") + chave + "\" must be true or false");
        return j[chave].get<bool>();
    }
    // Refuses a misspelt key, which would otherwise quietly leave its default in place. Keys that
    // begin with "//" pass, so a description can carry remarks. It also makes sure that `j` is an
    // object before the caller looks keys up in it.
    void ChavesConhecidas(const json& j, const std::set<std::string>& conhecidas, const std::string& item) const {
        if (!j.is_object()) Erro(item, "must be an object");
        for (auto& [k, v] : j.items())
            if (!conhecidas.count(k) && k.rfind("//", 0) != 0) Erro(item, "unknown key \"" + k + "\"");
    }
    // Reads each template once and keeps it. The reference stays valid while others are added,
    // since a std::map does not move its entries. A caller that wants to change the template must
    // take a copy, as Trava does, or the next lock would start from the changed one.
    const json& Template(const std::string& nome) {
        auto it = templates_.find(nome);
        if (it != templates_.end()) return it->second;
        std::string porque;
        std::optional<json> j = ReadContentJson(content_ / "templates" / (nome + ".json"), porque);
        // A file that is not there and a file that cannot be used get different messages, because
        // the remedy differs.
        if (!j && porque == kNoSuchContentFile) Erro("template " + nome, "missing (templates/" + nome + ".json)");
        if (!j) Erro("template " + nome, "templates/" + nome + ".json: " + porque);
        if (!j->is_object()) Erro("template " + nome, "is not a JSON object");
        return templates_.emplace(nome, std::move(*j)).first->second;
    }
    // Tests only that the file exists; its content is not read.
    bool TemTemplate(const std::string& nome) const {
        return std::filesystem::exists(content_ / "templates" / (nome + ".json"));
    }

    json Camera();
    json Fundo();
    json Controle();
    json Interface();
    void Herois(json& objetos);
    json Estoque();
    json TutorialDaFase();
    void Caminhos(json& objetos);
    json Peca(const json& peca, const std::string& item, Vec2& anterior, int caminho, std::string& idY);
    json Tubo(Vec2 de, Vec2 ate) const;
    json Trava(const json& t, int n);
    json Copia(const std::string& templ, const std::string& nome, Vec2 pos) const;

    // A reference, not a copy: the description must outlive this object.
    const json& d_;
    std::filesystem::path content_;
    std::string nome_;
    std::map<std::string, json> templates_;
    std::map<std::string, std::string> juncoes_;   // id of a "CanoEmY" piece -> its scene path
    std::map<int, std::string> cabecas_;          // path number -> scene path of its gas head
    // Filled by Peca while the paths are built in order, so a path can start only under a junction
    // that came before it.
    std::map<std::string, Vec2> centroJuncao_;     // id -> the junction's own point
    // Mutable because Tubo is const yet has to remember where it put a fitting. Path pieces and
    // the extra pipes share the list.
    mutable std::vector<Vec2> juntas_;             // points that already carry a pipe fitting
    Cenario cenario_ = CenarioPadrao();            // where the level is played: its wall and pipes
    std::vector<bool> semArco_;                    // per lock (from 0): it waits for a spare handle
};

// ---- templates inlined into the scene ----------------------------------------------------------

/// Every path of a node below `node` (by names), "" for the node itself.
void ColetarCaminhos(const json& node, const std::string& prefixo, std::set<std::string>& out) {
    // A root with a child "A" that holds a child "B" gives "", "A" and "A/B". Siblings with the
    // same name fall together into one entry.
    out.insert(prefixo);
    if (!node.contains("children")) return;
    for (const json& c : node["children"]) {
        std::string nome = c.value("name", "GameObject");
        ColetarCaminhos(c, prefixo.empty() ? nome : prefixo + "/" + nome, out);
    }
}

/// Turns the template-relative references of the components into scene paths under `raiz`.
void ReescreverReferencias(json& node, const std::set<std::string>& caminhos, const std::string& raiz) {
    // With `raiz` "Trava2", "." becomes "Trava2" and a node path "A/B" becomes "Trava2/A/B"; other
    // text, such as a sprite name, stays. The text alone decides, so a template field that is no
    // reference must not equal the path of one of its nodes.
    auto reescrever = [&](json& v) {
        if (!v.is_string()) return;
        std::string s = v.get<std::string>();
        if (s == ".") v = raiz;
        else if (!s.empty() && caminhos.count(s)) v = raiz + "/" + s;
    };
    if (node.contains("components"))
        for (json& comp : node["components"])
            for (auto& [k, v] : comp.items()) {
                if (k == "type") continue;
                // Goes one level into a list and no further: text inside an object held by a field
                // is left alone.
                if (v.is_array())
                    for (json& item : v) reescrever(item);
                else
                    reescrever(v);
            }
    // The same `caminhos` and `raiz` go down unchanged, since references count from the template's
    // root and not from the node that holds them.
    if (node.contains("children"))
        for (json& c : node["children"]) ReescreverReferencias(c, caminhos, raiz);
}

// Follows the names one by one and takes the first child that matches; an empty path gives the
// root itself. The result points into `raiz`, so adding or removing nodes in a list on the way to
// it can leave it dangling.
json* No(json& raiz, const std::string& caminho) {
    json* atual = &raiz;
    std::stringstream ss(caminho);
    std::string parte;
    while (std::getline(ss, parte, '/')) {
        if (!atual->contains("children")) return nullptr;
        json* achado = nullptr;
        for (json& c : (*atual)["children"])
            if (c.value("name", "") == parte) {
                achado = &c;
                break;
            }
        if (!achado) return nullptr;
        atual = achado;
    }
    return atual;
}

// Finds the first component of the type, or null. The pointer goes into `node` and lasts until its
// component list changes size.
json* Componente(json& node, const std::string& tipo) {
    if (!node.contains("components")) return nullptr;
    for (json& c : node["components"])
        if (c.value("type", "") == tipo) return &c;
    return nullptr;
}

// The outer braces hold pairs that start with a string, so nlohmann reads them as an object, while
// {x, y, 0} becomes an array. Both lists are present even when empty.
json Obj(const std::string& nome, Vec2 pos = {}, json componentes = json::array(), json filhos = json::array()) {
    return {{"name", nome}, {"position", {pos.x, pos.y, 0}}, {"components", std::move(componentes)},
            {"children", std::move(filhos)}};
}

/// What the player sees of a force zone: its field stretched over the zone and chevrons that point
/// the way it blows (they turn round with it), about one per unit of its area.
json VistaDaZona(Vec2 tamanho, float angulo) {
    // Fixes the count: a 2 x 1 zone gets int(2 / 0.9) = 2 columns and int(1 / 0.9) = 1 row. The
    // max with 1 below keeps one chevron in a zone narrower than the step.
    constexpr float kPasso = 0.9f;  // world units between two chevrons
    json filhos = json::array(
        {Obj("Campo", {}, json::array({{{"type", "SpriteRenderer"}, {"sprite", "zona_forca"}, {"size", {tamanho.x, tamanho.y}}}}))});
    int nx = std::max(1, static_cast<int>(tamanho.x / kPasso));
    int ny = std::max(1, static_cast<int>(tamanho.y / kPasso));
    for (int i = 0; i < nx; ++i)
        for (int j = 0; j < ny; ++j) {
            // Centres the grid on the zone, with equal cells that fill it: two columns over a
            // width of 2 lie at x = -0.5 and 0.5.
            Vec2 em{(static_cast<float>(i) - (nx - 1) * 0.5f) * tamanho.x / nx, (static_cast<float>(j) - (ny - 1) * 0.5f) * tamanho.y / ny};
            json seta = Obj("Seta", em,
                            json::array({{{"type", "SpriteRenderer"}, {"sprite", "zona_forca_seta"}, {"sortingOrder", 1}},
                                         {{"type", "SetaDaZona"}}}));
            // Only the starting direction; SetaDaZona sets the rotation again from the zone's
            // current force.
            seta["rotation"] = angulo;
            filhos.push_back(seta);
        }
    return filhos;
}

// ---- the scene -------------------------------------------------------------------------------

json Construtor::Construir() {
    // Adds the parts in an order that later parts rely on. Caminhos records the gas heads that the
    // junctions switch on, and the locks record which of them lack a handle, which decides on the
    // stock and lets the tutorial check its lock.
    if (!d_.is_object()) Erro("description", "must be a JSON object");
    ChavesConhecidas(d_, {"name", "tempo", "QtdPuxadores", "camera", "paths", "locks", "hero", "enemies", "leaks",
                          "junctions", "forces", "pipes", "tutorial"},
                     "description");
    // The setting follows from the level's number ("Fase31"); a level built under another name
    // is played in the first one.
    std::string porque;
    std::optional<std::vector<Cenario>> cenarios = LoadCenarios(content_, porque);
    if (!cenarios) Erro("setting", porque);
    // Must be set before Fundo and the first Tubo, which take their sprites from it.
    cenario_ = CenarioDaFase(*cenarios, NumeroDaFase(nome_));
    json objetos = json::array();
    objetos.push_back(Camera());
    objetos.push_back(Fundo());
    // Comes before the extra pipes, so where both meet at a point the path's pipe carries the
    // fitting.
    Caminhos(objetos);

    if (d_.contains("pipes")) {
        // Pipes for show: this object is only named "Canos" and carries no component, and no gas
        // head takes way points from it.
        json canos = Obj("Canos");
        int i = 0;
        for (const json& c : Lista(d_, "pipes", "pipes")) {
            std::string item = "pipe " + std::to_string(++i);
            ChavesConhecidas(c, {"from", "to"}, item);
            canos["children"].push_back(Tubo(Ponto(c, item, "from"), Ponto(c, item, "to")));
        }
        objetos.push_back(canos);
    }

    if (d_.contains("locks")) {
        int n = 0;
        // Counting from 1 gives the object name "Trava" + n; the same lock is entry n - 1 of
        // semArco_.
        for (const json& t : Lista(d_, "locks", "locks")) objetos.push_back(Trava(t, ++n));
    }

    Herois(objetos);
    // Lista takes a missing or empty list as valid, so a list the level cannot do without is
    // tested first.
    if (!d_.contains("enemies") || !d_["enemies"].is_array() || d_["enemies"].empty())
        Erro("enemies", "every level needs at least one");
    int n = 0;
    for (const json& e : Lista(d_, "enemies", "enemies")) {
        std::string item = "enemy " + std::to_string(++n);
        ChavesConhecidas(e, {"at"}, item);
        objetos.push_back(Copia("Inimigo", "Inimigo" + std::to_string(n), Ponto(e, item, "at")));
    }

    n = 0;
    if (d_.contains("leaks"))
        for (const json& v : Lista(d_, "leaks", "leaks")) {
            std::string item = "leak " + std::to_string(++n);
            ChavesConhecidas(v, {"at", "size", "GasTela"}, item);
            json o = Copia("Vazamento", "Vazamento" + std::to_string(n), Ponto(v, item, "at"));
            Vec2 size = v.contains("size") ? Ponto(v["size"], item + " size") : Vec2{1, 1};
            // Holds just the values that differ from the template. A leak without "GasTela" ends
            // the level, as the default here is true.
            o["override"] = {{{"component", "VazamentoGas"}, {"fields", {{"GasTela", Logico(v, "GasTela", true, item)}}}},
                             {{"component", "BoxCollider2D"}, {"fields", {{"size", {size.x, size.y}}}}}};
            objetos.push_back(o);
        }

    n = 0;
    if (d_.contains("junctions"))
        for (const json& j : Lista(d_, "junctions", "junctions")) {
            std::string item = "junction " + std::to_string(++n);
            ChavesConhecidas(j, {"at", "radius", "linhas"}, item);
            json linhas = json::array();
            if (!j.contains("linhas") || !j["linhas"].is_array() || j["linhas"].empty())
                Erro(item, "needs \"linhas\", the paths whose gas it switches on");
            for (const json& l : Lista(j, "linhas", item)) {
                if (!l.is_number_integer()) Erro(item, "\"linhas\" lists path numbers");
                // Finds heads by path number, so Caminhos must have run. An unknown number is
                // refused here instead of leaving a dead reference in the scene.
                auto it = cabecas_.find(l.get<int>());
                if (it == cabecas_.end()) Erro(item, "switches on path " + std::to_string(l.get<int>()) + ", which does not exist");
                // Path 2 gives "/Gas2", or "/Caminho1/CanoEmY/Gas2" when its head hangs under the
                // junction piece of path 1.
                linhas.push_back("/" + it->second);
            }
            json o = Copia("Juncao", "Juncao" + std::to_string(n), Ponto(j, item, "at"));
            o["override"] = {{{"component", "AtivarLinha"}, {"fields", {{"linhas", linhas}}}},
                             {{"component", "CircleCollider2D"}, {"fields", {{"radius", Numero(j, "radius", 0.3f, item)}}}}};
            objetos.push_back(o);
        }

    n = 0;
    if (d_.contains("forces"))
        for (const json& f : Lista(d_, "forces", "forces")) {
            std::string item = "force zone " + std::to_string(++n);
            ChavesConhecidas(f, {"at", "size", "forceMagnitude", "forceAngle"}, item);
            json o = Copia("ZonaDeForca", "AreaDeVel" + std::to_string(n), Ponto(f, item, "at"));
            // Ponto would allow a size of zero, a negative one or one up to 1000, hence the
            // tighter test that follows.
            Vec2 size = f.contains("size") ? Ponto(f["size"], item + " size") : Vec2{1, 1};
            // The zone's chevrons are one object each: the side bounds their number.
            if (!(size.x > 0 && size.y > 0 && size.x <= kMaxLadoZona && size.y <= kMaxLadoZona))
                Erro(item, "\"size\" must be above 0 and at most " + std::to_string(static_cast<int>(kMaxLadoZona)) +
                               " world units on each side");
            o["override"] = {{{"component", "AreaEffector2D"},
                              {"fields", {{"forceMagnitude", Numero(f, "forceMagnitude", 1, item)},
                                          {"forceAngle", Numero(f, "forceAngle", 0, item)}}}},
                             {{"component", "BoxCollider2D"}, {"fields", {{"size", {size.x, size.y}}}}}};
            // Read with the same default as the effector's angle above; the two must agree, or the
            // chevrons would start out pointing another way than the field.
            o["children"] = VistaDaZona(size, Numero(f, "forceAngle", 0, item));
            objetos.push_back(o);
        }

    objetos.push_back(Interface());
    int puxadores = Inteiro(d_, "QtdPuxadores", 0, "QtdPuxadores");
    if (puxadores < 0) Erro("QtdPuxadores", "the spare handles cannot be fewer than 0");
    // The stock appears only when it can be of use: at least one spare handle and at least one
    // lock without its own. Two spares with every lock fitted give no stock object.
    if (puxadores > 0 && std::find(semArco_.begin(), semArco_.end(), true) != semArco_.end()) objetos.push_back(Estoque());
    if (d_.contains("tutorial")) objetos.push_back(TutorialDaFase());
    // Last: the controller finds the other objects in its scene-start step, and objects later
    // in the file are not switched on yet at that point.
    objetos.push_back(Controle());
    return {{"objects", objetos}};
}

// Writes a reference to the template by name and does not open its file, so a missing template
// does not fail the build at this point.
json Construtor::Copia(const std::string& templ, const std::string& nome, Vec2 pos) const {
    return {{"template", templ}, {"name", nome}, {"position", {pos.x, pos.y, 0}}};
}

// Makes two cameras with the same size and opposite layer masks, so the gas image lies exactly
// over the main picture and no layer is drawn by both. The gas camera needs its clear background:
// MetaballCameraEffect reads the image's alpha as gas cover, and an opaque background would fill
// the whole screen with gas.
json Construtor::Camera() {
    float tamanho = Numero(d_, "camera", kTamanhoCamera, "camera");
    if (tamanho <= 0 || tamanho > kMaxCamera)
        Erro("camera", "the half height must be above 0 and at most " + std::to_string(static_cast<int>(kMaxCamera)));
    json principal = Obj("Main Camera", {}, json::array({{{"type", "Camera"},
                                                         {"orthographicSize", tamanho},
                                                         {"depth", 0},
                                                         {"cullingMask", ~Bit(kCamadaBolhas)}}}));
    principal["tag"] = "MainCamera";
    // The gas bodies are drawn by a camera of their own, whose image the gas effect turns into
    // one soft mass over what the main camera drew.
    json gas = Obj("CameraGas", {}, json::array({{{"type", "Camera"},
                                                 {"orthographicSize", tamanho},
                                                 {"depth", 1},
                                                 {"backgroundColor", {0, 0, 0, 0}},
                                                 {"cullingMask", Bit(kCamadaBolhas)}},
                                                // bright lime with a wide soft rim, so the mass glows at its edge
                                                {{"type", "MetaballCameraEffect"}, {"bgCamera", "Main Camera"},
                                                 {"corGas", "#a4ec40e6"}, {"borda", 0.2}}}));
    // As a child with no offset, the gas camera follows the main one.
    principal["children"].push_back(gas);
    return principal;
}

// The order of -100 puts the picture behind the rest, such as the pipes at 1 and the fittings at
// 2.
json Construtor::Fundo() {
    return Obj("FundoDeTela", {}, json::array({{{"type", "SpriteRenderer"}, {"sprite", cenario_.fundo}, {"sortingOrder", -100}}}));
}

json Construtor::Controle() {
    json c = {{"type", "ControleDeJogo"}};
    // Inteiro drops the fraction before the test below, so a time of 0.5 seconds becomes 0 and is
    // refused.
    int tempo = Inteiro(d_, "tempo", 40, "tempo");
    if (tempo <= 0) Erro("tempo", "the level time must be above 0 seconds");
    c["tempo"] = tempo;
    c["QtdPuxadores"] = Inteiro(d_, "QtdPuxadores", 0, "QtdPuxadores");
    // The two effects are optional: without the template file the field is left out and keeps the
    // component's own default.
    if (TemTemplate("Confetes")) c["Confetes"] = "Confetes";
    if (TemTemplate("GasTela")) c["GasTela"] = "GasTela";
    return Obj("ControleDeJogo", {}, json::array({c}));
}

json Construtor::Interface() {
    if (TemTemplate("CanvasLevel")) return {{"template", "CanvasLevel"}, {"name", "CanvasLevel"}};
    // Until the level's own interface exists: the timer the level controller needs.
    json texto = Obj("TxtTempo", {}, json::array({{{"type", "RectTransform"}, {"size", {260, 90}}},
                                                 {{"type", "Text"}, {"text", ""}, {"fontSize", 64}, {"bold", true}}}));
    json imagem = Obj("ImgTempo", {0, 850},
                      json::array({{{"type", "RectTransform"}, {"size", {320, 110}}},
                                   {{"type", "Image"}, {"color", "#1d3b4fcc"}, {"fillMethod", 1}, {"raycastTarget", false}}}),
                      json::array({texto}));
    return Obj("CanvasLevel", {}, json::array({{{"type", "Canvas"}}}), json::array({imagem}));
}

void Construtor::Herois(json& objetos) {
    if (!d_.contains("hero")) Erro("hero", "every level needs one");
    // One hero as an object, or several as a list; each is tagged "Hero" and counted.
    const json& h = d_["hero"];
    // A single hero is wrapped into a list so that one loop serves both forms. json::array is
    // spelt out because nlohmann may read plain braces around one value as that value itself.
    json lista = h.is_array() ? Lista(d_, "hero", "hero") : json::array({h});
    if (lista.empty()) Erro("hero", "every level needs one");
    int n = 0;
    for (const json& um : lista) {
        ++n;
        std::string item = lista.size() > 1 ? "hero " + std::to_string(n) : "hero";
        ChavesConhecidas(um, {"at"}, item);
        // The first hero is named "Hero" without a number, the next ones "Hero2", "Hero3" and so
        // on.
        objetos.push_back(Copia("Hero", n == 1 ? "Hero" : "Hero" + std::to_string(n), Ponto(um, item, "at")));
    }
}

// Called only when the level has spare handles and a lock to put them on. Camera has already
// refused a "camera" value of zero or less, so the scale below is positive.
json Construtor::Estoque() {
    // The stock lies in the world under the interface's counter box, whose images let the press
    // through; the spare handle rides on the pointer in world units from there.
    float porPixel = 2.0f * Numero(d_, "camera", kTamanhoCamera, "camera") / kAlturaReferencia;
    // Turns interface pixels into world units. With the default camera one pixel is 2 * 8 / 1920 =
    // 0.00833 units, so the stock lies at about (-3.08, -7.08) and measures 2 x 0.92. A larger
    // camera value scales both, which keeps the stock under its counter box.
    Vec2 em{kEstoqueUi.x * porPixel, kEstoqueUi.y * porPixel};
    json reserva = Obj("PuxadorReserva", {},
                       json::array({{{"type", "SpriteRenderer"}, {"sprite", "ui_puxador"}, {"sortingOrder", 60},
                                     {"size", {0.6, 0.6}}},
                                    {{"type", "CircleCollider2D"}, {"isTrigger", true}, {"radius", kRaioReserva}},
                                    {{"type", "AtivarLocalPuxador"}}}));
    reserva["tag"] = "ArcoPuxador";
    // The spare starts switched off; UsarPuxador below gets its scene path, which has to match the
    // two object names.
    reserva["active"] = false;
    return Obj("EstoquePuxador", em,
               json::array({{{"type", "BoxCollider2D"},
                             {"isTrigger", true},
                             {"size", {kTamanhoEstoqueUi.x * porPixel, kTamanhoEstoqueUi.y * porPixel}}},
                            {{"type", "UsarPuxador"}, {"Puxador", "EstoquePuxador/PuxadorReserva"}}}),
               json::array({reserva}));
}

// Checks the lesson against the locks already built, then lays out its panel, arrow and hand. It
// must run after the locks, because semArco_ tells both how many there are and which one lacks a
// handle.
json Construtor::TutorialDaFase() {
    const json& t = d_["tutorial"];
    const std::string item = "tutorial";
    ChavesConhecidas(t, {"lock", "travas"}, item);
    // Gives back the lock number counted from 1, checked against the locks built so far; subtract
    // 1 to index semArco_.
    auto trava = [&](const json& v) {
        if (!v.is_number_integer()) Erro(item, "locks are named by their number");
        int n = v.get<int>();
        if (n < 1 || n > static_cast<int>(semArco_.size())) Erro(item, "lock " + std::to_string(n) + " does not exist");
        return n;
    };
    if (!t.contains("lock")) Erro(item, "needs \"lock\", the lock it teaches on");
    int ensinada = trava(t["lock"]);
    // The lesson is about fitting a handle, so a lock that already has one would leave nothing to
    // do; for the same reason the level must hold a spare.
    if (!semArco_[static_cast<std::size_t>(ensinada - 1)]) Erro(item, "its lock must start without a handle");
    if (Inteiro(d_, "QtdPuxadores", 0, "QtdPuxadores") < 1)
        Erro(item, "needs a spare handle to teach with (\"QtdPuxadores\")");
    json travas = json::array();
    if (t.contains("travas")) {
        if (!t["travas"].is_array()) Erro(item, "\"travas\" lists lock numbers");
        for (const json& v : Lista(t, "travas", item)) {
            int n = trava(v);
            // Only the taught lock is kept out of the list; a number given twice is passed on
            // twice.
            if (n == ensinada) Erro(item, "the lock it teaches on cannot also be kept closed");
            travas.push_back("Trava" + std::to_string(n));
        }
    }
    // These images do not take presses, so one lying over the button leaves the press to the
    // button's own image.
    auto img = [](const std::string& nome, Vec2 pos, Vec2 tam, const char* sprite, bool ativo = true) {
        json o = Obj(nome, pos,
                     json::array({{{"type", "RectTransform"}, {"size", {tam.x, tam.y}}},
                                  {{"type", "Image"}, {"sprite", sprite}, {"raycastTarget", false}}}));
        if (!ativo) o["active"] = false;
        return o;
    };
    json texto = Obj("TxtTuto", {0, 40},
                     json::array({{{"type", "RectTransform"}, {"size", {780, 200}}},
                                  {{"type", "Text"}, {"text", ""}, {"fontSize", 52}, {"color", "#1b2a38"}, {"bold", true},
                                   {"alignment", 1}}}));
    // Its three pictures share one spot: ImgProximo and ImgBrilho start switched on and ImgOk
    // starts off.
    json botao = Obj("BtnTuto", {0, -150},
                     json::array({{{"type", "RectTransform"}, {"size", {150, 150}}},
                                  {{"type", "Image"}, {"sprite", "ui_botao_verde"}},
                                  {{"type", "Button"},
                                   {"onClick", {{{"target", "Tutorial"}, {"method", "FecharPainelTuto"}}}}}}),
                     json::array({img("ImgProximo", {0, 0}, {100, 100}, "ui_btn_tuto_proximo"),
                                  img("ImgBrilho", {0, 0}, {130, 130}, "ui_brilho"),
                                  img("ImgOk", {0, 0}, {100, 100}, "ui_btn_tuto_ok", false)}));
    json painel = Obj("PainelMsgTuto", {0, 330},
                      json::array({{{"type", "RectTransform"}, {"size", {900, 460}}},
                                   {{"type", "Image"}, {"sprite", "ui_painel_tuto"}}}),
                      json::array({texto, botao}));
    // Starts hidden, like the arrow and the hand below.
    painel["active"] = false;
    // An image that starts switched off, with an Animator added to the components that `img` gave
    // it.
    auto animado = [&](const std::string& nome, const char* sprite, Vec2 tam, const char* animacao) {
        json o = img(nome, {0, 0}, tam, sprite, false);
        o["components"].push_back({{"type", "Animator"}, {"controller", animacao}, {"defaultState", "New State"}});
        return o;
    };
    // Scene paths are built from object names, so renaming an object above means changing the path
    // here and in the fields below.
    const std::string b = "Tutorial/PainelMsgTuto/BtnTuto/";
    json c = {{"type", "Tutorial"},
              {"PainelMsgTuto", "Tutorial/PainelMsgTuto"},
              {"txtTuto", "Tutorial/PainelMsgTuto/TxtTuto"},
              {"mao", "Tutorial/Mao"},
              {"Seta", "Tutorial/Seta"},
              {"travas", travas},
              {"travaTuto", "Trava" + std::to_string(ensinada)},
              {"imgBtn", {b + "ImgProximo", b + "ImgBrilho", b + "ImgOk"}}};
    // A canvas of its own above the level interface: the panel, the arrow and the hand.
    json o = Obj("Tutorial", {},
                 json::array({{{"type", "RectTransform"}, {"size", {1080, 1920}}},
                              {{"type", "Canvas"}, {"sortingOrder", 20}},
                              c}),
                 json::array({painel, animado("Seta", "ui_seta", {140, 140}, "TutoSeta"),
                              animado("Mao", "ui_mao", {150, 180}, "TutoMao")}));
    return o;
}

// Describes a pipe by its centre, its turn and its length. From (0, 0) to (0, 3) it lies at (0,
// 1.5), turned 90 degrees, 3.6 long and 0.6 wide, with its fittings at x = -1.5 and 1.5 in its own
// frame. Two equal ends give a square of 0.6 with no turn.
json Construtor::Tubo(Vec2 de, Vec2 ate) const {
    Vec2 d = ate - de;
    float comprimento = d.Length();
    Vec2 meio{(de.x + ate.x) * 0.5f, (de.y + ate.y) * 0.5f};
    json o = Copia("Cano", "Tubo", meio);
    o["rotation"] = std::atan2(d.y, d.x) * kGrausPorRadiano;
    // Picture and collider share this size, so what is seen is also what is touched.
    json tamanho = {comprimento + kLarguraCano, kLarguraCano};
    o["override"] = {{{"component", "SpriteRenderer"}, {"fields", {{"size", tamanho}, {"sprite", cenario_.cano}}}},
                     {{"component", "BoxCollider2D"}, {"fields", {{"size", tamanho}}}}};
    // A fitting covers the seam where pipes meet, one per point however many pipes end there, in
    // the pipe's local frame (x along the pipe).
    for (auto [ponta, x] : {std::pair{de, -comprimento * 0.5f}, std::pair{ate, comprimento * 0.5f}}) {
        // For a path (0, 0), (0, 3), (2, 3) the second pipe adds a fitting at (2, 3) only, since
        // (0, 3) is already in the list. `p = ponta` makes a copy because a structured binding
        // could not be captured by lambdas before C++20.
        bool feita = std::any_of(juntas_.begin(), juntas_.end(), [&, p = ponta](Vec2 j) { return (j - p).Length() < kMesmoPonto; });
        if (feita) continue;
        juntas_.push_back(ponta);
        // Copia sets no "children"; nlohmann creates the key as null here and push_back turns it
        // into a list.
        o["children"].push_back(Obj("Junta", {x, 0}, json::array({{{"type", "SpriteRenderer"}, {"sprite", cenario_.junta}, {"sortingOrder", kOrdemJunta}}})));
    }
    return o;
}

// Builds one piece with its way points and pipes. `anterior` goes both ways: it comes in as the
// end of the previous piece and leaves as the last point of this one, which chains the pieces.
// `idY` is set by a "Y" piece only. The object and child names are the ones
// MoverTrail::PontosDoCaminho looks for, so they must change together.
json Construtor::Peca(const json& peca, const std::string& item, Vec2& anterior, int caminho, std::string& idY) {
    ChavesConhecidas(peca, {"cano", "to", "juncao", "id"}, item);
    std::string tipo = peca.value("cano", "");
    json filhos = json::array();
    std::vector<Vec2> pontos;
    std::string nome;
    // Wants exactly `qtd` points, so the indexes 0 and 1 used after it are there.
    auto lista = [&](std::size_t qtd) {
        if (!peca.contains("to") || !peca["to"].is_array() || peca["to"].size() != qtd)
            Erro(item, "\"to\" must list " + std::to_string(qtd) + " points");
        for (std::size_t i = 0; i < qtd; ++i) pontos.push_back(Ponto(peca["to"][i], item + " to"));
    };
    if (tipo == "reto") {
        nome = "Cano";
        pontos.push_back(Ponto(peca, item, "to"));
        filhos.push_back(Obj("PosLinha", pontos[0]));
    } else if (tipo == "U") {
        nome = "CanoEmU";
        lista(2);
        filhos.push_back(Obj("PosLinha", pontos[0]));
        filhos.push_back(Obj("PosLinha2", pontos[1]));
    } else if (tipo == "Y") {
        nome = "CanoEmY";
        lista(2);
        // The junction is where branches start. It stays out of `pontos`, so the pipes run from
        // the previous piece to the first point and on to the second, without a detour to the
        // junction.
        Vec2 centro = peca.contains("juncao") ? Ponto(peca["juncao"], item + " juncao") : pontos[0];
        filhos.push_back(Obj("PosLinha", centro));
        filhos.push_back(Obj("PosLinha1", pontos[0]));
        filhos.push_back(Obj("PosLinha2", pontos[1]));
        if (!peca.contains("id") || !peca["id"].is_string()) Erro(item, "a \"Y\" piece needs an \"id\" for its branches");
        idY = peca["id"].get<std::string>();
        // Ids are shared by all paths of the level, so a repeat would make "under" ambiguous.
        if (juncoes_.count(idY)) Erro(item, "a second piece with id " + idY);
        // This scene path is unique only because Caminhos refuses a second "Y" piece in the same
        // path.
        juncoes_[idY] = "Caminho" + std::to_string(caminho) + "/CanoEmY";
        centroJuncao_[idY] = centro;
    } else {
        Erro(item, "\"cano\" must be \"reto\", \"U\" or \"Y\"");
    }
    for (Vec2 p : pontos) {
        // A way point that lies on the previous one is kept as a point but gets no pipe of zero
        // length.
        if ((p - anterior).Length() > 0.0001f) filhos.push_back(Tubo(anterior, p));
        anterior = p;
    }
    // Pieces and their path object sit at the origin without a turn, so the children's positions
    // are world coordinates.
    json o = Obj(nome, {}, json::array({{{"type", "Canos"}}}), filhos);
    return o;
}

// Works in two passes. The first builds the pieces and fills the junction maps; the second places
// one gas head per path, some of them inside pieces from the first pass.
void Construtor::Caminhos(json& objetos) {
    if (!d_.contains("paths") || !d_["paths"].is_array() || d_["paths"].empty()) Erro("paths", "a level needs at least one");
    const json& caminhos = Lista(d_, "paths", "paths");
    // Pieces first (a branch starts under a junction piece of an earlier path), then the heads.
    std::vector<json> objs;
    std::vector<std::string> idsPorCaminho(caminhos.size());
    for (std::size_t i = 0; i < caminhos.size(); ++i) {
        int n = static_cast<int>(i) + 1;
        std::string item = "path " + std::to_string(n);
        const json& c = caminhos[i];
        ChavesConhecidas(c, {"start", "tempo", "PodeMover", "active", "under", "pieces"}, item);
        // Without a piece the head would have nowhere to travel, see MoverTrail::Start.
        if (!c.contains("pieces") || !c["pieces"].is_array() || c["pieces"].empty())
            Erro(item, "gives no way point (it has no pieces)");
        // A branch needs no "start": its first pipe leaves from the junction it names.
        Vec2 anterior = c.contains("under") ? Vec2{} : Ponto(c, item, "start");
        if (c.contains("under")) {
            std::string id = c["under"].is_string() ? c["under"].get<std::string>() : "";
            // The map holds only junctions of paths handled so far, so a path cannot start under
            // itself or under a later one.
            auto it = centroJuncao_.find(id);
            if (it == centroJuncao_.end()) Erro(item, "starts under \"" + id + "\", which is no earlier \"Y\" piece");
            anterior = it->second;
        }
        json caminho = Obj("Caminho" + std::to_string(n));
        int k = 0;
        int pecasY = 0;
        for (const json& p : Lista(c, "pieces", item, kMaxPecas)) {
            std::string idY;
            caminho["children"].push_back(Peca(p, item + " piece " + std::to_string(++k), anterior, n, idY));
            // `idY` is new for each piece, so this counts the "Y" pieces of one path.
            if (!idY.empty() && ++pecasY > 1) Erro(item, "holds more than one \"Y\" piece");
        }
        objs.push_back(caminho);
    }
    for (std::size_t i = 0; i < caminhos.size(); ++i) {
        int n = static_cast<int>(i) + 1;
        std::string item = "path " + std::to_string(n);
        const json& c = caminhos[i];
        // With both "start" and "under", the pipes leave from the junction but the head is placed
        // at "start".
        Vec2 inicio = c.contains("start") ? Ponto(c, item, "start") : Vec2{};
        // Without "start" there must be an "under" with a known id, or the first pass would have
        // failed, so the lookup finds an existing entry.
        if (!c.contains("start")) inicio = centroJuncao_[c["under"].get<std::string>()];
        json cabeca = Copia("GasCabeca", "Gas" + std::to_string(n), inicio);
        cabeca["active"] = Logico(c, "active", true, item);
        cabeca["override"] = {{{"component", "MoverTrail"},
                               {"fields", {{"tempo", Numero(c, "tempo", kVelGasPadrao, item)},
                                           {"caminho", n},
                                           {"PodeMover", Logico(c, "PodeMover", true, item)}}}}};
        if (c.contains("under")) {
            std::string id = c["under"].get<std::string>();
            // The head hangs under the junction piece; that piece's path is built above.
            std::string caminhoY = juncoes_[id];
            std::size_t barra = caminhoY.find('/');
            // The 7 is the length of "Caminho": in "Caminho12/CanoEmY" the slash is at 9, so the
            // two characters from 7 give 12. Path 12 is objs[11], because the first pass put all
            // paths in before any head was added.
            int dono = std::stoi(caminhoY.substr(7, barra - 7));
            json& pecas = objs[static_cast<std::size_t>(dono - 1)]["children"];
            // Under this parent MoverTrail::Start finds the junction and takes its PosLinha as the
            // first way point.
            for (json& p : pecas)
                if (p["name"] == "CanoEmY") p["children"].push_back(cabeca);
            // Kept as a scene path, for the junctions that switch this head on later in Construir.
            cabecas_[n] = caminhoY + "/" + cabeca["name"].get<std::string>();
        } else {
            objs.push_back(cabeca);
            cabecas_[n] = cabeca["name"].get<std::string>();
        }
    }
    for (json& o : objs) objetos.push_back(std::move(o));
}

// Edits a full copy of the lock template, since the layout reaches into its inner parts. The steps
// are: check the wiring, check the description, apply the layout, then rewrite the references.
// During the first three, paths still count from the template's root.
json Construtor::Trava(const json& t, int n) {
    std::string item = "lock " + std::to_string(n);
    ChavesConhecidas(t, {"at", "angle", "tamanhoFerro", "QtdGuias", "handle", "PosFerro", "double", "CorrigirPos", "PosCerta"},
                     item);
    json o = Template("Trava");
    std::string raiz = "Trava" + std::to_string(n);
    o["name"] = raiz;
    // Holds the paths below the root without its name, the form in which the template's components
    // refer to their parts.
    std::set<std::string> caminhos;
    ColetarCaminhos(o, "", caminhos);
    json* comp = Componente(o, "TravaNew");
    if (!comp) Erro("template Trava", "has no TravaNew on its root");
    // Every part the lock reads must be wired in the template.
    for (const char* par : {"ArcosPuxadores", "GoLimitesTras", "LocalPuxadores", "posArcos"}) {
        // A missing key gives null, which the list test below refuses like any other wrong value.
        // value() returns a copy, and the const reference keeps it alive.
        const json& v = comp->value(par, json());
        if (!v.is_array() || v.size() != 2) Erro("template Trava", std::string(par) + " needs exactly two parts");
        for (const json& p : v)
            if (!p.is_string() || !caminhos.count(p.get<std::string>())) Erro("template Trava", std::string(par) + " names a missing part");
    }
    for (const char* um : {"FerroPuxado", "PosPuxador", "posLimiteTras", "segundaGuia"}) {
        const json& v = comp->value(um, json());
        if (!v.is_string() || !caminhos.count(v.get<std::string>())) Erro("template Trava", std::string(um) + " names a missing part");
    }
    for (const json& a : (*comp)["ArcosPuxadores"]) {
        json* arco = No(o, a.get<std::string>());
        if (!arco || !arco->contains("children") || (*arco)["children"].size() < 2)
            Erro("template Trava", "handle " + a.get<std::string>() + " needs its middle and front contact points");
    }

    Vec2 em = Ponto(t, item, "at");
    float angulo = Numero(t, "angle", 0, item);
    // Exact comparison works, as these whole numbers have exact float forms. -90 is refused; write
    // 270.
    if (angulo != 0 && angulo != 90 && angulo != 180 && angulo != 270)
        Erro(item, "angle " + std::to_string(angulo) + " is not 0, 90, 180 or 270");
    float tamanho = Numero(t, "tamanhoFerro", 1, item);
    if (tamanho <= 0 || tamanho > 3) Erro(item, "tamanhoFerro must be above 0 and at most 3");
    float posFerro = Numero(t, "PosFerro", 0, item);
    if (posFerro < -2 || posFerro > 2) Erro(item, "PosFerro must lie from -2 to 2");
    int guias = Inteiro(t, "QtdGuias", 1, item);
    if (guias < 1 || guias > kMaxGuias) Erro(item, "QtdGuias must be from 1 to " + std::to_string(kMaxGuias));
    // A "handle" that is not text makes value() throw, which BuildLevel reports like other JSON
    // errors.
    std::string lado = t.value("handle", "none");
    if (lado != "left" && lado != "right" && lado != "none") Erro(item, "\"handle\" must be \"left\", \"right\" or \"none\"");
    bool posCerta = Logico(t, "PosCerta", true, item);
    // Added once per lock, in order, so that lock n is entry n - 1.
    semArco_.push_back(lado == "none");

    // The layout step of the level tools, done here once: snap along the axis, bar length,
    // handle anchors and carrier offset.
    auto xyz = [](zb::Vec3 v) { return json::array({v.x, v.y, v.z}); };
    // The sums are left to TravaNew, so that the built scene and the component share one set of
    // layout rules.
    const TravaNew::Layout layout = TravaNew::CalcularLayout({em.x, em.y, 0}, angulo, posCerta, tamanho, posFerro);
    // From here on the snapped position counts, also for measuring the distance to a second guide.
    em = {layout.posicao.x, layout.posicao.y};
    o["position"] = xyz(layout.posicao);
    o["rotation"] = angulo;
    json* ferro = No(o, (*comp)["FerroPuxado"].get<std::string>());
    (*ferro)["scale"] = xyz(layout.escalaFerro);
    for (int i = 0; i < 2; ++i) (*No(o, (*comp)["posArcos"][i].get<std::string>()))["position"] = xyz(layout.posArcos[i]);
    json* carro = No(o, (*comp)["PosPuxador"].get<std::string>());
    (*carro)["position"] = xyz(layout.posPuxador);
    // The handle slots sit where the handles will be, so a drop lands on the handle's place.
    for (int i = 0; i < 2; ++i)
        if (json* local = No(o, (*comp)["LocalPuxadores"][i].get<std::string>()))
            (*local)["position"] = {layout.posPuxador.x + layout.posArcos[i].x, 0, 0};

    (*comp)["QtdGuias"] = guias;
    (*comp)["tamanhoFerro"] = tamanho;
    (*comp)["PosFerro"] = posFerro;
    (*comp)["PosCerta"] = posCerta;
    (*comp)["AtivarArco"] = lado != "none";
    (*comp)["ladoDir"] = lado == "right";
    (*comp)["CorrigirPos"] = Logico(t, "CorrigirPos", false, item);
    if (t.contains("double")) {
        Vec2 segunda = Ponto(t["double"], item + " double");
        Vec2 d = segunda - em;
        // The second guide lies along the lock's own axis, to its right (or above it).
        float ao = angulo * kPi / 180.0f;
        // Turns the world offset into the lock's own frame. At 90 degrees an offset of (0, 3)
        // gives local 3 and fora 0 and is accepted; (0, -3) gives local -3 and is refused. At 180
        // degrees the positive side is the world's left.
        float local = d.x * std::cos(ao) + d.y * std::sin(ao);
        float fora = -d.x * std::sin(ao) + d.y * std::cos(ao);
        // The small tolerance takes up rounding, since the cosine of 90 degrees is not exactly
        // zero in floats.
        if (std::fabs(fora) > 0.001f || local <= 0) Erro(item, "the second guide must lie on the lock's axis, to its right or above it");
        (*comp)["DuasTravas"] = true;
        json* guia = No(o, (*comp)["segundaGuia"].get<std::string>());
        (*guia)["position"] = {local, 0, 0};
        (*guia)["active"] = true;
    }
    // The press area covers the whole bar with its handles.
    if (json* toque = Componente(o, "BoxCollider2D"); toque && toque->contains("size")) {
        // The area is widened but not made narrower than in the template. A bar of 1 shifted by
        // 0.5 needs 1 + 1.4 + 2 * 0.5 = 3.4; the shift counts twice because the box keeps its
        // centre while the bar moves to one side.
        float largura = (*toque)["size"][0].get<float>();
        (*toque)["size"][0] = std::max(largura, tamanho + 1.4f + 2 * std::fabs(posFerro));
    }
    // Must come last: once a reference reads "Trava2/...", No can no longer follow it from the
    // lock's own root.
    ReescreverReferencias(o, caminhos, raiz);
    return o;
}

}  // namespace

// On failure it returns nothing and fills `error`; on success `error` is left as it was. Only
// Falha and JSON exceptions are turned into text, others pass through to the caller.
std::optional<json> BuildLevel(const json& description, const std::filesystem::path& contentRoot, std::string& error) {
    try {
        Construtor c(description, contentRoot);
        return c.Construir();
    } catch (const Falha& f) {
        error = f.texto;
        return std::nullopt;
    } catch (const json::exception& e) {
        // A JSON exception does not know which level it came from, so a name is put in front.
        error = std::string(description.is_object() ? description.value("name", "level") : "level") + ": " + e.what();
        return std::nullopt;
    }
}

std::optional<json> BuildLevel(const json& description, std::string& error) {
    // Without a running engine, the folder "content" under the working directory is used.
    std::filesystem::path content = Engine::Exists() ? Engine::Current().config().contentRoot : "content";
    return BuildLevel(description, content, error);
}

std::optional<json> LoadLevel(const std::filesystem::path& contentRoot, const std::string& name, std::string& error) {
    std::optional<json> d = ReadLevelDescription(contentRoot, name, error);
    if (!d) return std::nullopt;
    // The name chooses the setting in Construir, so the file's name fills in when the description
    // has none; a name written in the file wins.
    if (d->is_object() && !d->contains("name")) (*d)["name"] = name;
    return BuildLevel(*d, contentRoot, error);
}

// Reads the file with comments allowed and does no check of its content, which is left to
// BuildLevel. `error` is written only when reading fails.
std::optional<json> ReadLevelDescription(const std::filesystem::path& contentRoot, const std::string& name,
                                         std::string& error) {
    std::string porque;
    std::optional<json> d = ReadContentJson(contentRoot / "levels" / (name + ".json"), porque, {.comments = true});
    if (!d) {
        // Tells the cases apart by the reason text, so that text must match what ReadContentJson
        // gives, letter for letter.
        if (porque == kNoSuchContentFile) error = name + ": no level description levels/" + name + ".json";
        else if (porque == "not valid JSON") error = name + ": levels/" + name + ".json is not valid JSON";
        else error = name + ": levels/" + name + ".json: " + porque;
    }
    return d;
}

void RegisterLevelBuilder(Engine& engine) {
    std::filesystem::path content = engine.config().contentRoot;
    // The lambda holds its own copy of the path, because the engine keeps the lambda after this
    // function has returned. A name that is no level gives an empty result with `error` untouched,
    // while a level that fails to build also fills `error`. "Fase12" can pass the test; "Fase" and
    // "Fase1a" cannot.
    engine.AddSceneSource([content](const std::string& name, std::string& error) -> std::optional<json> {
        // Only "Fase" followed by digits names a level, so a scene name never reaches another file.
        if (name.size() <= 4 || name.rfind("Fase", 0) != 0 ||
            name.find_first_not_of("0123456789", 4) != std::string::npos ||
            !std::filesystem::exists(content / "levels" / (name + ".json")))
            return std::nullopt;
        return LoadLevel(content, name, error);
    });
}

}  // namespace zb::level
