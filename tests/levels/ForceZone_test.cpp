// A force zone as the player sees it: its chevrons point the way it blows, and turn round, fainter,
// while a lock's bar lies in it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "level/LevelFixture.h"
#include "level/SetaDaZona.h"
#include "levels/LevelBuilder.h"
#include "platform/physics/AreaEffector2D.h"
#include "platform/render/SpriteRenderer.h"

using namespace zb;
using nlohmann::json;

TEST(ForceZone, ChevronsPointTheWayTheZoneBlowsAndTurnRoundUnderTheBar) {
    json d = json::parse(R"({
      "tempo": 40,
      "paths": [{"start": [0, 1.25], "pieces": [{"cano": "reto", "to": [0, -4.4]}]}],
      "locks": [{"at": [0, 1], "angle": 0, "handle": "left"},
                {"at": [1.2, -3], "angle": 90, "handle": "right", "tamanhoFerro": 2, "QtdGuias": 3}],
      "forces": [{"at": [0, -1.2], "size": [3.4, 1.2], "forceMagnitude": 1, "forceAngle": 180}],
      "hero": {"at": [-1.15, -1.2]},
      "enemies": [{"at": [0, -4.6]}]
    })");
    std::string error;
    auto scene = level::BuildLevel(d, test::ContentRoot(), error);
    ASSERT_TRUE(scene) << error;
    test::LevelGame game;
    ASSERT_TRUE(game.Load(*scene, "FaseTeste")) << game.engine().lastLoadError();
    game.Frames(2);
    GameObject* zona = game.engine().Find("AreaDeVel1");
    ASSERT_NE(zona, nullptr);
    auto* efeito = zona->GetComponent<AreaEffector2D>();
    ASSERT_NE(efeito, nullptr);
    std::vector<GameObject*> setas;
    for (Transform* c : zona->transform().children())
        if (c->gameObject().GetComponent<SetaDaZona>()) setas.push_back(&c->gameObject());
    ASSERT_EQ(setas.size(), 3u) << "about one chevron per unit along the zone";

    auto rumo = [](GameObject* s) { return std::fmod(s->transform().localEulerAngles.z + 360.0f, 360.0f); };
    // The brightest a chevron gets over one drift.
    auto brilho = [&] {
        float maior = 0;
        for (int q = 0; q < static_cast<int>(SetaDaZona::kPeriodo * 60) + 1; ++q) {
            game.Frames(1);
            maior = std::max(maior, setas[0]->GetComponent<SpriteRenderer>()->color.a);
        }
        return maior;
    };
    for (GameObject* s : setas) EXPECT_NEAR(rumo(s), 180.0f, 0.01f) << "toward the hero, as the zone blows";
    const float cheia = brilho();

    // One pull of the upright bar lays it in the zone: the zone blows the other way at half strength.
    game.Swipe({1.2f, -3}, {1.2f, -1.5f});
    game.Frames(60);
    ASSERT_FLOAT_EQ(efeito->forceMagnitude, -0.5f);
    for (GameObject* s : setas) EXPECT_NEAR(rumo(s), 0.0f, 0.01f) << "away from the hero";
    EXPECT_LT(brilho(), cheia * 0.7f) << "fainter at half strength";
}
