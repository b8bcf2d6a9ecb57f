// The settings along the way: which setting a level is played in, what the level builder draws
// for it, how a broken list of settings is refused, and that the gas, the locks and the
// characters stand out from every setting's wall at least as well as in the boiler room.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <set>

#include "levels/LevelBuilder.h"
#include "platform/core/ContentJson.h"
#include "platform/render/vector/VectorSprite.h"
#include "shared/Cenario.h"
#include "support/Headless.h"

using namespace zb;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// EXPECT_TRUE reports a failed load without leaving the function, which ASSERT_TRUE could not do
// in one that returns a value. The caller then gets an empty list, so a test that reads front()
// has to assert first that the list is not empty.
std::vector<level::Cenario> Shipped() {
    std::string error;
    auto cenarios = level::LoadCenarios(test::ContentRoot(), error);
    EXPECT_TRUE(cenarios) << error;
    return cenarios ? *cenarios : std::vector<level::Cenario>{};
}

/// A small level as the content writes one, built under the scene name `nome`.
std::optional<json> Construir(const std::string& nome, std::string& error) {
    // The layout has a feed pipe, a straight piece and a U piece, so a built scene holds both
    // stretches of pipe and joints to compare.
    json d = json::parse(R"({
      "pipes": [{"from": [0, 4], "to": [0, 2]}],
      "paths": [{"start": [0, 2], "pieces": [{"cano": "reto", "to": [0, 0]}, {"cano": "U", "to": [[1.5, 0], [1.5, -2]]}]}],
      "locks": [{"at": [0, 1], "angle": 0, "handle": "left"}],
      "hero": {"at": [-2, -3]},
      "enemies": [{"at": [1.5, -2.2]}]
    })");
    // The name is the only input that differs between calls, so a difference in sprites between
    // two built scenes comes from the level number in it.
    d["name"] = nome;
    return level::BuildLevel(d, test::ContentRoot(), error);
}

/// The sprites a built scene draws, by the name of the objects that draw them.
std::map<std::string, std::set<std::string>> SpritesPorObjeto(const json& cena) {
    // Objects that share a name share one set. A set of exactly one sprite therefore proves that
    // all of them draw the same one, however many there are.
    std::map<std::string, std::set<std::string>> out;
    // A std::function, because the lambda calls itself for the children and a lambda held in auto
    // could not name itself in its own body.
    std::function<void(const json&)> visitar = [&](const json& o) {
        const std::string nome = o.value("name", "");
        if (o.contains("components"))
            for (const json& c : o["components"])
                if (c.value("type", "") == "SpriteRenderer" && c.contains("sprite")) out[nome].insert(c["sprite"].get<std::string>());
        // An object can also carry its sprite as a change to a component it gets from elsewhere;
        // there the component's type is under "component" and the sprite under "fields".
        if (o.contains("override"))
            for (const json& c : o["override"])
                if (c.value("component", "") == "SpriteRenderer" && c["fields"].contains("sprite"))
                    out[nome].insert(c["fields"]["sprite"].get<std::string>());
        if (o.contains("children"))
            for (const json& f : o["children"]) visitar(f);
    };
    for (const json& o : cena["objects"]) visitar(o);
    return out;
}

/// Linear-light luminance of an sRGB colour (0 black .. 1 white).
double Luminancia(double r, double g, double b) {
    // The sRGB curve is undone before weighting, since the stored values are not proportional to
    // light: a channel at 0.5 is only about 0.21 in linear light. The three weights add up to 1,
    // so white gives 1.
    auto linear = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b);
}
/// The contrast of two luminances, 1 (none) to 21 (black on white).
double Contraste(double a, double b) { return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05); }

