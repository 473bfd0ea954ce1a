// The looks of the church, the decorations, the headquarters, its place and the jousting field,
// the ruins and the vine fields on a headless screen, and every catalogue class drawn in both
// themes without a missing frame.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "CCActionManager.h"
#include "CCSprite.h"
#include "CCSpriteFrameCache.h"
#include "content_view.h"
#include "game/audio/gamesounds.h"
#include "game/drawables/selectionshape.h"
#include "game/map/resourceslot.h"
#include "game/map/visitorslot.h"
#include "game/theme.h"
#include "kelmora/buildings/constructionsite.h"
#include "kelmora/buildings/decorations.h"
#include "kelmora/catalogue.h"
#include "kelmora/drawables/churchdrawable.h"
#include "kelmora/drawables/decorationdrawables.h"
#include "kelmora/drawables/headquartersdrawables.h"
#include "kelmora/drawables/productiondrawables.h"
#include "kelmora/drawables/ruindrawables.h"
#include "kelmora/drawables/sheepwalkdrawable.h"
#include "kelmora/drawables/vinefielddrawable.h"
#include "kelmora/units/jobs.h"
#include "zkaudio/audio_output.h"
#include "zkaudio/audio_player.h"
#include "zkaudio/sound_engine.h"
#include "zkutil/rand.h"

namespace b = kelmora::buildings;
namespace r = kelmora::resources;
namespace deco = kelmora::decorations;

