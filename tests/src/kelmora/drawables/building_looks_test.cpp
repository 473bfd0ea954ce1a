// The looks of the working buildings, the town house, the fisher hut, the mine and its veins,
// the corn fields and the construction sites on a headless screen with the generated bundle.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "CCSprite.h"
#include "CCSpriteFrameCache.h"
#include "content_view.h"
#include "game/audio/gamesounds.h"
#include "game/drawables/selectionshape.h"
#include "game/map/visitorslot.h"
#include "game/scenes/mapscene/tilelayerbuilder.h"
#include "gl_test_support.h"
#include "kelmora/catalogue.h"
#include "kelmora/drawables/constructionsitedrawable.h"
#include "kelmora/drawables/content_drawables.h"
#include "kelmora/drawables/cornfielddrawable.h"
#include "kelmora/drawables/fisherhutdrawable.h"
#include "kelmora/drawables/minedrawable.h"
#include "kelmora/drawables/residencedrawable.h"
#include "kelmora/drawables/workingbuildingdrawables.h"
#include "util/renderswitchnode.h"
#include "zkaudio/audio_output.h"
#include "zkaudio/audio_player.h"
#include "zkaudio/sound_engine.h"

using namespace cocos2d;
using game::drawables::BuildingDrawable;
using game::drawables::Drawable;
using game::map::Building;
using game::map::Unit;
namespace b = kelmora::buildings;

namespace {

// Tile (x, y) lies at (64 x, 32 y) on the layer.
class FakeLayer : public game::audio::TileLayerPoints {
public:
    CCPoint tileToNodePosition(int x, int y) const override
    {
        return CCPoint(64.0f * static_cast<float>(x), 32.0f * static_cast<float>(y));
    }
};

// Looks at direct children only, not at deeper ones. A node without children may have no array at
// all, hence the check before counting; a null parent counts 0.
int countTag(CCNode* parent, int tag)
{
    int n = 0;
    if (parent && parent->getChildren()) {
        for (unsigned i = 0; i < parent->getChildren()->count(); ++i) {
            n += static_cast<CCNode*>(parent->getChildren()->objectAtIndex(i))->getTag() == tag ? 1 : 0;
        }
    }
    return n;
}

// False as well when the node is null or no sprite, or when the cache does not hold the frame, so
// a negative answer alone does not tell which of these applies.
bool shows(CCNode* node, std::string const& frame)
{
    CCSprite* s = dynamic_cast<CCSprite*>(node);
    CCSpriteFrame* f = CCSpriteFrameCache::sharedSpriteFrameCache()->findSpriteFrame(frame.c_str());
    return s && f && s->isFrameDisplayed(f);
}

// The town's objects drawn by the installed looks on a headless screen, with the map's sounds
// on a recording output.
class BuildingLooks : public ContentView {
protected:
    void SetUp() override
    {
        ContentView::SetUp();
        // A fatal failure in the base SetUp only returns from that function. Without this check
        // the lines below would go on with a game that may not exist.
        if (HasFatalFailure()) {
            return;
        }
        // The theme has to be set before the sheets are loaded, since they are chosen by
        // game->getTheme().
        game->setTheme(&kelmora::themes::summer);
        ASSERT_TRUE(game::scenes::mapscene::loadTileSheets(game->getTheme()));
        ASSERT_TRUE(game::scenes::mapscene::loadTileSets(game.get()));
        // The recording output is installed before the engine is initialised, and its rate of
        // 22050 is the one the ambient pool below is created with.
        output = std::make_shared<zkutil::RecordingAudioOutput>(22050);
        zkutil::AudioOutput::install(output);
        zkutil::SoundEngine* sounds = zkutil::SoundEngine::sharedInstance();
        sounds->init();
        sounds->createSoundPool(game::audio::GameSounds::kAmbientPool, 5, zkutil::AudioType_Sfx, 22050, 1);
        game::audio::gameSounds.setTileMapLayer(&fakeLayer);
        // Covers 40 by 40 tiles of the fake layer: 2560 / 64 and 1280 / 32. The listener's tile
        // (20, 20) lies at (1280, 640), the middle, so the objects of these tests stand within the
        // audible part of the map.
        game::audio::gameSounds.setVisibleArea(CCRect(0, 0, 2560, 1280));
        game::audio::gameSounds.setListenerPosition(20, 20);
        game::audio::gameSounds.setVolume(1.0f);
        game::audio::gameSounds.setEnabled(true);
        // Done last, so that names missed while setting up do not count. The final test of this
        // file expects the list to be empty.
        CCSpriteFrameCache::clearMissingFrameNames();
    }
    // The game ends first, while layer and sound engine still exist for its objects. gameSounds is
    // global but fakeLayer belongs to the fixture, so the pointer has to be taken back before the
    // fixture goes. The engine is destroyed before its output is removed, the reverse of SetUp.
    // gtest also calls this after a SetUp that stopped early.
    void TearDown() override
    {
        endGame();
        game::audio::gameSounds.setTileMapLayer(nullptr);
        zkutil::SoundEngine::destroy();
        zkutil::AudioOutput::install(nullptr);
        game::scenes::mapscene::TileLayerBuilder::shared().clear();
        ContentView::TearDown();
    }

