#pragma once
// The audio engine on its recording output, a map layer stand-in and a small map for the
// game sound tests.
#include <string>
#include <vector>

#include "CCFileUtils.h"
#include "audio_test_support.h"
#include "game/audio/gamesounds.h"
#include "game/userprofile.h"
#include "map_test_support.h"
#include "zkaudio/audio_player.h"

namespace soundtest {

// Tile (x, y) lies at (64 x, 32 y) on the layer.
class FakeLayer : public game::audio::TileLayerPoints {
public:
    cocos2d::CCPoint tileToNodePosition(int x, int y) const override
    {
        return cocos2d::CCPoint(64.0f * static_cast<float>(x), 32.0f * static_cast<float>(y));
    }
};

// What a player was asked to play.
struct Played {
    std::string name;
    float volume;
    float pan;
};

class SoundTest : public audiotest::AudioTest {
protected:
    const cocos2d::CCRect kVisible{640.0f, 320.0f, 1280.0f, 640.0f};

    // The listener's tile (20, 20), the middle of a 40 x 40 map, lies at (1280, 640), the middle
    // of the visible area; half the visible width is ten tiles.
    void SetUp() override
    {
        AudioTest::SetUp();
        game::UserProfile::purgeInstance();
        cocos2d::CCFileUtils::setWriteablePath(writable.path() + "/");
        startEngine();
        sounds.setTileMapLayer(&layer);
        sounds.setVisibleArea(kVisible);
        sounds.setListenerPosition(20, 20);
        sounds.setVolume(1.0f);
    }
    void TearDown() override
    {
        game::UserProfile::purgeInstance();
        AudioTest::TearDown();
    }

    // Tones for the names, each in the pools that play it.
    void tones(std::vector<std::string> const& names)
    {
        for (std::string const& name : names) {
            tone(name, 1, 22050, 22050);
        }
    }

    // The sounds playing now, in starting order; stops them.
    std::vector<Played> takePlayed()
    {
        std::vector<Played> played;
        std::vector<zkutil::AudioPlayer*> players = zkutil::SoundEngine::sharedInstance()->getPlayers();
        for (zkutil::AudioPlayer* p : players) {
            played.push_back(Played{p->getFileName(), p->getVolume(), p->getPan()});
        }
        for (zkutil::AudioPlayer* p : players) {
            p->stop();
        }
        return played;
    }

    testsupport::TempDir writable;
    FakeLayer layer;
    game::audio::GameSounds sounds;
};

}  // namespace soundtest
