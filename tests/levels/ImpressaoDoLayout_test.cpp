// The layout fingerprint: the same pieces in the same places give the same fingerprint whatever
// the shift, the mirror, the order of the items or the countdown; a piece moved or changed does not.
#include <gtest/gtest.h>

#include "app/ImpressaoDoLayout.h"
#include "app/LevelCheck.h"

using nlohmann::json;
using zb::app::ImpressaoDoLayout;

namespace {

/// A tank over two locks: the left pipe to Zubiru, the right one bending to the enemy.
json Base() {
    // The two sides differ: the right lock has a longer bar and more guides, and the force zone
    // lies on the right alone. The mirrored level is therefore a different description, and its
    // equal fingerprint has to come from the comparison itself.
    return json::parse(R"({
      "tempo": 40,
      "pipes": [{"from": [-2, 4.5], "to": [2, 4.5]}, {"from": [-2, 4.5], "to": [-2, 1.25]}, {"from": [2, 4.5], "to": [2, 1.25]}],
      "paths": [
        {"start": [-2, 1.25], "pieces": [{"cano": "reto", "to": [-2, -4.4]}]},
        {"start": [2, 1.25], "pieces": [{"cano": "reto", "to": [2, -1]}, {"cano": "reto", "to": [3, -1]}, {"cano": "reto", "to": [3, -4.4]}]}
      ],
      "locks": [
        {"at": [-2, 1], "angle": 0, "handle": "left"},
        {"at": [2, 1], "angle": 0, "handle": "right", "tamanhoFerro": 2, "QtdGuias": 3}
      ],
      "forces": [{"at": [3, -2], "size": [1.2, 1.2], "forceMagnitude": 1, "forceAngle": 0}],
      "hero": {"at": [-2, -4.6]},
      "enemies": [{"at": [3, -4.6]}]
    })");
}

/// Every x of the description negated, with what the mirror turns round.
json Espelho(json d) {
    // Points sit under different keys: pipes use from and to, paths start, the rest at. The
    // contains test matters because indexing a missing key of a json object that is not const
    // would add it. All five sections must exist in d.
    for (const char* secao : {"pipes", "paths", "locks", "enemies", "forces"})
        for (json& item : d[secao])
            for (const char* k : {"at", "from", "to", "start"})
                if (item.contains(k)) item[k][0] = -item[k][0].get<double>();
    // The pieces of a path lie one level deeper than the loop above reaches. Each "to" must be a
    // single point here, as in Base.
    for (json& caminho : d["paths"])
        for (json& peca : caminho["pieces"]) peca["to"][0] = -peca["to"][0].get<double>();
    d["hero"]["at"][0] = -d["hero"]["at"][0].get<double>();
    // Mirroring swaps the sides, so the handle changes with it. This fits locks with a left or
    // right handle; any value but "left" becomes "left".
    for (json& t : d["locks"]) t["handle"] = t["handle"] == "left" ? "right" : "left";
    // Base's one zone blows along +x at 0 degrees, and its mirror image blows along -x at 180. The
    // fixed number holds for that zone alone.
    d["forces"][0]["forceAngle"] = 180;
    return d;
}

// Moves the points and nothing else; sizes, angles and handles do not depend on where the level
// lies. It works on its own copy of d.
json Deslocado(json d, double dx, double dy) {
    auto mover = [&](json& p) {
        p[0] = p[0].get<double>() + dx;
        p[1] = p[1].get<double>() + dy;
    };
    for (const char* secao : {"pipes", "paths", "locks", "enemies", "forces"})
        for (json& item : d[secao])
            for (const char* k : {"at", "from", "to", "start"})
                if (item.contains(k)) mover(item[k]);
    for (json& caminho : d["paths"])
        for (json& peca : caminho["pieces"]) mover(peca["to"]);
    mover(d["hero"]["at"]);
    return d;
}

}  // namespace

TEST(ImpressaoDoLayout, SameLayoutWhateverTheShiftMirrorOrderOrCountdown) {
    const std::string base = ImpressaoDoLayout(Base());
    ASSERT_EQ(base.size(), 16u);

    json reordenado = Base();
    std::swap(reordenado["locks"][0], reordenado["locks"][1]);
    std::swap(reordenado["paths"][0], reordenado["paths"][1]);
    json outraHora = Base();
    outraHora["tempo"] = 30;
    outraHora["//"] = "a comment";
    json girada = Base();  // the right lock turned half round, its handle on the same world side
    // Half a turn swaps the ends of the bar: the end called "left" now lies on the world's right,
    // where "right" was at 0 degrees.
    girada["locks"][1]["angle"] = 180;
    girada["locks"][1]["handle"] = "left";

    struct Caso {
        const char* nome;
        json d;
    };
    const Caso iguais[] = {
        {"shifted by whole units", Deslocado(Base(), 1, -0.5)},
        {"mirrored left to right", Espelho(Base())},
        {"items listed in another order", reordenado},
        {"another countdown and a comment", outraHora},
        {"a lock at 180 degrees with its handle on the same side", girada},
    };
    for (const Caso& c : iguais) EXPECT_EQ(ImpressaoDoLayout(c.d), base) << c.nome;
}

// Each variant starts from a fresh Base and changes a single item, so a fingerprint equal to the
// base would show that this property is left out of it.
TEST(ImpressaoDoLayout, AnotherLayoutWhenAPieceMovesOrChanges) {
    const std::string base = ImpressaoDoLayout(Base());
    json movida = Base();
    movida["enemies"][0]["at"] = {3, -3};
    json lado = Base();
    lado["locks"][0]["handle"] = "right";
    json semArco = Base();
    semArco["locks"][0]["handle"] = "none";
    semArco["QtdPuxadores"] = 1;
    json guias = Base();
    guias["locks"][1]["QtdGuias"] = 2;
    // The mirror test also turns this zone to 180 degrees, but together with all the other pieces.
    // Turned alone it makes another level.
    json zona = Base();
    zona["forces"][0]["forceAngle"] = 180;
    json meioEspelho = Base();  // only the force zone mirrored: not the same level
    meioEspelho["forces"][0]["at"] = {-3, -2};

    struct Caso {
        const char* nome;
        json d;
    };
    const Caso outros[] = {
        {"an enemy moved", movida},      {"a handle on the other side", lado}, {"a bare lock", semArco},
        {"a lock with other guides", guias}, {"a zone blowing the other way", zona}, {"one piece mirrored", meioEspelho},
    };
    for (const Caso& c : outros) EXPECT_NE(ImpressaoDoLayout(c.d), base) << c.nome;
    // A description that is no object gives an empty text. The next test relies on such empties
    // matching nothing.
    EXPECT_EQ(zb::app::TextoDoLayout(json::array()), "");
}

TEST(ImpressaoDoLayout, TheCheckNamesEachPairOfLevelsThatShareOne) {
    // Three levels share "a", which makes three pairs, each named once and in list order. The two
    // empty entries are equal as strings but must not pair, since an empty fingerprint says
    // nothing about a layout.
    auto pares = zb::app::MesmoLayout({{"Fase3", "a"}, {"Fase7", "b"}, {"Fase40", "a"}, {"Fase41", ""}, {"Fase42", ""},
                                       {"Fase55", "a"}});
    using Par = std::pair<std::string, std::string>;
    EXPECT_EQ(pares, (std::vector<Par>{{"Fase3", "Fase40"}, {"Fase3", "Fase55"}, {"Fase40", "Fase55"}}));
    EXPECT_TRUE(zb::app::MesmoLayout({{"Fase1", "a"}, {"Fase2", "b"}}).empty());
}