    // Null when the object's look is of another type, so the tests assert the result before using
    // it; the check also proves which look is installed for a class.
    template <class D>
    D* lookOf(game::map::MapObject* object)
    {
        return dynamic_cast<D*>(Drawable::of(object));
    }
    // A finished building of the class on the map without the placement check (coast, cliff).
    Building* put(game::map::BuildingClass const& c, int x, int y, int direction = -1)
    {
        Building* bld = c.createInstance();
        // The default of -1 keeps the direction the class gives. Otherwise it is set before the
        // building enters the map.
        if (direction >= 0) {
            bld->setDirection(static_cast<game::map::Direction>(direction));
        }
        // Not fatal, because gtest's ASSERT macros need a function that returns nothing. The
        // building is returned even when adding it failed.
        EXPECT_TRUE(map->addWithoutCheck(x, y, bld));
        return bld;
    }
    // The map sounds started since the last call, by file name; stops them.
    std::vector<std::string> takeSounds()
    {
        std::vector<std::string> names;
        // A copy of the list, so the second loop stays valid should stop() change the engine's own
        // list. The names are read before anything is stopped.
        std::vector<zkutil::AudioPlayer*> players = zkutil::SoundEngine::sharedInstance()->getPlayers();
        for (zkutil::AudioPlayer* p : players) {
            names.push_back(p->getFileName());
        }
        for (zkutil::AudioPlayer* p : players) {
            p->stop();
        }
        return names;
    }
    // Counts the names that contain the part; a name counts once, even if the part occurs in it
    // twice. This lets a test ignore directories and numbered variants.
    static int count(std::vector<std::string> const& names, std::string const& part)
    {
        int n = 0;
        for (std::string const& name : names) {
            n += name.find(part) != std::string::npos ? 1 : 0;
        }
        return n;
    }
    // Switches the game's theme as the loading screen does: drop, new sheets, change.
    void switchTheme(game::Theme const* next)
    {
        game::Theme const* old = game->getTheme();
        // The looks let go of the old theme while it is still the game's theme and before new
        // sheets are loaded. Objects without a drawable are passed over.
        for (game::map::MapObject* o : map->getObjects()) {
            if (Drawable* d = Drawable::of(o)) d->onThemeDropped(old);
        }
        game->setTheme(next);
        // A failure here leaves only this function, not the calling test, and the looks are then
        // not told about the new theme.
        ASSERT_TRUE(game::scenes::mapscene::loadTileSheets(next));
        ASSERT_TRUE(game::scenes::mapscene::loadTileSets(game.get()));
        // Comes last because the looks fetch their new frames from the sheets loaded just above.
        for (game::map::MapObject* o : map->getObjects()) {
            if (Drawable* d = Drawable::of(o)) d->onThemeChanged(old, next);
        }
    }

