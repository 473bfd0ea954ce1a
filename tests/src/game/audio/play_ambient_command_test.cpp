// The animation-script command that plays a sound at the scripted object.
#include <gtest/gtest.h>

#include <string>

#include "CCNode.h"
#include "game/audio/play_ambient_command.h"
#include "sound_test_support.h"
#include "zkutil/rand.h"

namespace {

using game::audio::gameSounds;
using game::audio::PlayAmbientCommand;
using soundtest::Played;
using soundtest::SoundTest;

// Checks the play_ambient script command from its text form to the sound it starts. Each test
// parses a script, takes the command out of the default sequence and reads its settings or runs
// it, either directly or through an action on a node. The command plays through the global
// gameSounds and not through the inherited sounds member, so the set-up gives that global the same
// layer, visible area and listener. Scripts are kept until the tear-down because the tests hold
// plain pointers into them.
class PlayAmbientTest : public SoundTest {
protected:
    void SetUp() override
    {
        SoundTest::SetUp();
        // This comes before any parse, because the parser has to know the command's words. It runs
        // again for each test, so repeated registration must do no harm.
        game::audio::registerAmbientSoundCommands();
        gameSounds.setTileMapLayer(&layer);
        gameSounds.setVisibleArea(kVisible);
        gameSounds.setListenerPosition(20, 20);
        gameSounds.setVolume(1.0f);
        gameSounds.setEnabled(true);
    }
    void TearDown() override
    {
        // The global outlives the fixture while layer is a member of it, so the pointer is
        // withdrawn before the layer is destroyed.
        gameSounds.setTileMapLayer(nullptr);
        for (zkutil::AnimationScript* script : scripts) {
            script->release();
        }
        SoundTest::TearDown();
    }

    zkutil::AnimationScriptSequence* parse(std::string const& text)
    {
        zkutil::AnimationScript* script = zkutil::AnimationScript::createFromText("ambient_test", text);
        // The returned sequence belongs to the script, so the script has to live until the test is
        // over.
        scripts.push_back(script);
        return script->getDefaultSequence();
    }

    // The sequence's first item as the command, or null.
    PlayAmbientCommand* command(std::string const& text)
    {
        zkutil::AnimationScriptSequence* sequence = parse(text);
        if (sequence->getItems().empty()) {
            return nullptr;
        }
        // The cast gives null when the first item is some other command, so callers see one
        // failure value for both cases.
        return dynamic_cast<PlayAmbientCommand*>(sequence->getItems().front().get());
    }

