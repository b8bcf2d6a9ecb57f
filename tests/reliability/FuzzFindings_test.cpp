// Inputs that the fuzz targets found faults with, kept as cases of their own once the fault was
// mended, so that the fault cannot come back unseen between fuzz runs.
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "levels/LevelBuilder.h"
#include "support/Headless.h"

using nlohmann::json;

namespace {

/// A small level that builds: two locks, a leak zone, one enemy.
json SmallLevel() {
    return json::parse(R"({
      "name": "Fase3",
      "tempo": 40,
      "pipes": [{"from": [-2, 4.5], "to": [2, 4.5]}, {"from": [-2, 4.5], "to": [-2, 1.25]}, {"from": [2, 4.5], "to": [2, 1.25]}],
      "paths": [
        {"start": [-2, 1.25], "pieces": [{"cano": "reto", "to": [-2, -2]}, {"cano": "reto", "to": [-3, -2]}, {"cano": "reto", "to": [-3, -4.4]}]},
        {"start": [2, 1.25], "pieces": [{"cano": "U", "to": [[2, -1], [3, -1]]}, {"cano": "reto", "to": [3, -2.2]}]}
      ],
      "locks": [{"at": [-2, 1], "angle": 0, "handle": "left"}, {"at": [2, 1], "angle": 0, "handle": "right"}],
      "leaks": [{"at": [3, -2.4], "size": [0.8, 0.8], "GasTela": true}],
      "hero": {"at": [0.5, -4.6]},
      "enemies": [{"at": [-3, -4.6]}]
    })");
}

// A whole-number field given a number no int holds was cast to int unchecked (undefined; on this
// machine it became the lowest int and the level was refused for the wrong reason, or taken).
TEST(LevelFuzzFindings, WholeNumberFieldsOutOfTheIntRangeAreRefusedByName) {
    std::string error;
    ASSERT_TRUE(zb::level::BuildLevel(SmallLevel(), zb::test::ContentRoot(), error)) << error;
    struct Case {
        const char* where;
        json::json_pointer field;
        double value;
        const char* named;
    };
    const Case cases[] = {
        {"time from the fuzz input", json::json_pointer("/tempo"), 40666666666666666666.0, "\"tempo\" is out of range"},
        {"time just past the int range", json::json_pointer("/tempo"), 2147483648.0, "\"tempo\" is out of range"},
        {"time far below", json::json_pointer("/tempo"), -1e20, "\"tempo\" is out of range"},
        {"spare handles", json::json_pointer("/QtdPuxadores"), 1e30, "\"QtdPuxadores\" is out of range"},
        {"lock guides", json::json_pointer("/locks/0/QtdGuias"), 5e9, "\"QtdGuias\" is out of range"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        json level = SmallLevel();
        level[c.field] = c.value;
        error.clear();
        EXPECT_FALSE(zb::level::BuildLevel(level, zb::test::ContentRoot(), error));
        EXPECT_NE(error.find(c.named), std::string::npos) << error;
    }
    // The largest time an int holds is still a level.
    json level = SmallLevel();
    level["tempo"] = 2147483647.0;
    EXPECT_TRUE(zb::level::BuildLevel(level, zb::test::ContentRoot(), error)) << error;
}

}  // namespace
