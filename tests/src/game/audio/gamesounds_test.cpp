// The sound facade: positional sounds, interface sounds and the map's ambience.
#include <gtest/gtest.h>

#include <cmath>

#include "sound_test_support.h"
#include "zkutil/rand.h"

namespace {

using game::audio::GameSounds;
using game::map::UpdateInterval_None;
using maptest::Probe;
using maptest::TestBuilding;
using maptest::TestBuildingClass;
using maptest::TestTypes;
using soundtest::Played;
using soundtest::SoundTest;

// A probe on the map whose position rounds to the tile.
Probe* probeAt(game::map::TileMap& map, float x, float y, int w = 1, int h = 1)
{
    Probe* probe = new Probe(UpdateInterval_None, nullptr, w, h);
    probe->setPosition(x, y);
    map.add(probe);
    return probe;
}

void removeAll(game::map::TileMap& map, std::vector<game::map::MapObject*> const& objects)
{
    for (game::map::MapObject* object : objects) {
        map.remove(object);
        delete object;
    }
}

TEST_F(SoundTest, VolumeAndPanFollowTheSourceOnScreen)
{
    tones({"sfx_a"});
    sounds.playAt("sfx_a", nullptr, 1.0f);  // at the listener
    std::vector<Played> atListener = takePlayed();
    ASSERT_EQ(1u, atListener.size());
    EXPECT_EQ("sfx_a", atListener[0].name);
    EXPECT_FLOAT_EQ(1.0f, atListener[0].volume);
    EXPECT_FLOAT_EQ(0.0f, atListener[0].pan);

    struct Case {
        int x, y;
        float volume;
        float pan;
    };
    const Case cases[] = {
        {20, 20, 1.0f, 0.0f},  {25, 20, 0.5f, 0.5f},  // a quarter of the visible width to the right
        {15, 20, 0.5f, -0.5f}, {20, 25, 0.5f, 0.0f},  // a quarter of the visible height up the layer
        {30, 20, 0.0f, 1.0f},                         // at the edge: silent, fully right
    };
    game::map::TileMap map(40, 40);
    for (Case const& c : cases) {
        // Placed a little off the tile, which rounds to it.
        Probe* probe = probeAt(map, static_cast<float>(c.x) - 0.4f, static_cast<float>(c.y) + 0.4f);
        sounds.playAt("sfx_a", probe, 1.0f);
        std::vector<Played> played = takePlayed();
        ASSERT_EQ(1u, played.size()) << c.x << "," << c.y;
        EXPECT_NEAR(c.volume, played[0].volume, 1e-6) << c.x << "," << c.y;
        EXPECT_NEAR(c.pan, played[0].pan, 1e-6) << c.x << "," << c.y;
        removeAll(map, {probe});
    }
}

TEST_F(SoundTest, FootprintCentreIsTheSourceAndVolumesMultiply)
{
    tones({"sfx_a"});
    game::map::TileMap map(40, 40);
    Probe* wide = probeAt(map, 20.0f, 20.0f, 11, 1);  // centre tile (25, 20)
    sounds.setVolume(0.5f);
    sounds.playAt("sfx_a", wide, 0.8f);
    std::vector<Played> played = takePlayed();
    ASSERT_EQ(1u, played.size());
    EXPECT_FLOAT_EQ(0.8f * 0.5f * 0.5f, played[0].volume);
    EXPECT_FLOAT_EQ(0.5f, played[0].pan);
    removeAll(map, {wide});
}

TEST_F(SoundTest, UnheardSoundsLeaveTheTimerRunning)
{
    tones({"sfx_a"});
    game::map::TileMap map(40, 40);
    Probe* far = probeAt(map, 31.0f, 20.0f);        // x = 1984, beyond the visible area
    Probe* off = probeAt(map, 39.6f, 20.0f);        // rounds to 40: off the map
    Probe* loose = new Probe(UpdateInterval_None);  // on no map

    sounds.update(nullptr, 3.0f);
    ASSERT_FLOAT_EQ(3.0f, sounds.getAmbientTimer());
    sounds.playAt("sfx_a", far, 1.0f);
    sounds.playAt("sfx_a", off, 1.0f);
    sounds.playAt("sfx_a", loose, 1.0f);
    EXPECT_TRUE(takePlayed().empty());
    EXPECT_FLOAT_EQ(3.0f, sounds.getAmbientTimer());

    // Without a layer, switched off, or with nothing on screen, nothing plays either.
    sounds.setTileMapLayer(nullptr);
    sounds.playAt("sfx_a", nullptr, 1.0f);
    sounds.setTileMapLayer(&layer);
    sounds.setEnabled(false);
    sounds.playAt("sfx_a", nullptr, 1.0f);
    sounds.setEnabled(true);
    sounds.setVisibleArea(cocos2d::CCRect(1280.0f, 640.0f, 0.0f, 0.0f));
    sounds.playAt("sfx_a", nullptr, 1.0f);
    EXPECT_TRUE(takePlayed().empty());
    EXPECT_FLOAT_EQ(3.0f, sounds.getAmbientTimer());

    // A heard sound resets it, also when the engine had no player for the name.
    sounds.setVisibleArea(kVisible);
    sounds.playAt("sfx_not_in_the_bundle", nullptr, 1.0f);
    EXPECT_TRUE(takePlayed().empty());
    EXPECT_FLOAT_EQ(0.0f, sounds.getAmbientTimer());

    removeAll(map, {far, off});
    delete loose;
}

TEST_F(SoundTest, ChatterFollowsTheProfilesChatterVolume)
{
    const std::vector<std::string> names = {"sfx_townies_chatter", "sfx_townies_chatter_male_deco_object_1",
                                            "sfx_townies_chat", "sfx_a"};
    const float expected[] = {0.5f, 0.5f, 1.0f, 1.0f};
    tones(names);
    game::UserProfile::getInstance()->setVolumeChatter(0.5f);
    for (size_t i = 0; i < names.size(); ++i) {
        sounds.playAt(names[i], nullptr, 1.0f);
        std::vector<Played> played = takePlayed();
        ASSERT_EQ(1u, played.size()) << names[i];
        EXPECT_FLOAT_EQ(expected[i], played[0].volume) << names[i];
    }
}

TEST_F(SoundTest, InterfaceSoundsNeedNoMap)
{
    tones({"sfx_playeractions_button_click"});
    sounds.setTileMapLayer(nullptr);
    sounds.setEnabled(false);
    sounds.setVolume(0.0f);
    sounds.playUiSound("sfx_playeractions_button_click", 0.3f);
    sounds.playUiSound("sfx_not_in_the_bundle", 1.0f);
    std::vector<zkutil::AudioPlayer*> players = zkutil::SoundEngine::sharedInstance()->getPlayers();
    ASSERT_EQ(1u, players.size());
    EXPECT_EQ("ui", players[0]->getPoolName());
    std::vector<Played> played = takePlayed();
    EXPECT_FLOAT_EQ(0.3f, played[0].volume);
    EXPECT_FLOAT_EQ(0.0f, played[0].pan);
}

// ---- Ambience ----

class AmbienceTest : public SoundTest {
protected:
    // A map of earth, so that only what a test adds makes sounds.
    void SetUp() override
    {
        SoundTest::SetUp();
        map.setTileGrounds(0, 0, 40, 40, &types.earth, 0);
        zkutil::globalRand.setSeed(20261212u);
        zkutil::viewRand.setSeed(20261212u);
    }

