/*
 * Pins the exact contents, order and pixel formats of the texture lists for the menu, the loading
 * screen, the HUD, each theme and everything together. The expected lists are written out once as
 * constants and joined with concat(), then compared whole, so a sheet added, dropped, moved or
 * given another format fails here. The fixture makes sure that both content themes are registered,
 * because the combined list is built by walking the theme registry. The last test covers the
 * precondition that a theme is given.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/theme.h"
#include "util/texture_lists.h"

using namespace cocos2d;

namespace {

const CCTexture2DPixelFormat k4444 = kCCTexture2DPixelFormat_RGBA4444;
const CCTexture2DPixelFormat k8888 = kCCTexture2DPixelFormat_RGBA8888;

// The content's themes, registered here when nothing else did.
class TextureListsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* id : {"summer", "winter"}) {
            if (!game::Theme::find(id)) owned.emplace_back(new game::Theme(id));
        }
        // Looked up again rather than taken from owned, which stays empty when the themes were
        // registered before.
        summer = game::Theme::find("summer");
        winter = game::Theme::find("winter");
    }
    std::vector<std::unique_ptr<game::Theme>> owned;
    const game::Theme* summer = nullptr;
    const game::Theme* winter = nullptr;
};

// The tail of each theme's list, in this order; comparing vectors makes the order count.
const TextureList kShared = {{"images/buildings/buildings", k4444},
                             {"images/chars/townies", k4444},
                             {"images/hud/hud", k8888},
                             {"images/hud/hud-2", k4444},
                             {"images/fx/fx", k4444}};
// Loaded when a building first shows decay, in every theme.
const TextureList kOnDemand = {{"images/buildings/buildings_decay", k4444}};

// Takes the first list by value, so appending never changes the constants passed in.
TextureList concat(TextureList a, const TextureList& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST_F(TextureListsTest, ThemeListsHoldTheirTileSetsObjectsAndTheSharedSheets)
{
    EXPECT_EQ((TextureList{{"images/tilesets/tiles_summer_1", k4444}, {"images/tilesets/tiles_summer_2", k4444}}),
              getTilesetImages(summer));
    EXPECT_EQ((TextureList{{"images/tilesets/tiles_winter_1", k4444}}), getTilesetImages(winter));

    const TextureList summerList = getThemeImages(summer);
    const TextureList winterList = getThemeImages(winter);
    // Summer has 2 tile sheets, 1 objects sheet and 5 shared ones. Winter has 1 tile sheet, 2 of
    // its own with the snow buildings, and the same 5.
    EXPECT_EQ(8u, summerList.size());
    EXPECT_EQ(8u, winterList.size());
    EXPECT_EQ(concat(concat(getTilesetImages(summer), {{"images/objects/objects_summer", k4444}}), kShared),
              summerList);
    EXPECT_EQ(concat(concat(getTilesetImages(winter),
                            {{"images/objects/objects_winter", k4444}, {"images/buildings/buildings_snow", k4444}}),
                     kShared),
              winterList);

    // A theme without sheets of its own still gets the shared and the on-demand ones.
    game::Theme other("autumn_test");
    EXPECT_TRUE(getTilesetImages(&other).empty());
    EXPECT_EQ(kShared, getThemeImages(&other));
    for (const game::Theme* theme : {summer, winter, static_cast<const game::Theme*>(&other)}) {
        EXPECT_EQ(kOnDemand, getOnDemandImages(theme)) << theme->getId();
    }
}

TEST_F(TextureListsTest, MenuLoadingAndAllLists)
{
    EXPECT_EQ((TextureList{{"images/hud/happy_bar.png", k8888}}), getLoadingImages());
    const TextureList menu = {{"images/menu/menu", k4444}, {"images/hud/hud", k8888}, {"images/hud/hud-2", k4444}};
    EXPECT_EQ(menu, getMenuImages());
    // The HUD list is the menu list without its first entry.
    EXPECT_EQ(TextureList(menu.begin() + 1, menu.end()), getHudImages());
    TextureList all = menu;
    // Repeats are kept: the HUD sheets stand in the menu list and again in each theme's.
    for (const auto& kv : game::Theme::getRegistry()) {
        all = concat(concat(all, getThemeImages(kv.second)), getOnDemandImages(kv.second));
    }
    EXPECT_EQ(all, getAllImages());
    // summer before winter
    EXPECT_EQ("images/tilesets/tiles_summer_1", getAllImages()[3].first);
}

using TextureListsDeathTest = TextureListsTest;

// Each call runs in a child process that must die with "theme" in its error output. The DeathTest
// suffix makes googletest run these before the other tests.
TEST_F(TextureListsDeathTest, ANullThemeStops)
{
    EXPECT_DEATH(getTilesetImages(nullptr), "theme");
    EXPECT_DEATH(getThemeImages(nullptr), "theme");
    EXPECT_DEATH(getOnDemandImages(nullptr), "theme");
}

}  // namespace