/// The mean luminance of a sprite's opaque pixels, within the box [x0, x1] x [y0, y1] given as
/// fractions of its width from the left and of its height from the bottom.
double LuminanciaMedia(const std::string& sprite, double x0 = 0, double x1 = 1, double y0 = 0, double y1 = 1) {
    // The backgrounds are large: each is rasterized once for all the comparisons.
    static std::map<std::string, double> medidas;
    // The box is part of the key because one sprite measured over two boxes has two means.
    // std::to_string writes six decimals, which keeps the boxes used here apart.
    const std::string chave = sprite + " " + std::to_string(x0) + " " + std::to_string(x1) + " " + std::to_string(y0) + " " + std::to_string(y1);
    if (auto it = medidas.find(chave); it != medidas.end()) return it->second;
    std::string error;
    auto descricao = ReadContentJson(test::ContentRoot() / "sprites" / (sprite + ".json"), error);
    EXPECT_TRUE(descricao) << sprite << ": " << error;
    // A failed read or drawing returns 0 without storing it, so the next call for the same sprite
    // tries again and reports the failure again.
    if (!descricao) return 0;
    auto imagem = RasterizeSprite(*descricao, error);
    EXPECT_TRUE(imagem) << sprite << ": " << error;
    if (!imagem) return 0;
    const RgbaImage& im = imagem->image;
    double soma = 0, peso = 0;
    for (int y = 0; y < im.height; ++y) {
        // Row 0 is the top of the image while the box counts from the bottom, hence the
        // subtraction; the half takes the pixel's centre. With a height of 4, row 0 is at 0.875
        // and row 3 at 0.125.
        const double fy = 1.0 - (y + 0.5) / im.height;
        if (fy < y0 || fy > y1) continue;
        for (int x = 0; x < im.width; ++x) {
            const double fx = (x + 0.5) / im.width;
            if (fx < x0 || fx > x1) continue;
            // Four bytes a pixel, row after row. The cast comes before the multiplication so that
            // the offset is computed in size_t and not in int.
            const std::uint8_t* p = &im.rgba[(static_cast<size_t>(y) * im.width + x) * 4];
            // Alpha is the pixel's weight: a fully transparent pixel adds nothing to either sum,
            // and a half transparent one counts half.
            const double a = p[3] / 255.0;
            soma += a * Luminancia(p[0] / 255.0, p[1] / 255.0, p[2] / 255.0);
            peso += a;
        }
    }
    // A box without a visible pixel has weight 0 and is given luminance 0 instead of a division by
    // zero.
    return medidas[chave] = peso > 0 ? soma / peso : 0;
}

}  // namespace

TEST(Cenario, EachBlockOfTwentyLevelsHasASettingOfItsOwnFromItsFirstLevel) {
    const std::vector<level::Cenario> cenarios = Shipped();
    ASSERT_EQ(cenarios.size(), 5u);
    // Both ends of the blocks are tried, where an off-by-one would show: 20 is still the first
    // setting and 21 already the second. Past the last start the last setting goes on (250), and
    // numbers below 1 get the first.
    struct Case {
        int fase;
        const char* nome;
    } cases[] = {{0, "Caldeira"},     {1, "Caldeira"},     {20, "Caldeira"},     {21, "Esgoto"},       {40, "Esgoto"},
                 {41, "Fabrica"},     {60, "Fabrica"},     {61, "Laboratorio"},  {80, "Laboratorio"},  {81, "Telhado"},
                 {100, "Telhado"},    {250, "Telhado"},    {-1, "Caldeira"}};
    for (const Case& c : cases) EXPECT_EQ(level::CenarioDaFase(cenarios, c.fase).nome, c.nome) << "level " << c.fase;
    // Two settings sharing a value would leave a set smaller than the list, for example 4 names
    // for 5 settings.
    std::set<std::string> fundos, canos, juntas, mapas, chaves;
    for (const level::Cenario& c : cenarios) {
        fundos.insert(c.fundo);
        canos.insert(c.cano);
        juntas.insert(c.junta);
        mapas.insert(c.mapa);
        chaves.insert(c.chave);
        // These four name sprites and need a description file each. chave is not looked up as a
        // sprite; it only has to differ between settings.
        for (const std::string* sprite : {&c.fundo, &c.cano, &c.junta, &c.mapa})
            EXPECT_TRUE(fs::exists(test::ContentRoot() / "sprites" / (*sprite + ".json"))) << c.nome << ": " << *sprite;
    }
    for (const auto* distintos : {&fundos, &canos, &juntas, &mapas, &chaves})
        EXPECT_EQ(distintos->size(), cenarios.size()) << "every setting draws its own";
}