    // Frames of 1/60 s until something plays or the time is up; the seconds that passed.
    float runUntilPlayed(float limit)
    {
        float t = 0.0f;
        while (t < limit) {
            sounds.update(&map, 1.0f / 60.0f);
            t += 1.0f / 60.0f;
            if (!zkutil::SoundEngine::sharedInstance()->getPlayers().empty()) {
                break;
            }
        }
        return t;
    }

    TestTypes types;
    game::map::TileMap map{40, 40};
};

TEST_F(AmbienceTest, DeepWaterNearTheListenerSoundsAfterThePause)
{
    tones({"sfx_environment_seashore"});
    map.getGrid()->setGround(22, 21, &types.water, 1);  // the first corner of tile (22, 21)
    const float t = runUntilPlayed(10.0f);
    EXPECT_GT(t, GameSounds::kAmbientPause);
    EXPECT_LT(t, 8.0f);
    std::vector<Played> played = takePlayed();
    ASSERT_EQ(1u, played.size());
    EXPECT_EQ("sfx_environment_seashore", played[0].name);
    EXPECT_FLOAT_EQ(1.0f, played[0].volume);  // heard at the listener
    EXPECT_FLOAT_EQ(0.0f, played[0].pan);
    EXPECT_FLOAT_EQ(0.0f, sounds.getAmbientTimer());
}

TEST_F(AmbienceTest, CandidatesByGroundAndBuildingTile)
{
    map.getGrid()->setGround(17, 17, &types.water, 0);
    map.getGrid()->setGround(18, 17, &types.water, 1);
    map.getGrid()->setGround(19, 17, &types.grass, 0);
    map.getGrid()->setGround(20, 17, &types.water, 2);  // no sound of its own
    map.getGrid()->setGround(26, 20, &types.grass, 0);  // six tiles away

    TestBuildingClass mill{"test_mill", 2, 2, 0, false, true};
    game::audio::AudioBundle millSounds({"sfx_mill"});
    mill.setAudioBundle(&millSounds);
    TestBuildingClass shed{"test_shed", 1, 1, 0, false, true};  // without a bundle
    TestBuilding* building = new TestBuilding(&mill);
    ASSERT_TRUE(map.add(22, 22, building));
    TestBuilding* quiet = new TestBuilding(&shed);
    ASSERT_TRUE(map.add(16, 16, quiet));

    std::vector<GameSounds::AmbientCandidate> candidates = sounds.findAmbientCandidates(&map);
    ASSERT_EQ(7u, candidates.size());
    // Scan order: x outer, y inner.
    EXPECT_EQ(&sounds.getRiverSounds(), candidates[0].bundle);
    EXPECT_EQ(&sounds.getSeashoreSounds(), candidates[1].bundle);
    EXPECT_EQ(&sounds.getWindSounds(), candidates[2].bundle);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(nullptr, candidates[i].object) << i;
    }
    for (size_t i = 3; i < 7; ++i) {
        EXPECT_EQ(&millSounds, candidates[i].bundle) << i;  // once per covered tile
        EXPECT_EQ(building, candidates[i].object) << i;
    }

