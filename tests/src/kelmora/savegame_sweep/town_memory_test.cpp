// A running town's heap stays bounded: after a first game hour in which the town settles, the
// least the heap holds in an hour no longer grows with the hours. (A long run once measured about 11 KB
// more per game hour; this would catch such growth without any timing.) Needs the address
// sanitizer's count of allocated bytes: skipped in other builds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "CCFileUtils.h"
#include "game/savegames/scenario.h"
#include "kelmora/kelmora.h"
#include "test_support.h"
#include "town_trees.h"
#include "zkutil/rand.h"
#include "zkutil/sanitized_build.h"

#ifdef ZKUTIL_ASAN
#define KELMORA_HEAP_COUNT 1
#endif

#ifdef KELMORA_HEAP_COUNT
// The sanitizer runtime's count (its header is not installed with every compiler).
extern "C" size_t __sanitizer_get_current_allocated_bytes(void);
#endif

namespace {

#ifdef KELMORA_HEAP_COUNT
size_t heapBytes()
{
    return __sanitizer_get_current_allocated_bytes();
}
#endif

}  // namespace

TEST(TownMemory, AnUntendedTownsHeapDoesNotGrowWithTheHours)
{
#ifndef KELMORA_HEAP_COUNT
    GTEST_SKIP() << "the heap is counted only in the address sanitizer build";
#else
    testsupport::TempDir data;
    cocos2d::CCFileUtils::setResourcePath(std::string(KELMORA_BUNDLE_DIR) + "/");
    cocos2d::CCFileUtils::setWriteablePath(data.path() + "/");
    // Seeded as every deterministic run is: the town's draws, and with them the heap, are the
    // same in every run.
    zkutil::globalRand.setSeed(1);
    kelmora::Kelmora::instance().rand.setSeed(1);
    std::unique_ptr<game::GameInstance> game;
    for (game::Scenario* s : game::Scenario::getAvailableScenarios()) {
        if (!game && s->getMapFile() == "sandbox_coast.tmm") {
            game = game::openGame(*s, towntrees::content());
            ASSERT_TRUE(game);
            game::runOpeningSteps(*game);
        }
        delete s;
    }
    ASSERT_TRUE(game);
    // Steps of a second: the rules' rates are per second, and the run is ten times as fast.
    // The least the heap holds in a game hour, read every game minute: caches that fill and are
    // dropped (remembered searches, look-up lists) make the count saw up and down within an
    // hour, growth lifts its floor.
    auto leastInHour = [&] {
        size_t least = SIZE_MAX;
        for (int minute = 0; minute < 60; ++minute) {
            for (int i = 0; i < 60; ++i) {
                game->update(1.0f);
            }
            least = std::min(least, heapBytes());
        }
        return least;
    };
    leastInHour();
    const size_t settled = leastInHour();
    const int hours = 8;
    for (int h = 1; h < hours; ++h) {
        leastInHour();
    }
    const size_t later = leastInHour();
    const double perHour = (static_cast<double>(later) - static_cast<double>(settled)) / hours;
    RecordProperty("bytes_per_hour", static_cast<int>(perHour));
    EXPECT_LT(perHour, 2048.0) << "the heap held at least " << settled << " bytes in the second hour and " << later
                               << " in the " << hours << "th hour after it";
#endif
}