    FakeLayer fakeLayer;
    std::shared_ptr<zkutil::RecordingAudioOutput> output;
};

// ---- working buildings ----

TEST_F(BuildingLooks, SmokeFollowsTheWorkersOnceAndTheCoalerAlwaysSmokes)
{
    Building* bakery = place(b::bakery, 18, 18);
    ASSERT_NE(nullptr, bakery);
    auto* look = lookOf<game::drawables::BakeryDrawable>(bakery);
    ASSERT_NE(nullptr, look);
    show(bakery);
    CCSprite* sprite = look->getSprite();
    ASSERT_NE(nullptr, sprite);
    EXPECT_EQ(0, countTag(sprite, BuildingDrawable::kSmokeTag));
    EXPECT_EQ(1, countTag(sprite, workingtags::kWork));

    Unit* baker = hire(b::bakery.getWorkerUnitClasses().front(), bakery, 22, 22);
    // Repeated updates must not pile up nodes: after five calls there is still one smoke and one
    // work animation.
    for (int i = 0; i < 5; ++i) look->updateAnimation();
    EXPECT_EQ(1, countTag(sprite, BuildingDrawable::kSmokeTag));
    EXPECT_EQ(1, countTag(sprite, workingtags::kWork));
    // Leaving the house removes the smoke at once; no updateAnimation() is called in between.
    baker->setWorkHouse(nullptr);
    EXPECT_EQ(0, countTag(sprite, BuildingDrawable::kSmokeTag));

    Building* coaler = place(b::coaler, 22, 18);
    ASSERT_NE(nullptr, coaler);
    show(coaler);
    auto* coalerLook = lookOf<CoalerDrawable>(coaler);
    ASSERT_NE(nullptr, coalerLook);
    EXPECT_TRUE(coaler->getWorkers().empty());
    EXPECT_EQ(1, countTag(coalerLook->getSprite(), BuildingDrawable::kSmokeTag));
}

TEST_F(BuildingLooks, ACarpenterRepairsWithEffectAndSoundEachTwoSecondsOfHisWork)
{
    Building* bakery = place(b::bakery, 18, 18);
    ASSERT_NE(nullptr, bakery);
    show(bakery);
    game::map::VisitorSlot* slot = bakery->findVisitorSlot(std::string("carpenter"));
    ASSERT_NE(nullptr, slot);
    Unit* carpenter = newUnit(new jobtest::WorkerController(), "craftsman", 22, 22);
    // The state is set before the carpenter enters the slot, and the slot then reports Working,
    // which the repair effects depend on.
    carpenter->setState(game::map::Unit_Working);
    slot->setVisitor(carpenter);
    ASSERT_EQ(game::map::VisitorSlot_Working, slot->getState());
    Drawable* look = Drawable::of(bakery);
    // Throws away the sounds of placing and showing, so that the counts below belong to the repair
    // alone.
    takeSounds();

    const size_t before = layer->getChildrenCount();
    for (int k = 1; k <= 50; ++k) {
        // The carpenter is not updated himself, so the test runs his timer down by hand in step
        // with the look: from 4.9 at k = 1 to 0 at k = 50. Two repairs fall into these 5 s.
        carpenter->setTimer(static_cast<float>(50 - k) * 0.1f);
        look->update(0.1f);
    }
    EXPECT_EQ(2, count(takeSounds(), "sfx_buildings_carpenter"));
    // The two repair clouds stand over the building in its layer.
    EXPECT_EQ(before + 2, layer->getChildrenCount());

    // Past the end of the work nothing more is heard, even though the carpenter still stands in
    // the slot as working.
    carpenter->setTimer(-0.1f);
    look->update(0.1f);
    EXPECT_EQ(0, count(takeSounds(), "sfx_buildings_carpenter"));

    // A carpenter who only stands there repairs nothing.
    carpenter->setState(game::map::Unit_Idle);
    // A step of 0.2 ending at 3.9 began at 4.1 and so spans the mark at 4 s. It is the idle state
    // that keeps it silent.
    carpenter->setTimer(3.9f);
    look->update(0.2f);
    EXPECT_EQ(0, count(takeSounds(), "sfx_buildings_carpenter"));
}

TEST_F(BuildingLooks, VisitorAnimationsAreMadeOnceAndIgnoredBeforeTheNodeExists)
{
    Building* smithy = b::blacksmith.createInstance();
    auto* look = lookOf<BlacksmithDrawable>(smithy);
    ASSERT_NE(nullptr, look);
    game::map::VisitorSlot* stove = smithy->findVisitorSlot(std::string("stove"));
    ASSERT_NE(nullptr, stove);
    Unit* smith = newUnit(new jobtest::WorkerController(), "craftsman", 5, 5);
    // Before the node: ignored, nothing made later from it.
    look->onVisitorStateChanged(stove, game::map::VisitorSlot_Working, smith);
    EXPECT_EQ(nullptr, look->getVisitorSprite());

    // Creates the sprite that visitor animations are attached to; from here on state changes take
    // effect.
    look->getNode();
    look->onVisitorStateChanged(stove, game::map::VisitorSlot_Working, smith);
    // The same change reported twice must not add a second animation, or one would be left behind
    // when the visitor goes idle.
    look->onVisitorStateChanged(stove, game::map::VisitorSlot_Working, smith);
    EXPECT_EQ(1, countTag(look->getSprite(), workingtags::kVisitor2));
    look->onVisitorStateChanged(stove, game::map::VisitorSlot_Idle, smith);
    EXPECT_EQ(0, countTag(look->getSprite(), workingtags::kVisitor2));
    EXPECT_EQ(nullptr, look->getVisitorSprite());
    // This smithy was never added to the map, so the test has to delete it itself.
    delete smithy;
}

// ---- the tax coin ----

TEST_F(BuildingLooks, TheTaxCoinShowsFromOneCoinAndPlaysItsEndWhenCollected)
{
    Building* house = place(b::townHouse, 18, 18);
    ASSERT_NE(nullptr, house);
    auto* look = lookOf<ResidenceDrawable>(house);
    ASSERT_NE(nullptr, look);
    show(house);
    game::eco::Stock* taxes = slotStock(house, kelmora::resources::coins, game::map::ResourceSlot_TaxesReady);
    ASSERT_NE(nullptr, taxes);
    // Starts from a known amount, since a freshly placed house may already hold something in this
    // slot.
    taxes->setAmount(0);
    EXPECT_FALSE(look->hasIcon(kelmora::AbstractResidenceDrawable::kIconTax));
    // More than half a coin is still no whole one. Were the amount rounded, 0.6 would already
    // bring up the icon.
    taxes->setAmount(0.6f);
    EXPECT_FALSE(look->hasIcon(kelmora::AbstractResidenceDrawable::kIconTax));
    taxes->setAmount(1.0f);
    ASSERT_TRUE(look->hasIcon(kelmora::AbstractResidenceDrawable::kIconTax));
    taxes->setAmount(2.0f);
    EXPECT_TRUE(look->hasIcon(kelmora::AbstractResidenceDrawable::kIconTax));

    // Includes the coin on display. Emptying the slot clears the icon's entry at once, but the
    // node stays for its end animation, so the count is the same right after collecting.
    const unsigned iconsBefore = look->getIconRoot()->getChildrenCount();
    taxes->setAmount(0);
    EXPECT_FALSE(look->hasIcon(kelmora::AbstractResidenceDrawable::kIconTax));
    // The coin still plays "coin_collected" where it stood, then removes itself.
    EXPECT_EQ(iconsBefore, look->getIconRoot()->getChildrenCount());
    // Twenty frames of 0.1 s give the animation 2 s to finish and remove its node.
    for (int i = 0; i < 20; ++i) frame(0.1);
    EXPECT_LT(look->getIconRoot()->getChildrenCount(), iconsBefore);

    // The coin input slot (no bit 0x2000) does not show it.
    game::eco::Stock* deposit = slotStock(house, kelmora::resources::coins, game::map::ResourceSlot_TaxDeposit);
    // The house class may have no such slot, in which case there is nothing to check.
    if (deposit) {
        deposit->setAmount(5);
        EXPECT_FALSE(look->hasIcon(kelmora::AbstractResidenceDrawable::kIconTax));
    }
}

TEST_F(BuildingLooks, ALoadedHouseWithWaitingCoinsShowsTheCoinWithItsNode)
{
    Building* house = place(b::townHouse, 18, 18);
    ASSERT_NE(nullptr, house);
    slotStock(house, kelmora::resources::coins, game::map::ResourceSlot_TaxesReady)->setAmount(5);
    ASSERT_TRUE(reload());
    // Loading builds new objects, so the pointer from before must not be used any more; the house
    // is looked up again by its class.
    std::vector<Building*> houses = buildingsOf(&b::townHouse);
    ASSERT_EQ(1u, houses.size());
    auto* look = lookOf<ResidenceDrawable>(houses[0]);
    ASSERT_NE(nullptr, look);
    show(houses[0]);
    EXPECT_TRUE(look->hasIcon(kelmora::AbstractResidenceDrawable::kIconTax));

    // Coins that arrived before the drawable listened show with its node.
    Building* quiet = b::townHouse.createInstance();
    // Set before the drawable is first asked for, so no change of stock is ever reported to it.
    // The coin has to come from the amount found when the node is made.
    quiet->getResourceSlot(&kelmora::resources::coins, game::map::ResourceSlot_TaxesReady)->getStock()->setAmount(5);
    auto* quietLook = lookOf<ResidenceDrawable>(quiet);
    ASSERT_NE(nullptr, quietLook);
    // Without a node there is nothing to hang the icon on, hence no icon although 5 coins are
    // waiting.
    EXPECT_FALSE(quietLook->hasIcon(kelmora::AbstractResidenceDrawable::kIconTax));
    quietLook->getNode();
    EXPECT_TRUE(quietLook->hasIcon(kelmora::AbstractResidenceDrawable::kIconTax));
    delete quiet;
}

// ---- fisher hut ----

TEST_F(BuildingLooks, TurningTheFisherHutSwapsItsStiltsAndTheirSnow)
{
    // Winter is set before the hut is created, so the snow belongs to its first node and the test
    // is about the turn, not about a change of theme.
    game->setTheme(&kelmora::themes::winter);
    Building* hut = put(b::fisherHut, 10, 10, 1);
    auto* look = lookOf<FisherHutDrawable>(hut);
    ASSERT_NE(nullptr, look);
    show(hut);
    EXPECT_TRUE(shows(look->getStiltsSprite(), "stilts_fishing_lodge_wwwwwwggg.png"));
    // Looks through the hut's overlays for the snow frame of the given stilt pattern; "wwwwwwggg"
    // asks for "stilts_fishing_lodge_snow_wwwwwwggg.0.png".
    auto snowShows = [&](std::string const& pattern) {
        for (auto const& overlay : look->getThemeOverlays()) {
            if (shows(overlay.first, "stilts_fishing_lodge_snow_" + pattern + ".0.png")) return true;
        }
        return false;
    };
    EXPECT_TRUE(snowShows("wwwwwwggg"));

    hut->setDirection(game::map::southeast);
    // The new direction is applied to stilts and snow by this call.
    look->updateAnimation();
    EXPECT_TRUE(shows(look->getStiltsSprite(), "stilts_fishing_lodge_gggwwwwww.png"));
    EXPECT_TRUE(snowShows("gggwwwwww"));
    // The snow of the old direction has to be gone; otherwise two layers in different shapes would
    // lie over the new stilts.
    EXPECT_FALSE(snowShows("wwwwwwggg"));
}

TEST_F(BuildingLooks, FishingIsShownOnceAndAChangeBeforeTheNodeIsIgnored)
{
    // A slot made by hand replaces one of the hut's own. It gets the address of this class, so the
    // class is declared first and outlives it.
    game::map::VisitorSlotClass fishing("fishing");
    Building* hut = b::fisherHut.createInstance();
    hut->setDirection(game::map::southwest);
    game::map::VisitorSlot slot(hut, &fishing);
    auto* look = lookOf<FisherHutDrawable>(hut);
    ASSERT_NE(nullptr, look);
    Unit* fisher = newUnit(new jobtest::WorkerController(), "townie", 5, 5);

    look->onVisitorStateChanged(&slot, game::map::VisitorSlot_Working, fisher);
    EXPECT_EQ(nullptr, look->getVisitorSprite());
    CCNode* node = look->getNode();
    // The change reported before the node existed was not stored, so making the node shows no
    // fisher, although he never reported going idle.
    EXPECT_EQ(0, countTag(node, FisherHutDrawable::kFishingTag));

    look->onVisitorStateChanged(&slot, game::map::VisitorSlot_Working, fisher);
    look->onVisitorStateChanged(&slot, game::map::VisitorSlot_Working, fisher);
    EXPECT_EQ(1, countTag(node, FisherHutDrawable::kFishingTag));
    // Facing southwest, the hut uses the "l" frames, which is why the direction is set before the
    // node is made.
    EXPECT_TRUE(shows(look->getVisitorSprite(), "ani_fishing_lodge_l_00.0.png"));
    look->onVisitorStateChanged(&slot, game::map::VisitorSlot_Idle, fisher);
    EXPECT_EQ(0, countTag(node, FisherHutDrawable::kFishingTag));
    delete hut;
}

// ---- mine and veins ----

TEST_F(BuildingLooks, TheMineWorksFromItsFirstWorkerAndVeinsHintOnlyWhileAMineIsPlaced)
{
    Building* mine = put(b::mine, 10, 10, 1);
    auto* look = lookOf<MineDrawable>(mine);
    ASSERT_NE(nullptr, look);
    show(mine);
    // Placed in direction 1, the mine uses the "r" animations; 00 is the mine at rest and 01 the
    // one with workers.
    EXPECT_EQ("building_mine_r_00", look->getCurrentAnimation());
    Unit* first = hire(b::mine.getWorkerUnitClasses().front(), mine, 14, 14);
    EXPECT_EQ("building_mine_r_01", look->getCurrentAnimation());
    // A second worker must not start the animation again. An added action would leave the
    // animation's name unchanged and show only in this number.
    const unsigned actions = look->getSprite()->numberOfRunningActions();
    hire(b::mine.getWorkerUnitClasses().front(), mine, 14, 15);
    EXPECT_EQ("building_mine_r_01", look->getCurrentAnimation());
    EXPECT_EQ(actions, look->getSprite()->numberOfRunningActions());
    // The second worker is still employed, so the mine keeps working; it is the number of workers
    // that counts, not who came first.
    first->setWorkHouse(nullptr);
    EXPECT_EQ("building_mine_r_01", look->getCurrentAnimation());

    Building* vein = put(b::oreVein, 20, 10, 1);
    auto* veinLook = lookOf<OreVeinDrawable>(vein);
    ASSERT_NE(nullptr, veinLook);
    show(vein);
    ASSERT_NE(nullptr, veinLook->getOreSprite());
    // The ore sprite is mirrored for direction 1 instead of having a frame of its own.
    EXPECT_TRUE(veinLook->getOreSprite()->isFlipX());
    // The return value and the icon have to agree in all three steps: another building gives no
    // hint, the mine gives one, and null, meaning that nothing is being placed, takes it away
    // again.
    EXPECT_FALSE(veinLook->enableHighlightForPlacement(&b::bakery));
    EXPECT_FALSE(veinLook->hasIcon(BuildingDrawable::kIconPlacement));
    EXPECT_TRUE(veinLook->enableHighlightForPlacement(&b::mine));
    EXPECT_TRUE(veinLook->hasIcon(BuildingDrawable::kIconPlacement));
    EXPECT_FALSE(veinLook->enableHighlightForPlacement(nullptr));
    EXPECT_FALSE(veinLook->hasIcon(BuildingDrawable::kIconPlacement));
}

// ---- corn fields ----

TEST_F(BuildingLooks, CornRotsInWinterAndNullOutputsStayAlone)
{
    Building* field = place(b::cornfield, 20, 20);
    ASSERT_NE(nullptr, field);
    auto* look = lookOf<CornfieldDrawable>(field);
    ASSERT_NE(nullptr, look);
    // Prefilled so that a string left untouched is told from one that was written.
    std::string s0 = "x", s2 = "y";
    // The names are the prefix plus 0 to 3, one for each output; null outputs are skipped. The
    // theme is an argument, so the game's own theme need not change.
    EXPECT_TRUE(look->findAnimationFrames("cornfield_1x1_0", &kelmora::themes::summer, &s0, nullptr, &s2, nullptr));
    EXPECT_EQ("cornfield_1x1_00", s0);
    EXPECT_EQ("cornfield_1x1_02", s2);
    std::string s1 = "keep", s3;
    // Asks for the other two outputs, so across both calls each of the four is null once. The
    // winter names get "_rotten" appended.
    EXPECT_TRUE(look->findAnimationFrames("cornfield_1x1_0", &kelmora::themes::winter, nullptr, &s1, nullptr, &s3));
    EXPECT_EQ("cornfield_1x1_01_rotten", s1);
    EXPECT_EQ("cornfield_1x1_03_rotten", s3);
}

// ---- construction sites ----

TEST_F(BuildingLooks, AnIdleSiteIsQuietAndOneScaffoldWorksWithItsWorker)
{
    Building* site = placeSite(b::bakery, 18, 18);
    ASSERT_NE(nullptr, site);
    auto* look = lookOf<kelmora::ConstructionSiteDrawable>(site);
    ASSERT_NE(nullptr, look);
    show(site);
    ASSERT_NE(nullptr, look->getConstructionNode());
    ASSERT_FALSE(look->getScaffoldSprites().empty());
    EXPECT_TRUE(look->hasIcon(kelmora::ConstructionSiteDrawable::kIconConstruction));
    // Empties the list first, so the silence checked below covers just the 10 s that follow,
    // twenty steps of 0.5 s.
    takeSounds();
    const unsigned children = layer->getChildrenCount();
    for (int i = 0; i < 20; ++i) look->update(0.5f);
    EXPECT_EQ(children, layer->getChildrenCount());
    EXPECT_TRUE(takeSounds().empty());
    for (CCSprite* s : look->getScaffoldSprites()) {
        EXPECT_FALSE(s->getIsVisible());
        EXPECT_EQ(0u, s->numberOfRunningActions());
    }

    game::map::VisitorSlot* slot = site->findVisitorSlot(std::string("worker1"));
    ASSERT_NE(nullptr, slot);
    Unit* builder = newUnit(new jobtest::WorkerController(), "craftsman", 15, 15);
    builder->setState(game::map::Unit_Working);
    slot->setVisitor(builder);
    // The worker in slot "worker1" brings up one scaffold. The others stay hidden, so the number
    // on show tells how many are building.
    int visible = 0;
    for (CCSprite* s : look->getScaffoldSprites()) visible += s->getIsVisible() ? 1 : 0;
    EXPECT_EQ(1, visible);
    // Hammering at once, then every 1.5 s.
    for (int i = 0; i < 6; ++i) look->update(0.5f);
    // Six steps make 3 s: the first blow and one more 1.5 s later, while the third is not due yet.
    EXPECT_EQ(2, count(takeSounds(), "sfx_playeractions_construction_site_"));
    for (int i = 0; i < 20; ++i) look->update(0.5f);
    // The work adds nodes to the map's layer, not to the site itself, which is why the layer's
    // children are counted before and after.
    EXPECT_GT(layer->getChildrenCount(), children);
    const CCPoint at = look->getRootNode()->getPosition();
    // Moves the layer so that the site stands at (240, 100) on the screen for the capture.
    layer->setPosition(CCPoint(240 - at.x, 100 - at.y));
    frame(0.05);
    keepCapture("construction_site_working.png");
    // The change of state alone hides the scaffold; the look is not updated in between.
    builder->setState(game::map::Unit_Idle);
    for (CCSprite* s : look->getScaffoldSprites()) EXPECT_FALSE(s->getIsVisible());
}

TEST_F(BuildingLooks, WinterRebuildsTheScaffoldAndSnowsOnTheSpecialSites)
{
    Building* site = placeSite(b::bakery, 16, 16);
    ASSERT_NE(nullptr, site);
    // The two special sites get their target class and key explicitly and go onto the map without
    // the placement check, so no coast or cliff is needed.
    Building* hutSite = b::constructionSiteFisherHut.createConstructionSite(&b::fisherHut, "building_fishing_lodge");
    ASSERT_TRUE(map->addWithoutCheck(14, 6, hutSite));
    Building* mineSite = b::constructionSiteMine.createConstructionSite(&b::mine, "building_mine");
    ASSERT_TRUE(map->addWithoutCheck(20, 6, mineSite));
    for (Building* s : {site, hutSite, mineSite}) show(s);
    auto* look = lookOf<kelmora::ConstructionSiteDrawable>(site);
    CCNode* summerScaffold = look->getConstructionNode();
    ASSERT_NE(nullptr, summerScaffold);
    // Held past the change of theme. This keeps the pointer valid for the checks, and no new node
    // can take the same address, so the comparison for inequality really proves a rebuild.
    summerScaffold->retain();
    EXPECT_TRUE(lookOf<BuildingDrawable>(hutSite)->getThemeOverlays().empty());

    switchTheme(&kelmora::themes::winter);
    ASSERT_NE(nullptr, look->getConstructionNode());
    EXPECT_NE(summerScaffold, look->getConstructionNode());
    // The old scaffold must also have left the scene, or both would be drawn on top of each other.
    EXPECT_EQ(nullptr, summerScaffold->getParent());
    summerScaffold->release();
    EXPECT_FALSE(look->getScaffoldSprites().empty());
    EXPECT_EQ(1u, lookOf<BuildingDrawable>(hutSite)->getThemeOverlays().size());
    EXPECT_EQ(1u, lookOf<BuildingDrawable>(mineSite)->getThemeOverlays().size());
    EXPECT_NE(nullptr, lookOf<kelmora::ConstructionSiteMineDrawable>(mineSite)->getSiteSprite());
}

// ---- everything together ----

TEST_F(BuildingLooks, OneOfEveryLookRendersInBothThemesWithoutAMissingFrame)
{
    struct Entry {
        game::map::BuildingClass const* c;
        int direction;
    };
    // The entry without a class stands for a construction site, which is created in another way. A
    // direction of -1 keeps the default.
    const std::vector<Entry> entries = {
        {&b::bakery, -1},      {&b::blacksmith, -1},  {&b::carpenter, -1}, {&b::coaler, -1}, {&b::goldsmith, -1},
        {&b::mint, -1},        {&b::marketplace, -1}, {&b::collector, -1}, {&b::farm, -1},   {&b::lumberjack, -1},
        {&b::huntersHome, -1}, {&b::townHouse, -1},   {&b::fisherHut, 1},  {&b::mine, 7},    {&b::oreVein, 1},
        {&b::nuggetsVein, 7},  {&b::cornfield, -1},   {nullptr, -1},
    };
    // Six to a row, 128 points apart, rows 96 points apart.
    for (size_t i = 0; i < entries.size(); ++i) {
        // d is the difference x - y and sets the column, sum is x + y and sets the row. Both are
        // even, so the halves are exact. Entry 0 has d = -20 and sum = 28 and stands at (4, 24);
        // entry 17 has 20 and 52 and stands at (36, 16).
        const int d = 8 * static_cast<int>(i % 6) - 20;
        const int sum = 28 + 12 * static_cast<int>(i / 6);
        const int x = (sum + d) / 2;
        const int y = (sum - d) / 2;
        if (!entries[i].c) {
            Building* site = b::constructionSite.createConstructionSite(&b::bakery, "building_bakery");
            ASSERT_TRUE(map->addWithoutCheck(x, y, site));
            continue;
        }
        Building* bld = put(*entries[i].c, x, y, entries[i].direction);
        // front() on an empty list is undefined, so the list is checked first. With a worker
        // hired, the working frames are drawn too and get into the check for missing names.
        if (!entries[i].c->getWorkerUnitClasses().empty() && entries[i].c->getMaxWorkers() > 0) {
            hire(entries[i].c->getWorkerUnitClasses().front(), bld, x + 3, y + 3);
        }
    }
    CCRect box;
    bool first = true;
    for (game::map::MapObject* o : map->getObjects()) {
        if (!dynamic_cast<Building*>(o)) continue;
        const CCPoint p = show(o)->getRootNode()->getPosition();
        // The first building starts the box with no size; beginning with an empty box would pull
        // in the point (0, 0). Afterwards (100, 50) followed by (40, 80) gives the origin (40, 50)
        // and the size 60 by 30.
        box = first ? CCRect(p.x, p.y, 0, 0)
                    : CCRect(std::min(box.origin.x, p.x), std::min(box.origin.y, p.y),
                             std::max(box.origin.x + box.size.width, p.x) - std::min(box.origin.x, p.x),
                             std::max(box.origin.y + box.size.height, p.y) - std::min(box.origin.y, p.y));
        first = false;
    }
    // The layer scales about its centre (240, 160): the middle of the buildings goes there.
    const float scale = 0.5f;
    const float cx = box.origin.x + box.size.width / 2;
    const float cy = box.origin.y + box.size.height / 2 + 60;
    layer->setScale(scale);
    // A point p appears at 240 + scale * (p.x - cx), and likewise at 160 with cy, so (cx, cy)
    // lands in the centre. The 60 added to cy moves the picture down by 30 points at half size.
    layer->setPosition(CCPoint(-scale * (cx - 240), -scale * (cy - 160)));
    frame(0.1);
    keepCapture("building_looks_summer.png");
    switchTheme(&kelmora::themes::winter);
    frame(0.1);
    keepCapture("building_looks_winter.png");
    // The list has been gathering since the end of SetUp, so it covers both themes. Comparing with
    // an empty list makes a failure print the missing names.
    EXPECT_EQ(std::vector<std::string>(), CCSpriteFrameCache::missingFrameNames());
}

}  // namespace