namespace {

// Checks looks by what a drawable leaves in the node tree. A building is usually placed and shown
// with placeShown(), then driven by state changes, visitor notices, theme changes and frames of
// time; afterwards the tests read child tags, z orders, displayed frames and running actions.
// Parts are recognised by their numeric tags, so those numbers must agree with the drawables. A
// derived fixture adds a recording audio output for sounds. Where the outcome of a random draw
// matters, both random generators are seeded first. The last test draws the catalogue's classes in
// two passes and collects missing frame names.
class TownLooks : public ContentView {
protected:
    // The drawable of a building placed at (x, y), shown on the layer.
    template <class D>
    D* placeShown(game::map::BuildingClass const& c, int x, int y)
    {
        Building* bld = place(c, x, y);
        // The ASSERT macros need a function returning void, so a failure is recorded here with the
        // type id and null is returned. Callers have to check for null themselves before using the
        // drawable.
        EXPECT_NE(nullptr, bld) << c.getTypeId();
        if (!bld) return nullptr;
        // The cast gives null both when there is no drawable and when it is of another type than
        // D.
        D* d = dynamic_cast<D*>(show(bld));
        EXPECT_NE(nullptr, d) << c.getTypeId();
        return d;
    }
    static int runningActions(CCNode* node)
    {
        // Counts the actions of this node alone, not those of its children. The cast to int lets
        // the result be compared with plain literals.
        return static_cast<int>(CCActionManager::sharedManager()->numberOfRunningActionsInTarget(node));
    }
    static std::set<int> tagsOf(CCNode* node)
    {
        // Direct children only, and a set merges equal tags. A test that must rule out a part
        // added twice has to count the children as well.
        std::set<int> tags;
        // The child array can be null when a node has had no children.
        if (node->getChildren()) {
            for (CCObject* o : *node->getChildren()) tags.insert(static_cast<CCNode*>(o)->getTag());
        }
        return tags;
    }
};

// ---- church ----

TEST_F(TownLooks, TheAnimatedBellShowsUntilTheLastStrokeOfTheRinging)
{
    kelmora::ChurchDrawable* church = placeShown<kelmora::ChurchDrawable>(b::church, 18, 18);
    ASSERT_NE(nullptr, church);
    CCSprite* image = church->getSprite();
    ASSERT_NE(nullptr, image);
    CCNode* still = image->getChildByTag(kelmora::ChurchDrawable::kStillBellTag);
    ASSERT_NE(nullptr, still);
    EXPECT_EQ(200, still->getZOrder());
    EXPECT_EQ(nullptr, image->getChildByTag(kelmora::ChurchDrawable::kAnimatedBellTag));

    church->startBellAnimation();
    // Each stroke names a sound and the pause that follows it, so this ringing lasts 1.6 + 1.6 =
    // 3.2 s.
    church->ringBells({{"sfx_buildings_churchbell", 1.6f}, {"sfx_buildings_churchbell", 1.6f}});
    church->startBellAnimation();  // a second start while ringing adds nothing
    // getChildByTag() would return one bell even if two were there, so the children are walked and
    // counted.
    int bells = 0;
    for (CCObject* o : *image->getChildren())
        bells += static_cast<CCNode*>(o)->getTag() == kelmora::ChurchDrawable::kAnimatedBellTag;
    EXPECT_EQ(1, bells);
    // The still bell is hidden rather than removed, which is why the pointer taken at the start
    // can be used again after the ringing.
    EXPECT_FALSE(still->getIsVisible());
    EXPECT_EQ(2, image->getChildByTag(kelmora::ChurchDrawable::kAnimatedBellTag)->getZOrder());
    for (int i = 0; i < 31; ++i) frame(0.1);  // 3.1 s: the last pause has not ended
    EXPECT_NE(nullptr, image->getChildByTag(kelmora::ChurchDrawable::kAnimatedBellTag));
    EXPECT_FALSE(still->getIsVisible());
    // Now at 3.4 s, past the 3.2 s of both pauses: the animated bell is gone and the still one is
    // back.
    for (int i = 0; i < 3; ++i) frame(0.1);
    EXPECT_EQ(nullptr, image->getChildByTag(kelmora::ChurchDrawable::kAnimatedBellTag));
    EXPECT_TRUE(still->getIsVisible());
    EXPECT_FALSE(church->isBellAnimated());
}

TEST_F(TownLooks, AChurchGoneDuringItsRingingIsNeverCalledBack)
{
    Building* church = place(b::church, 18, 18);
    kelmora::ChurchDrawable* d = dynamic_cast<kelmora::ChurchDrawable*>(show(church));
    ASSERT_NE(nullptr, d);
    d->startBellAnimation();
    // The pause of 0.5 s ends after the church is deleted at 0.1 s but within the 1.0 s that is
    // run afterwards, so a callback left behind would fall due there.
    d->ringBells({{"sfx_buildings_churchbell", 0.5f}});
    frame(0.1);
    // The building leaves the map: its drawable and root node go with it.
    map->remove(church);
    delete church;
    for (int i = 0; i < 10; ++i) frame(0.1);  // AddressSanitizer catches a call on the dead drawable
}

TEST_F(TownLooks, TheChurchClassRingsOnItsDrawable)
{
    // No bell is rung here: the test pins which drawable a church makes and that its selection
    // shape is the one shape() returns.
    Building* church = place(b::church, 18, 18);
    EXPECT_NE(nullptr, dynamic_cast<kelmora::ChurchDrawable*>(church->getDrawable()));
    EXPECT_EQ(kelmora::ChurchDrawable::shape(), Drawable::of(church)->getSelectionShape());
}

// ---- decorations ----

TEST_F(TownLooks, FlagsDrawTheirSpeedOnceAndStillDecorationsNeverChange)
{
    std::set<int> delays;
    for (int i = 0; i < 12; ++i) {
        // Two rows of six: i = 7 gives x = 15 + 1 = 16 and y = 17 + 2 = 19.
        kelmora::DecorationDrawable* flag =
            placeShown<kelmora::DecorationDrawable>(deco::flag, 15 + i % 6, 17 + 2 * (i / 6));
        ASSERT_NE(nullptr, flag);
        ASSERT_NE(nullptr, dynamic_cast<kelmora::DecoFlagDrawable*>(flag));
        // Adding 0.5 rounds to the nearest hundredth. Without it a product such as 13.999 would be
        // cut to 13 and fall below the range.
        const int hundredths = static_cast<int>(flag->getFrameDelay() * 100 + 0.5f);
        EXPECT_GE(hundredths, 14);
        EXPECT_LE(hundredths, 19);
        delays.insert(hundredths);
        EXPECT_EQ(1, runningActions(flag->getSprite()));
    }
    EXPECT_GE(delays.size(), 2u) << "two flags usually wave at different speeds";

    kelmora::DecorationDrawable* bench = placeShown<kelmora::DecorationDrawable>(deco::bench1, 20, 22);
    ASSERT_NE(nullptr, dynamic_cast<kelmora::DecoBenchDrawable*>(bench));
    EXPECT_TRUE(bench->getSprite()->isFrameDisplayed(
        CCSpriteFrameCache::sharedSpriteFrameCache()->spriteFrameByName("deco_1x2_bench_1.png")));
    // The state is changed and the look updated by hand in both states; the sprite must remain the
    // node's single child and run no action.
    for (game::map::BuildingState s : {game::map::BuildingState_Active, game::map::BuildingState_Inactive}) {
        bench->getBuilding()->setState(s);
        bench->updateAnimation();
        EXPECT_EQ(1u, bench->getNode()->getChildrenCount());
        EXPECT_EQ(0, runningActions(bench->getSprite()));
    }
    {
        game::drawables::SelectionShape* shape = bench->getSelectionShape();
        kelmora::DecoBench::Shape const& own = deco::bench1.getSelectionShape();
        // At half height the left edge belongs to the shape and the right edge does not, so the
        // width is a half-open range.
        EXPECT_TRUE(shape->containsPoint(own.x, own.y + own.height / 2.0f));
        EXPECT_FALSE(shape->containsPoint(own.x + own.width, own.y + own.height / 2.0f));
    }
}

TEST_F(TownLooks, AnimatedDecorationsFreezeWhenInactiveAndStayFrozen)
{
    // The list holds base class pointers, but the drawable type and the 0.2 s delay checked inside
    // are the torch's own and would have to vary with a second entry.
    for (kelmora::DecoBuildingClass const* c : {static_cast<kelmora::DecoBuildingClass const*>(&deco::torch)}) {
        kelmora::DecorationDrawable* d = placeShown<kelmora::DecorationDrawable>(*c, 16, 16);
        ASSERT_NE(nullptr, dynamic_cast<kelmora::DecoTorchDrawable*>(d));
        EXPECT_FLOAT_EQ(0.2f, d->getFrameDelay());
        EXPECT_EQ(1, runningActions(d->getSprite()));
        // The state change by itself stops the action; the test makes no call to
        // updateAnimation().
        d->getBuilding()->setState(game::map::BuildingState_Inactive);
        EXPECT_EQ(0, runningActions(d->getSprite()));
        // Going back to active does not restart the animation, unlike the headquarters, which gets
        // its parts back.
        d->getBuilding()->setState(game::map::BuildingState_Active);
        EXPECT_EQ(0, runningActions(d->getSprite()));
    }
    kelmora::DecorationDrawable* fountain = placeShown<kelmora::DecorationDrawable>(deco::fountain, 22, 16);
    ASSERT_NE(nullptr, dynamic_cast<kelmora::DecoFountainDrawable*>(fountain));
    EXPECT_EQ(1, runningActions(fountain->getSprite()));
}

// ---- headquarters, place, jousting ----

TEST_F(TownLooks, TheHeadquartersKeepsFourAnimationsAndLosesThemWhileInactive)
{
    kelmora::HeadquartersDrawable* hq = placeShown<kelmora::HeadquartersDrawable>(b::headquarters, 16, 16);
    ASSERT_NE(nullptr, hq);
    CCNode* n = hq->getNode();
    const std::set<int> four = {301, 302, 303, 304};
    // Reads the children afresh on each call and keeps the four known tags, since the node also
    // carries sprites and may carry icons, smoke and decay nodes.
    auto animations = [&] {
        std::set<int> found;
        for (int t : tagsOf(n)) {
            if (four.count(t)) found.insert(t);
        }
        return found;
    };
    // Repeated updates must replace the parts or leave them alone, not stack new ones on top.
    for (int i = 0; i < 4; ++i) hq->updateAnimation();
    EXPECT_EQ(four, animations());
    // The tag set cannot reveal duplicates, so the children are counted too. Two fixed ones, the
    // icons, the smoke and the decay nodes are taken off, and four must be left: with icons but no
    // smoke or decay, 7 - 2 - 1 = 4.
    EXPECT_EQ(4u, n->getChildrenCount() - 2 - (hq->hasIcons() ? 1 : 0) -
                      (n->getChildByTag(game::drawables::BuildingDrawable::kSmokeTag) ? 1 : 0) -
                      static_cast<unsigned>(hq->getDecayNodes().size()));
    EXPECT_EQ(200, hq->getFrontSprite()->getZOrder());

    hq->getBuilding()->setState(game::map::BuildingState_Inactive);
    EXPECT_TRUE(animations().empty());
    EXPECT_EQ(0, runningActions(hq->getSprite()));
    hq->updateAnimation();
    EXPECT_TRUE(animations().empty()) << "made again and removed again while inactive";

    // The state change alone brings the four parts back, without an update called from here.
    hq->getBuilding()->setState(game::map::BuildingState_Active);
    EXPECT_EQ(four, animations());
}

TEST_F(TownLooks, TheJoustingFieldKeepsFiveAnimations)
{
    kelmora::JoustingDrawable* field = placeShown<kelmora::JoustingDrawable>(b::jousting, 16, 16);
    ASSERT_NE(nullptr, field);
    for (int i = 0; i < 3; ++i) field->updateAnimation();
    // The set and the counter work together: five children in the tag range and five different
    // tags mean that each tag from 300 to 304 occurs exactly once, even after three updates.
    std::set<int> found;
    int count = 0;
    for (CCObject* o : *field->getNode()->getChildren()) {
        CCNode* c = static_cast<CCNode*>(o);
        if (c->getTag() >= 300 && c->getTag() <= 304) {
            found.insert(c->getTag());
            ++count;
            EXPECT_EQ(200, c->getZOrder());
            EXPECT_EQ(1, runningActions(c));
        }
    }
    EXPECT_EQ(5, count);
    EXPECT_EQ(5u, found.size());
    EXPECT_EQ(1, field->getSprite()->getZOrder());
    // Here the field differs from the headquarters, whose animation nodes go when it turns
    // inactive.
    field->getBuilding()->setState(game::map::BuildingState_Inactive);
    int left = 0;
    for (CCObject* o : *field->getNode()->getChildren())
        left += static_cast<CCNode*>(o)->getTag() >= 300 && static_cast<CCNode*>(o)->getTag() <= 304;
    EXPECT_EQ(5, left) << "the field keeps what it shows";
}

TEST_F(TownLooks, TheHeadquartersPlaceLiesBelowAUnitOnItsTiles)
{
    kelmora::HeadquartersPlaceDrawable* place =
        placeShown<kelmora::HeadquartersPlaceDrawable>(b::headquartersPlace, 16, 18);
    ASSERT_NE(nullptr, place);
    EXPECT_TRUE(place->isGroundLevel());
    EXPECT_TRUE(place->getSprite()->isFrameDisplayed(
        CCSpriteFrameCache::sharedSpriteFrameCache()->spriteFrameByName("building_hq_01.0.png")));
    // The unit stands on the very tile the place was put on, so the z orders compared below belong
    // to two things sharing a tile.
    Unit* townie = newUnit(new jobtest::WorkerController(), "townie", 16, 18);
    Drawable* unitView = show(townie);
    ASSERT_NE(nullptr, unitView);
    EXPECT_LT(place->getZOrder(), unitView->getZOrder());
    EXPECT_FALSE(place->getSelectionShape()->containsPoint(0, 0));
}

// ---- ruins ----

TEST_F(TownLooks, ARuinPopsUpTheIconOfItsLastFilledSlot)
{
    // Both generators are seeded before the ruin and its drawable are made, so the pop-up behaves
    // the same in each run.
    zkutil::globalRand.setSeed(99);
    zkutil::viewRand.setSeed(99);
    Building* ruin = b::ruins.createInstance();
    // Planks are filled first and stone second, with equal amounts, so the icon expected below is
    // stone because of its slot's position and not because there is more of it. The stock is
    // filled before show(), as the pop-up is already there when the drawable is first looked at.
    for (game::eco::Resource const* held : {&r::planks, &r::stone}) {
        ruin->getResourceSlot(held, game::map::ResourceSlot_Output)->getStock()->add(4.0f);
    }
    ASSERT_TRUE(map->add(18, 18, ruin));
    kelmora::RuinDrawable* d = dynamic_cast<kelmora::RuinDrawable*>(show(ruin));
    ASSERT_NE(nullptr, d);
    CCSprite* icon = d->getPopUp();
    ASSERT_NE(nullptr, icon);
    EXPECT_TRUE(icon->isFrameDisplayed(
        CCSpriteFrameCache::sharedSpriteFrameCache()->spriteFrameByName(r::stone.getIconFrameName().c_str())));
    EXPECT_EQ(d->getSprite(), icon->getParent());
    EXPECT_FLOAT_EQ(0.0f, icon->getScale());
    frame(0.19);
    EXPECT_FLOAT_EQ(0.0f, icon->getScale()) << "no growth before 0.2 s";
    for (int i = 0; i < 6; ++i) frame(0.1);  // 0.79 s: past the longest delay
    EXPECT_GT(icon->getScale(), 0.0f);
    // A further 3 s, about 3.8 s since the ruin was shown, which is enough for the icon to rise
    // and fade out whatever its delay was.
    for (int i = 0; i < 30; ++i) frame(0.1);
    EXPECT_EQ(0, icon->getOpacity()) << "risen and faded";
    EXPECT_EQ(d->getSprite(), icon->getParent()) << "stays, invisible";
}

TEST_F(TownLooks, ARuinedMineFacesItsCliffAndTurnsOnce)
{
    // Off the map (it needs a cliff): the look alone.
    std::unique_ptr<Building> ruin(b::ruinMine.createInstance());
    // Direction 1 selects the "r" frames and direction 7 the "l" frames.
    ruin->setDirection(game::map::Direction(1));
    kelmora::RuinMineDrawable* d = dynamic_cast<kelmora::RuinMineDrawable*>(ruin->getDrawable());
    ASSERT_NE(nullptr, d);
    layer->addChild(d->getRootNode());
    EXPECT_EQ("ruin_mine_r_00", d->getAnimationName());
    game::map::Direction left = game::map::Direction(7);
    ruin->setDirection(left);
    // After the turn the look is brought up to date by this call; the second call further down,
    // with the direction unchanged, must leave the name as it is.
    d->updateAnimation();
    frame(0.01);
    EXPECT_EQ("ruin_mine_l_00", d->getAnimationName());
    EXPECT_TRUE(d->getSprite()->isFrameDisplayed(
        CCSpriteFrameCache::sharedSpriteFrameCache()->spriteFrameByName("ruin_mine_l_00.0.png")));
    d->updateAnimation();
    EXPECT_EQ("ruin_mine_l_00", d->getAnimationName());

    // Null stands for having no earlier theme. The snow has to follow the side the mine faces now,
    // so the overlay expected is the "l" one.
    d->onThemeChanged(nullptr, &kelmora::themes::winter);
    ASSERT_EQ(1u, d->getThemeOverlays().size());
    EXPECT_TRUE(static_cast<CCSprite*>(d->getThemeOverlays()[0].first)
                    ->isFrameDisplayed(
                        CCSpriteFrameCache::sharedSpriteFrameCache()->spriteFrameByName("ruin_mine_l_snow.0.png")));
    // The root leaves the layer while the ruin still lives. The unique_ptr deletes the ruin at the
    // end of the test, and the layer must not be left with a node of a building that is gone.
    d->getRootNode()->removeFromParentAndCleanup(true);
}

// ---- vine fields ----

TEST_F(TownLooks, VineFieldsStandWhateverTheirGrapesAndShowTheHarvester)
{
    Building* field = place(b::vinefield, 18, 18);
    ASSERT_NE(nullptr, field);
    kelmora::VinefieldDrawable* d = dynamic_cast<kelmora::VinefieldDrawable*>(show(field));
    ASSERT_NE(nullptr, d);
    game::eco::Stock* grapes = field->getResourceSlots().front()->getStock();
    // Empty, filled and emptied again: a field that sank to ground level without grapes would be
    // caught at either end. The z order in use must also match a freshly calculated one after each
    // change.
    for (float amount : {0.0f, 3.0f, 0.0f}) {
        grapes->setAmount(amount);
        EXPECT_FALSE(d->isGroundLevel()) << amount;
        EXPECT_EQ(d->calculateZOrder(), d->getZOrder());
    }

    game::map::VisitorSlot* slot = field->getVisitorSlots().front();
    ASSERT_EQ("grapes", slot->getClass()->getName());
    Unit* juicer = newUnit(new jobtest::WorkerController(), "juicer", 18, 19);
    // The notice goes straight to the drawable. The visitor's skin picks the frames, hence
    // "juicer_work_1" below.
    d->onVisitorStateChanged(slot, game::map::VisitorSlot_Working, juicer);
    ASSERT_NE(nullptr, d->getWorkSprite());
    EXPECT_EQ(d->getNode(), d->getWorkSprite()->getParent());
    EXPECT_TRUE(
        static_cast<CCSprite*>(d->getWorkSprite())
            ->isFrameDisplayed(CCSpriteFrameCache::sharedSpriteFrameCache()->spriteFrameByName("juicer_work_1.0.png")));
    // A repeated Working notice followed by a single Idle must leave no work sprite behind.
    d->onVisitorStateChanged(slot, game::map::VisitorSlot_Working, juicer);
    d->onVisitorStateChanged(slot, game::map::VisitorSlot_Idle, juicer);
    EXPECT_EQ(nullptr, d->getWorkSprite());

    std::string stage0;
    // The chosen name comes back through the string; the outputs not wanted are passed as null.
    // Winter turns the empty stage into its rotten variant, and the summer call then has to
    // overwrite the same string with the plain name.
    d->findAnimationFrames("vinefield_1x1_0", &kelmora::themes::winter, &stage0, nullptr, nullptr, nullptr);
    EXPECT_EQ("vinefield_1x1_00_rotten", stage0);
    d->findAnimationFrames("vinefield_1x1_0", &kelmora::themes::summer, &stage0, nullptr, nullptr, nullptr);
    EXPECT_EQ("vinefield_1x1_00", stage0);
}

// ---- sawmill to windmill, sheepwalk ----

// Map sounds heard everywhere, on a recording output.
class HeardTownLooks : public TownLooks, public game::audio::TileLayerPoints {
protected:
    // The order matters: the recording output is installed before the engine is initialised, and
    // the pool is made on the initialised engine. The fixture then passes itself to the sounds as
    // the source of tile positions.
    void SetUp() override
    {
        TownLooks::SetUp();
        output = std::make_shared<zkutil::RecordingAudioOutput>(22050);
        zkutil::AudioOutput::install(output);
        zkutil::SoundEngine::sharedInstance()->init();
        zkutil::SoundEngine::sharedInstance()->createSoundPool(game::audio::GameSounds::kAmbientPool, 5,
                                                               zkutil::AudioType_Sfx, 22050, 1);
        game::audio::gameSounds.setTileMapLayer(this);
        game::audio::gameSounds.setEnabled(true);
        // Reaches 100000 points from the origin in each direction, so sounds from the small test
        // town are not dropped for being out of view.
        game::audio::gameSounds.setVisibleArea(CCRect(-1e5f, -1e5f, 2e5f, 2e5f));
        game::audio::gameSounds.setListenerPosition(20, 20);
    }
    // Undoes the set-up from the outside in. The sounds object is global and outlives the fixture,
    // so its pointer to this one is cleared first; the engine is destroyed before its output is
    // taken away, and the town goes last.
    void TearDown() override
    {
        game::audio::gameSounds.setTileMapLayer(nullptr);
        game::audio::gameSounds.setVisibleArea(CCRect(0, 0, 0, 0));
        zkutil::SoundEngine::destroy();
        zkutil::AudioOutput::install(nullptr);
        TownLooks::TearDown();
    }
    // An isometric layout with tiles 64 wide and 32 high: (18, 18) lies at (0, -576) and the
    // listener's tile (20, 20) at (0, -640).
    CCPoint tileToNodePosition(int x, int y) const override { return CCPoint(32.0f * (x - y), -16.0f * (x + y)); }
    // Counts players whose file name contains the text, not the times a sound was started. A
    // player still counts after the work has ended, as the last check of the sawmill test relies
    // on.
    int played(std::string const& part)
    {
        int n = 0;
        for (zkutil::AudioPlayer* p : zkutil::SoundEngine::sharedInstance()->getPlayers()) {
            n += p->getFileName().find(part) != std::string::npos;
        }
        return n;
    }
    std::shared_ptr<zkutil::RecordingAudioOutput> output;
};

// Returns the first slot with that name, or null if there is none, which callers assert against
// before going on.
game::map::VisitorSlot* slotNamed(Building* bld, std::string const& name)
{
    for (game::map::VisitorSlot* s : bld->getVisitorSlots()) {
        if (s->getClass()->getName() == name) return s;
    }
    return nullptr;
}

TEST_F(HeardTownLooks, TheSawRestsUntilAWorkerSawsThenBothPartsMoveWithOneSound)
{
    game::drawables::SawmillDrawable* mill = placeShown<game::drawables::SawmillDrawable>(b::sawmill, 18, 18);
    ASSERT_NE(nullptr, mill);
    CCSprite* image = mill->getSprite();
    CCNode* work = image->getChildByTag(300);
    CCNode* saw = image->getChildByTag(301);
    CCNode* second = image->getChildByTag(302);
    ASSERT_TRUE(work && saw && second);
    frame(0.1);
    EXPECT_EQ(1, runningActions(work));
    EXPECT_EQ(0, runningActions(saw)) << "the saw stands still";
    EXPECT_FALSE(second->getIsVisible());
    mill->onZOrderChanged(mill->getZOrder());  // as the map layer does when it adds the node
    EXPECT_EQ(-1, image->getZOrder());

    game::map::VisitorSlot* slot = slotNamed(mill->getBuilding(), "saw");
    ASSERT_NE(nullptr, slot);
    Unit* worker = newUnit(new jobtest::WorkerController(), "craftsman", 18, 19);
    mill->onVisitorStateChanged(slot, game::map::VisitorSlot_Working, worker);
    EXPECT_EQ(1, played("sfx_buildings_sawmill"));
    // The saw is looked up again because starting work replaces the node under this tag, and the
    // earlier pointer must not be used any more. The second part is merely shown and hidden, so
    // its pointer stays good.
    saw = image->getChildByTag(301);
    ASSERT_NE(nullptr, saw);
    frame(0.1);
    EXPECT_EQ(1, runningActions(saw)) << "a fresh saw, moving";
    EXPECT_TRUE(second->getIsVisible());
    mill->onVisitorStateChanged(slot, game::map::VisitorSlot_Idle, worker);
    EXPECT_EQ(0, runningActions(saw));
    EXPECT_FALSE(second->getIsVisible());
    // Stopping the work starts no further sound.
    EXPECT_EQ(1, played("sfx_buildings_sawmill"));
}

TEST_F(TownLooks, TheSheepwalkShearsOneOfTheFirstThreeSheepAndHidesTheVisitor)
{
    kelmora::SheepwalkDrawable* pasture = nullptr;
    {
        kelmora::SheepwalkDrawable* d = placeShown<kelmora::SheepwalkDrawable>(b::sheepwalk, 18, 18);
        ASSERT_NE(nullptr, d);
        pasture = d;
    }
    CCNode* n = pasture->getNode();
    // Tags 100 to 104 are the parts of the idle pasture. Tags 105 to 107 are shearing scenes, each
    // standing in for the idle sheep with the tag five lower.
    const std::set<int> atRest = {100, 101, 102, 103, 104};
    auto parts = [&] {
        std::set<int> found;
        for (int t : tagsOf(n)) {
            if (t >= 100 && t <= 107) found.insert(t);
        }
        return found;
    };
    EXPECT_EQ(atRest, parts());
    EXPECT_EQ(5u, parts().size());
    game::map::VisitorSlot* slot = slotNamed(pasture->getBuilding(), "sheep1");
    ASSERT_NE(nullptr, slot);
    Unit* farmer = newUnit(new jobtest::WorkerController(), "farmer", 18, 21);
    Drawable* farmerView = show(farmer);
    std::set<int> shorn;
    // One seed gives one repeatable choice of sheep; twelve of them together have to cover the
    // three possible ones.
    for (unsigned seed = 1; seed <= 12; ++seed) {
        zkutil::globalRand.setSeed(seed);
        zkutil::viewRand.setSeed(seed);
        pasture->onVisitorStateChanged(slot, game::map::VisitorSlot_Working, farmer);
        EXPECT_FALSE(farmerView->getRootNode()->getIsVisible());
        std::set<int> now = parts();
        // Shearing swaps one part for another, so the number stays at five: with 106 present, 101
        // is missing.
        ASSERT_EQ(5u, now.size());
        EXPECT_TRUE(now.count(103) && now.count(104));
        int shearing = 0;
        for (int t : {105, 106, 107}) {
            if (now.count(t)) {
                ++shearing;
                EXPECT_FALSE(now.count(t - 5)) << "the sheep being shorn is not idle too";
                shorn.insert(t - 5);
                // The z order does not simply follow the tag: 105 is drawn at 107, 106 at 106 and
                // 107 at 109.
                EXPECT_EQ(n->getChildByTag(t)->getZOrder(), t == 105 ? 107 : t == 106 ? 106 : 109);
            }
        }
        EXPECT_EQ(1, shearing);
        pasture->onVisitorStateChanged(slot, game::map::VisitorSlot_Idle, farmer);
        EXPECT_TRUE(farmerView->getRootNode()->getIsVisible());
        EXPECT_EQ(atRest, parts());
    }
    EXPECT_EQ((std::set<int>{100, 101, 102}), shorn) << "the seeds reach all three, never sheep 3";

    // Wool taken shows no floating amount.
    const size_t queued = pasture->getVolatileQueueSize();
    game::eco::Stock* wool = pasture->getBuilding()->getResourceSlots().front()->getStock();
    wool->setAmount(wool->getAmount() + 2.0f);
    wool->setAmount(wool->getAmount() - 1.0f);
    EXPECT_EQ(queued, pasture->getVolatileQueueSize());

    pasture->onThemeChanged(nullptr, &kelmora::themes::winter);
    // The second member of an overlay is its z order. Snow at 115 lies above the shearing scenes,
    // which reach 109, and snow at 5 lies below them.
    std::set<int> snowZ;
    for (auto const& o : pasture->getThemeOverlays()) snowZ.insert(o.second);
    EXPECT_EQ((std::set<int>{5, 115}), snowZ);
    // The old theme is dropped before the new one is announced; summer then brings no overlay of
    // its own.
    pasture->onThemeDropped(&kelmora::themes::winter);
    pasture->onThemeChanged(nullptr, &kelmora::themes::summer);
    EXPECT_TRUE(pasture->getThemeOverlays().empty());
}

TEST_F(TownLooks, AWellVisitedByASkinTheScriptLacksKeepsItsPlainAnimation)
{
    kelmora::WellDrawable* well = placeShown<kelmora::WellDrawable>(b::well, 18, 18);
    ASSERT_NE(nullptr, well);
    game::map::VisitorSlot* slot = slotNamed(well->getBuilding(), "well");
    ASSERT_NE(nullptr, slot);
    // Whatever the skin, the well must show one visitor sprite with one running action. The 0.3 s
    // lets that animation advance before Idle takes the sprite away.
    for (const char* skin : {"townie", "sheriff", "deer"}) {
        SCOPED_TRACE(skin);
        Unit* visitor = newUnit(new jobtest::WorkerController(), skin, 18, 20);
        well->onVisitorStateChanged(slot, game::map::VisitorSlot_Working, visitor);
        ASSERT_NE(nullptr, well->getVisitorSprite());
        EXPECT_EQ(well->getNode(), well->getVisitorSprite()->getParent());
        EXPECT_EQ(1, runningActions(well->getVisitorSprite()));
        frame(0.3);
        well->onVisitorStateChanged(slot, game::map::VisitorSlot_Idle, visitor);
        EXPECT_EQ(nullptr, well->getVisitorSprite());
    }
}

TEST_F(TownLooks, WindmillsAndWarehousesTurnAtTheirOwnSpeed)
{
    std::set<int> sails;
    std::set<int> warehouses;
    for (int i = 0; i < 6; ++i) {
        Building* mill = b::windmill.createInstance();
        game::drawables::WindmillDrawable* d = dynamic_cast<game::drawables::WindmillDrawable*>(mill->getDrawable());
        ASSERT_NE(nullptr, d);
        // Asked for once for its effect, so that the look exists before its parts and delay are
        // read.
        d->getNode();
        ASSERT_NE(nullptr, d->getNode()->getChildByTag(300));
        d->updateAnimation();
        const int hundredths = static_cast<int>(d->getSailsDelay() * 100 + 0.5f);
        EXPECT_GE(hundredths, 10);
        EXPECT_LE(hundredths, 16);
        sails.insert(hundredths);
        // Neither building of this loop goes on the map, so the test deletes them itself.
        delete mill;

        Building* store = b::warehouse.createInstance();
        game::drawables::WarehouseDrawable* w = dynamic_cast<game::drawables::WarehouseDrawable*>(store->getDrawable());
        ASSERT_NE(nullptr, w);
        w->getNode();
        const int delay = static_cast<int>(w->getFrameDelay() * 100 + 0.5f);
        EXPECT_GE(delay, 15);
        EXPECT_LE(delay, 20);
        warehouses.insert(delay);
        delete store;
    }
    // No seed is set here, so the test asks for no more than two different speeds among six
    // buildings.
    EXPECT_GE(sails.size(), 2u);
    EXPECT_GE(warehouses.size(), 2u);
}

TEST_F(TownLooks, TheTavernSmokesWhileOpenAndPacksItsGuestsAwayWhileInactive)
{
    kelmora::TavernDrawable* tavern = placeShown<kelmora::TavernDrawable>(b::tavern, 18, 18);
    ASSERT_NE(nullptr, tavern);
    CCSprite* image = tavern->getSprite();
    // Nobody works here, yet the smoke is there: it follows the tavern's state and not its staff.
    EXPECT_TRUE(tavern->getBuilding()->getWorkers().empty());
    EXPECT_NE(nullptr, image->getChildByTag(game::drawables::BuildingDrawable::kSmokeTag));
    for (int t = 300; t <= 304; ++t) EXPECT_NE(nullptr, image->getChildByTag(t)) << t;
    // Removed by hand first, so that the check after the state change shows whether an inactive
    // tavern would make new smoke.
    image->removeChildByTag(game::drawables::BuildingDrawable::kSmokeTag, true);
    tavern->getBuilding()->setState(game::map::BuildingState_Inactive);
    EXPECT_EQ(nullptr, image->getChildByTag(game::drawables::BuildingDrawable::kSmokeTag));
    // The guests, tags 302 to 304, go while the tavern is inactive; the part tagged 300 stays.
    for (int t = 302; t <= 304; ++t) EXPECT_EQ(nullptr, image->getChildByTag(t)) << t;
    EXPECT_NE(nullptr, image->getChildByTag(300));
    tavern->getBuilding()->setState(game::map::BuildingState_Active);
    for (int t = 302; t <= 304; ++t) EXPECT_NE(nullptr, image->getChildByTag(t)) << t;
}

// ---- every class ----

// Each catalogue class's look made and drawn in a grid, in summer and in winter. The classes
// of these looks must find every frame they ask for.
TEST_F(TownLooks, EveryCatalogueClassDrawsInBothThemesWithoutMissingFrames)
{
    const std::set<std::string> looksHere = {
        "building_church",    "building_hq",          "building_hq_place", "building_jousting",  "ruins",
        "ruin_mine",          "vinefield_1x1",        "building_sawmill",  "building_sheepwalk", "building_tailor",
        "building_tavern",    "building_vineyard",    "building_weaver",   "building_well",      "building_windmill",
        "building_warehouse", "building_residence_01"};
    std::vector<Building*> buildings;
    std::vector<Drawable*> views;
    std::vector<std::string> missingHere;
    int column = 0;
    // The first pass takes the listed looks and the decorations, the second the rest. Clearing the
    // missing names at the start of each pass keeps the two groups apart.
    for (bool ours : {true, false}) {
        CCSpriteFrameCache::clearMissingFrameNames();
        for (game::map::BuildingClass const* c : game::map::BuildingClass::getInstances()) {
            const bool isDecoration = dynamic_cast<kelmora::DecoBuildingClass const*>(c) ||
                                      dynamic_cast<kelmora::DecoFameBuildingClass const*>(c);
            // Skips classes that belong to the other pass: a church passes when ours is true and
            // is skipped when it is false.
            if (ours != (looksHere.count(c->getTypeId()) > 0 || isDecoration)) continue;
            // Construction sites are made for a class being built, not on their own.
            if (dynamic_cast<kelmora::ConstructionSite const*>(c)) continue;
            Building* bld = c->createInstance();
            // Kept before the drawable is looked for, so a building without one is still deleted
            // at the end.
            buildings.push_back(bld);
            Drawable* d = Drawable::of(bld);
            if (!d) continue;
            CCNode* root = d->getRootNode();
            // Ten to a row, 48 points apart: column 23 lands at x = 24 + 48 * 3 = 168 and y = 8 +
            // 32 * 2 = 72. The counter runs on through both passes, so the second group continues
            // the grid.
            root->setPosition(CCPoint(24 + 48 * (column % 10), 8 + 32 * (column / 10)));
            root->setScale(0.3f);
            layer->addChild(root);
            views.push_back(d);
            ++column;
        }
        frame(0.1);
        for (Drawable* d : views) {
            d->onThemeDropped(&kelmora::themes::summer);
            d->onThemeChanged(&kelmora::themes::summer, &kelmora::themes::winter);
        }
        frame(0.1);
        // Missing names make the test fail only for the first group; those of the others are just
        // printed.
        if (ours) {
            missingHere = CCSpriteFrameCache::missingFrameNames();
        } else {
            for (std::string const& name : CCSpriteFrameCache::missingFrameNames()) {
                std::printf("other looks lack: %s\n", name.c_str());
            }
        }
    }
    EXPECT_GT(views.size(), 60u);
    // Comparing with an empty list, rather than checking for emptiness, makes a failure print the
    // missing names.
    EXPECT_EQ(std::vector<std::string>(), missingHere);
    keepCapture("every_class_winter.png");
    for (Drawable* d : views) {
        d->onThemeDropped(&kelmora::themes::winter);
        d->onThemeChanged(&kelmora::themes::winter, &kelmora::themes::summer);
    }
    frame(0.1);
    keepCapture("every_class_summer.png");
    // The root nodes leave the layer before the buildings are deleted, so the scene holds no nodes
    // of buildings that are gone.
    for (Drawable* d : views) d->getRootNode()->removeFromParentAndCleanup(true);
    for (Building* bld : buildings) delete bld;
}

}  // namespace
