// The test program: the game's types are registered as the game registers them, then every test
// runs.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/RegisterGame.h"

int main(int argc, char** argv) {
    zb::app::RegisterGame();
    ::testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