TEST(Cenario, TheLevelBuilderDrawsTheWallAndThePipesOfTheLevelsSetting) {
    const std::vector<level::Cenario> cenarios = Shipped();
    // The boiler room of levels 1 to 20 draws what it drew before there were settings.
    struct Case {
        const char* cena;
        const char* fundo;
        const char* cano;
        const char* junta;
    } cases[] = {
        {"Fase1", "fase_fundo", "cano", "cano_junta"},
        {"Fase20", "fase_fundo", "cano", "cano_junta"},
        {"Fase21", "fase_fundo_esgoto", "cano_esgoto", "cano_junta_esgoto"},
        {"Fase41", "fase_fundo_fabrica", "cano_fabrica", "cano_junta_fabrica"},
        {"Fase75", "fase_fundo_laboratorio", "cano_laboratorio", "cano_junta_laboratorio"},
        {"Fase100", "fase_fundo_telhado", "cano_telhado", "cano_junta_telhado"},
        {"FaseTeste", "fase_fundo", "cano", "cano_junta"},  // no level number: the first setting
    };
    // The expected names are written out instead of being read from the settings, so a wrong name
    // in the shipped list fails here too.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cena);
        std::string error;
        auto cena = Construir(c.cena, error);
        ASSERT_TRUE(cena) << error;
        // Indexing the map with a name no object has gives an empty set, so a missing background,
        // pipe or joint fails the comparisons below just as a wrong sprite does.
        auto sprites = SpritesPorObjeto(*cena);
        EXPECT_EQ(sprites["FundoDeTela"], std::set<std::string>{c.fundo});
        EXPECT_EQ(sprites["Tubo"], std::set<std::string>{c.cano}) << "every stretch of pipe, feeds included";
        EXPECT_EQ(sprites["Junta"], std::set<std::string>{c.junta});
    }
}

TEST(Cenario, TheShippedLevelsOfEachBlockBuildInTheirSetting) {
    const std::vector<level::Cenario> cenarios = Shipped();
    int vistas = 0;
    for (const auto& entry : fs::directory_iterator(test::ContentRoot() / "levels")) {
        const std::string nome = entry.path().stem().string();
        const int fase = level::NumeroDaFase(nome);
        // Level number 0 means that the file name is not that of a numbered level; such files are
        // passed over, as are files that are not JSON.
        if (entry.path().extension() != ".json" || fase == 0) continue;
        std::string error;
        auto cena = level::LoadLevel(test::ContentRoot(), nome, error);
        ASSERT_TRUE(cena) << error;
        // The expected background comes from the same lookup the first test checks against fixed
        // names, so this test covers the shipped level files and not the lookup itself.
        EXPECT_EQ(SpritesPorObjeto(*cena)["FundoDeTela"], std::set<std::string>{level::CenarioDaFase(cenarios, fase).fundo}) << nome;
        ++vistas;
    }
    // Without a minimum the test would pass on a folder where the loop found no level at all.
    EXPECT_GE(vistas, 30);
}