    std::vector<zkutil::AnimationScript*> scripts;
};

TEST_F(PlayAmbientTest, WordsInAnyOrderAndClamped)
{
    struct Case {
        const char* text;
        const char* sound;
        float chance;
        float volume;
    };
    // Chance and volume are held to 0 to 1, so 1.5 becomes 1 and -3 becomes 0. Both are 1 when the
    // text leaves them out.
    const Case cases[] = {
        {"play_ambient:x play_ambient_chance:1.5 play_ambient_volume:-3", "x", 1.0f, 0.0f},
        {"play_ambient:sfx_buildings_bakery", "sfx_buildings_bakery", 1.0f, 1.0f},
        {"play_ambient_volume:0.25 play_ambient:y play_ambient_chance:0.5", "y", 0.5f, 0.25f},
        {"play_ambient:z\nplay_ambient_chance:0.1", "z", 0.1f, 1.0f},     // continued on the next line
        {"play_ambient:w play_ambient_volume:abc", "w", 1.0f, 1.0f},      // unreadable: left as it was
        {"play_ambient: v play_ambient_chance: 0.75", "v", 0.75f, 1.0f},  // values after a space
    };
    for (Case const& c : cases) {
        PlayAmbientCommand* item = command(c.text);
        ASSERT_NE(nullptr, item) << c.text;
        EXPECT_EQ(c.sound, item->getSound()) << c.text;
        EXPECT_FLOAT_EQ(c.chance, item->getChance()) << c.text;
        EXPECT_FLOAT_EQ(c.volume, item->getVolume()) << c.text;
    }

    // Another command after it stays a command of its own.
    zkutil::AnimationScriptSequence* sequence = parse("play_ambient:a\necho: hello\nplay_ambient:b");
    // The items are a, echo and b: a second play_ambient starts a new command and does not rename
    // the first.
    ASSERT_EQ(3u, sequence->getItems().size());
    EXPECT_EQ("b", dynamic_cast<PlayAmbientCommand&>(*sequence->getItems()[2]).getSound());
}

TEST_F(PlayAmbientTest, WithoutASoundNameTheCommandIsLeftOut)
{
    std::vector<std::string> log;
    cocos2d::CCLogSetSink([&log](std::string const& line) { log.push_back(line); });
    // In the last text the word after the space is a setting of its own, so it must not be taken
    // as the name.
    for (const char* text : {"play_ambient:", "play_ambient_chance:0.5", "play_ambient: play_ambient_volume:1"}) {
        log.clear();
        zkutil::AnimationScriptSequence* sequence = parse(std::string(text) + "\necho: after");
        ASSERT_EQ(1u, sequence->getItems().size()) << text;  // only the echo
        ASSERT_EQ(1u, log.size()) << text;
        EXPECT_NE(std::string::npos, log[0].find("ambient_test")) << log[0];
        EXPECT_NE(std::string::npos, log[0].find("without a sound name")) << log[0];
    }
    cocos2d::CCLogSetSink(nullptr);
}

TEST_F(PlayAmbientTest, ChanceDecidesEachRun)
{
    tones({"sfx_a"});
    PlayAmbientCommand* never = command("play_ambient:sfx_a play_ambient_chance:0");
    PlayAmbientCommand* always = command("play_ambient:sfx_a play_ambient_volume:0.5");
    ASSERT_TRUE(never && always);
    zkutil::globalRand.setSeed(7u);
    zkutil::viewRand.setSeed(7u);
    // A single silent run could be luck, so a chance of 0 is tried fifty times.
    for (int i = 0; i < 50; ++i) {
        never->run(nullptr);
    }
    EXPECT_TRUE(takePlayed().empty());
    always->run(nullptr);  // without an action: at the listener
    std::vector<Played> played = takePlayed();
    ASSERT_EQ(1u, played.size());
    EXPECT_FLOAT_EQ(0.5f, played[0].volume);
}

TEST_F(PlayAmbientTest, AScriptPlaysAtItsObject)
{
    tones({"sfx_a"});
    game::map::TileMap map(40, 40);
    maptest::Probe* probe = new maptest::Probe(game::map::UpdateInterval_None);
    probe->setPosition(25, 20);
    map.add(probe);

    zkutil::AnimationScriptSequence* sequence = parse("play_ambient:sfx_a");
    zkutil::AnimationScriptDelegateAction* action = sequence->createDelegateAction(false);
    // The probe is attached before the action runs, since the command looks it up under this key
    // to place the sound.
    action->setUserData(PlayAmbientCommand::kObjectUserData, probe);
    cocos2d::CCNode* node = cocos2d::CCNode::node();
    scene->addChild(node);
    node->runAction(action);
    frame(1.0 / 60);

    std::vector<Played> played = takePlayed();
    ASSERT_EQ(1u, played.size());
    EXPECT_EQ("sfx_a", played[0].name);
    // Tile 25 is 5 x 64 = 320 right of the listener, and half the visible width is 640. That gives
    // a pan of 320 / 640 = 0.5 and a volume of 1 - 0.5.
    EXPECT_FLOAT_EQ(0.5f, played[0].volume);
    EXPECT_FLOAT_EQ(0.5f, played[0].pan);

    // Removing the node with cleanup ends the action, which still points to the probe, before the
    // probe is deleted.
    node->removeFromParentAndCleanup(true);
    map.remove(probe);
    delete probe;
}

}  // namespace