    sounds.setVolume(2.0f);  // zoomed in: two tiles around the listener
    EXPECT_EQ(1u, sounds.findAmbientCandidates(&map).size());
    sounds.setVolume(0.75f);  // zoomed out: six
    EXPECT_EQ(8u, sounds.findAmbientCandidates(&map).size());
    EXPECT_TRUE(sounds.findAmbientCandidates(nullptr).empty());

    removeAll(map, {building, quiet});
}

TEST_F(AmbienceTest, NoPositiveVolumeNoScan)
{
    tones({"sfx_environment_forest_wind", "sfx_environment_wind"});
    map.setTileGrounds(0, 0, 40, 40, &types.grass, 0);
    for (float volume : {0.0f, -1.0f, std::nanf("")}) {
        sounds.setVolume(volume);
        EXPECT_GE(runUntilPlayed(6.0f), 6.0f) << volume;
        EXPECT_TRUE(takePlayed().empty()) << volume;
        EXPECT_TRUE(sounds.findAmbientCandidates(&map).empty()) << volume;
    }
    // A tiny positive volume scans no more than the whole map.
    sounds.setVolume(1e-30f);
    size_t accessible = 0;
    for (int x = 0; x < 40; ++x) {
        for (int y = 0; y < 40; ++y) {
            accessible += map.isAccessible(x, y) ? 1 : 0;
        }
    }
    EXPECT_EQ(accessible, sounds.findAmbientCandidates(&map).size());
    EXPECT_GT(runUntilPlayed(6.0f), 0.0f);
    EXPECT_EQ(1u, takePlayed().size());
}

}  // namespace