TEST(Cenario, ABrokenListOfSettingsIsRefusedWithItsReasonAndAMissingOneIsTheBoilerRoom) {
    // Each text has one defect, and its message must name that one. In the case of starts that do
    // not rise, the first setting gives no start and is accepted, 21 follows it, and the second 21
    // is refused because an equal start is not a later one.
    struct Case {
        const char* what;
        const char* text;  // nullptr: no file at all
        const char* mentions;
    } cases[] = {
        {"no file", nullptr, nullptr},
        {"not JSON", "{", "not valid JSON"},
        {"no list", R"({"cenarios": []})", "a list of one setting or more"},
        {"first after level 1", R"({"cenarios": [{"nome": "A", "primeiraFase": 2}]})", "must begin at level 1"},
        {"starts that do not rise", R"({"cenarios": [{"nome": "A"}, {"nome": "B", "primeiraFase": 21}, {"nome": "C", "primeiraFase": 21}]})",
         "setting 3 must begin after"},
        {"a sprite that leaves its folder", R"({"cenarios": [{"nome": "A", "fundo": "../../segredo"}]})", "\"fundo\" is not a plain content name"},
        {"an unknown key", R"({"cenarios": [{"nome": "A", "cor": "#fff"}]})", "unknown key \"cor\""},
        {"a level number no int holds", R"({"cenarios": [{"nome": "A"}, {"nome": "B", "primeiraFase": 99999999999}]})", "out of range"},
        {"no name", R"({"cenarios": [{"primeiraFase": 1}]})", "needs a \"nome\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir dir;
        // The unnamed stream is destroyed at the end of the statement, so the text is on disk
        // before LoadCenarios opens the file.
        if (c.text) std::ofstream(dir.path() / "cenarios.json") << c.text;
        std::string error;
        auto cenarios = level::LoadCenarios(dir.path(), error);
        // Only the case without a file has no message to look for: a missing list is not an error
        // and gives one built-in setting.
        if (!c.mentions) {
            ASSERT_TRUE(cenarios) << error;
            ASSERT_EQ(cenarios->size(), 1u);
            EXPECT_EQ(cenarios->front().fundo, "fase_fundo");
            EXPECT_EQ(cenarios->front().cano, "cano");
            continue;
        }
        EXPECT_FALSE(cenarios);
        EXPECT_NE(error.find(c.mentions), std::string::npos) << error;
        // rfind from position 0 can only match at the start, so this checks that the message
        // begins with the file's name.
        EXPECT_EQ(error.rfind("cenarios.json: ", 0), 0u) << error;
    }
}

TEST(Cenario, ALevelInABrokenListOfSettingsFailsToBuildAndSaysWhy) {
    test::TempDir dir;
    // The builder gets the real templates, which leaves the list of settings as the one broken
    // thing in this content folder.
    fs::copy(test::ContentRoot() / "templates", dir.path() / "templates");
    std::ofstream(dir.path() / "cenarios.json") << R"({"cenarios": [{"nome": "A", "primeiraFase": 5}]})";
    json d = {{"name", "Fase3"},
              {"paths", {{{"start", {0, 2}}, {"pieces", {{{"cano", "reto"}, {"to", {0, 0}}}}}}}},
              {"hero", {{"at", {-2, -3}}}},
              {"enemies", {{{"at", {0, -1}}}}}};
    std::string error;
    EXPECT_FALSE(level::BuildLevel(d, dir.path(), error));
    // Each layer puts its own context in front: the level, the part of it that failed, the file,
    // then the reason.
    EXPECT_NE(error.find("Fase3: setting: cenarios.json: the first setting must begin at level 1"), std::string::npos) << error;
}

TEST(Cenario, TheGasTheLocksAndTheCharactersStandOutFromEverySettingAsInTheBoilerRoom) {
    const std::vector<level::Cenario> cenarios = Shipped();
    // The first setting is the reference for all the others, so an empty list must stop the test
    // before front() is called.
    ASSERT_FALSE(cenarios.empty());
    // The play field of the background: the part behind the pipes and the characters, above the
    // floor (the level draws the background at twice its size over the whole screen).
    auto parede = [](const level::Cenario& c) { return LuminanciaMedia(c.fundo, 0.05, 0.95, 0.15, 0.85); };
    // The gas is measured from a fixed colour, not from a sprite; its luminance is about 0.68.
    const double gas = Luminancia(0xa4 / 255.0, 0xec / 255.0, 0x40 / 255.0);
    const double trava = LuminanciaMedia("trava_ferro");
    const double heroi = LuminanciaMedia("zubiru");
    const double inimigo = LuminanciaMedia("inimigo");
    // Each measure is a function of the setting, so the same formula gives the reference from the
    // first setting and the value for every one.
    struct Medida {
        const char* what;
        std::function<double(const level::Cenario&)> contraste;
    } medidas[] = {
        {"gas on the wall", [&](const level::Cenario& c) { return Contraste(gas, parede(c)); }},
        {"gas on the pipe", [&](const level::Cenario& c) { return Contraste(gas, LuminanciaMedia(c.cano)); }},
        {"lock bar on the wall", [&](const level::Cenario& c) { return Contraste(trava, parede(c)); }},
        {"pipe on the wall", [&](const level::Cenario& c) { return Contraste(LuminanciaMedia(c.cano), parede(c)); }},
        {"hero on the wall", [&](const level::Cenario& c) { return Contraste(heroi, parede(c)); }},
        {"enemy on the wall", [&](const level::Cenario& c) { return Contraste(inimigo, parede(c)); }},
    };
    for (const Medida& m : medidas) {
        const double referencia = m.contraste(cenarios.front());
        for (const level::Cenario& c : cenarios) {
            // A reference of 2 asks for at least 1.6. One of 10 asks for 3 and not 8, since beyond
            // 3 a loss of contrast is accepted. One of 1.4 would ask for only 1.12, and there the
            // fixed minimum of 1.25 decides. The first setting is compared with itself, so only
            // that minimum can fail it.
            const double v = m.contraste(c);
            // Within a fifth of the boiler room's contrast, and never close to none.
            EXPECT_GE(v, std::min(referencia * 0.8, 3.0)) << m.what << " in " << c.nome << " (boiler room " << referencia << ")";
            EXPECT_GE(v, 1.25) << m.what << " in " << c.nome;
        }
    }
}
