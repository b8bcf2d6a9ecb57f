#pragma once
// A headless game on a data folder of the test's own: the preferences are emptied before and
// after each test, the log is recorded, and the build list holds the menu, the map and two levels.
#include <gtest/gtest.h>

#include "platform/storage/DataFolder.h"
#include "platform/storage/PreferenceStore.h"
#include "support/Headless.h"

namespace zb::test {

class GameOnDataFolder : public ::testing::Test {
protected:
    void SetUp() override {
        DataFolder::SetRoot(data.path());
        Prefs::DeleteAll();
        game.engine().SetBuildList({"Menu", "MenuFases", "Fase1", "Fase2"});
    }
    void TearDown() override {
        Prefs::DeleteAll();
        DataFolder::SetRoot({});
    }

    Recorder recorder;
    TempDir data;
    Headless game;
};

}  // namespace zb::test
