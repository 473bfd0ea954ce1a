// The content's tile set step (kelmora::Kelmora::loadTileSets) as the scene flow wires it: the
// theme's frame lists read into the map layer's shared builder.
#include <set>
#include <string>

#include "game/theme.h"
#include "loading_test_support.h"
#include "util/texture_lists.h"

using game::scenes::mapscene::TileFrame;
using game::scenes::mapscene::TileLayerBuilder;
using loadtest::LoadingTest;

namespace {

// The names of a builder's tile and street frames.
std::set<std::string> frameNames(TileLayerBuilder const& builder)
{
    std::set<std::string> names;
    for (TileFrame const* f : builder.getTileFrames()) names.insert("tile:" + f->name);
    for (TileFrame const* f : builder.getStreetFrames()) names.insert("street:" + f->name);
    return names;
}

TEST_F(LoadingTest, TheContentReadsTheThemesTileSetsIntoTheSharedBuilder)
{
    TileLayerBuilder& shared = TileLayerBuilder::shared();
    // Winter after summer: the summer frames go first, whatever metrics were set.
    for (game::Theme const* theme : {&kelmora::themes::summer, &kelmora::themes::winter}) {
        SCOPED_TRACE(theme->getId());
        game::GameInstance game(kelmora::makeContent());
        game.setTheme(theme);
        ASSERT_TRUE(game::scenes::mapscene::loadTileSheets(theme));
        shared.tileWidth = shared.tileHeight = shared.heightStep = 1;

        ASSERT_TRUE(kelmora::Kelmora::instance().loadTileSets(&game));

        EXPECT_EQ(64, shared.tileWidth);
        EXPECT_EQ(32, shared.tileHeight);
        EXPECT_EQ(32, shared.heightStep);
        // The same frames as the theme's lists read into a builder of their own.
        TileLayerBuilder own;
        const TextureList lists = getTilesetImages(theme);
        ASSERT_FALSE(lists.empty());
        for (TextureListEntry const& list : lists) {
            ASSERT_TRUE(own.parseTileFrameList(list.first)) << list.first;
        }
        EXPECT_FALSE(own.getTileFrames().empty());
        EXPECT_EQ(frameNames(own), frameNames(shared));
        EXPECT_EQ(own.getTileFrames().size(), shared.getTileFrames().size());
        EXPECT_EQ(own.getStreetFrames().size(), shared.getStreetFrames().size());
    }
}

TEST_F(LoadingTest, WithoutALoaderTheTileSetStepReadsNothing)
{
    kelmora::Kelmora::setTileSetLoader(nullptr);
    game::GameInstance game(kelmora::makeContent());
    game.setTheme(&kelmora::themes::summer);
    ASSERT_TRUE(game::scenes::mapscene::loadTileSheets(game.getTheme()));
    TileLayerBuilder& shared = TileLayerBuilder::shared();
    shared.clear();
    testsupport::LogCapture log;
    EXPECT_FALSE(kelmora::Kelmora::instance().loadTileSets(&game));
    EXPECT_TRUE(log.contains("no tile set loader"));
    EXPECT_TRUE(shared.getTileFrames().empty());
}

}  // namespace
