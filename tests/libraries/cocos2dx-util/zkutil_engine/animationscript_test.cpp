/*
 * Parses animation scripts from text and runs them on sprites, checking both the parsed structure
 * and what is shown frame by frame. A script holds named sequences of items; a delegate action
 * walks through the items of one sequence, and a jump item moves it to another. The parsing tests
 * flatten a script into one line of text and compare that. The running tests advance the scene in
 * steps of 1/16 s and record the frame shown. Scripts loaded by name go through a shared registry,
 * which also holds the command table.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine_test_support.h"
#include "zkutil/engine/animationscript.h"
#include "zkutil/engine/animationscript_items.h"
#include "zkutil/rand.h"

using namespace cocos2d;
using namespace zkutil;

namespace {

// A texture without GL (uploaded on first use) and named frames of it in the cache.
class ScriptTest : public testsupport::EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        // Scripts asked for by name are looked up below this folder, so a test supplies one by
        // writing animations/NAME.animation into it.
        CCFileUtils::setResourcePath(dir.path() + "/");
        std::vector<unsigned char> pixels(16 * 16 * 4, 255);
        texture = new CCTexture2D();
        texture->initWithData(pixels.data(), kCCTexture2DPixelFormat_RGBA8888, 16, 16, CCSize(16, 16));
        const char* names[] = {"a.png", "b.png", "c.png", "x.png", "ending.0.png"};
        float x = 0;
        for (const char* name : names) {
            // Each frame gets its own rectangle, 2 pixels further along the 16 pixel wide texture.
            // With equal rectangles isFrameDisplayed() could not tell the frames apart.
            CCSpriteFrame* frame = CCSpriteFrame::frameWithTexture(texture, CCRect(x, 0, 2, 2));
            CCSpriteFrameCache::sharedSpriteFrameCache()->addSpriteFrame(frame, name);
            std::string shortName(name);
            // Drops the four characters of ".png", so "ending.0.png" is shown as "ending.0" and
            // keeps its inner dot.
            frameNames[frame] = shortName.substr(0, shortName.size() - 4);
            x += 2;
        }
    }
    void TearDown() override
    {
        // The registry is shared by the whole process; a script left in it would answer a later
        // test's get() for the same name.
        AnimationScriptRegistry::purgeScripts();
        for (AnimationScript* s : scripts) {
            s->release();
        }
        CCSpriteFrameCache::purgeSharedSpriteFrameCache();
        texture->release();
        EngineTest::TearDown();
    }

    // For well-formed texts only. The script comes back as an owned reference, which TearDown()
    // releases without a null check.
    AnimationScript* parse(const std::string& text)
    {
        AnimationScript* s = AnimationScript::createFromText("test", text);
        scripts.push_back(s);
        return s;
    }

    CCSpriteFrame* frameNamed(const char* name)
    {
        return CCSpriteFrameCache::sharedSpriteFrameCache()->findSpriteFrame(name);
    }

    // Finds the item's type by trying casts and prints its contents, for example "anim(a,a)@0.05"
    // for two frames at a delay of 0.05. An item type not listed prints "?", so it shows up as a
    // mismatch.
    std::string describe(const AnimationScriptItem* item)
    {
        std::ostringstream out;
        if (auto* a = dynamic_cast<const AnimationScript_Animation*>(item)) {
            out << "anim(";
            const char* sep = "";
            CCMutableArray<CCSpriteFrame*>* frames = a->getAnimation()->getFrames();
            for (unsigned int i = 0; i < frames->count(); ++i) {
                out << sep << frameNames[frames->getObjectAtIndex(i)];
                sep = ",";
            }
            out << ")@" << a->getAnimation()->getDelay();
        } else if (auto* d = dynamic_cast<const AnimationScript_Delay*>(item)) {
            out << "delay(" << d->getMin() << "," << d->getMax() << ")";
        } else if (auto* fx = dynamic_cast<const AnimationScript_FlipX*>(item)) {
            out << "flipx(" << fx->getFlag() << ")";
        } else if (auto* fy = dynamic_cast<const AnimationScript_FlipY*>(item)) {
            out << "flipy(" << fy->getFlag() << ")";
        } else if (auto* n = dynamic_cast<const AnimationScript_Next*>(item)) {
            out << "next(";
            const char* sep = "";
            for (const auto& e : n->getNextItems()) {
                out << sep << e.name << ":" << e.weight;
                sep = ",";
            }
            out << ")";
        } else if (auto* s = dynamic_cast<const AnimationScript_Sound*>(item)) {
            out << "sound(" << s->getSound() << ")";
        } else if (auto* e = dynamic_cast<const AnimationScript_Echo*>(item)) {
            out << "echo(" << e->getText() << ")";
        } else if (dynamic_cast<const AnimationScript_End*>(item)) {
            out << "end";
        } else {
            out << "?";
        }
        return out.str();
    }

    // "*name{item item} name{...}", the default sequence marked with "*".
    std::string describe(const AnimationScript* script)
    {
        std::string out;
        for (const auto& kv : script->getSequences()) {
            if (!out.empty()) out += " ";
            // Compares identity, not name, so the mark shows which sequence object is really the
            // default.
            if (kv.second == script->getDefaultSequence()) out += "*";
            out += kv.first + "{";
            const char* sep = "";
            for (const auto& item : kv.second->getItems()) {
                out += sep + describe(item.get());
                sep = " ";
            }
            out += "}";
        }
        return out;
    }

    // Translates the frame on screen back to its short name, or "?" when the sprite shows none of
    // the fixture's frames.
    std::string shownName(CCSprite* sprite)
    {
        for (const auto& kv : frameNames) {
            if (sprite->isFrameDisplayed(kv.first)) return kv.second;
        }
        return "?";
    }

    // The sprite starts with c.png, which none of the scripts run here use, so a frame seen later
    // must come from the script.
    CCSprite* addSprite()
    {
        CCSprite* sprite = CCSprite::spriteWithSpriteFrame(frameNamed("c.png"));
        scene->addChild(sprite);
        return sprite;
    }

    testsupport::TempDir dir;
    CCTexture2D* texture = nullptr;
    std::map<CCSpriteFrame*, std::string> frameNames;
    std::vector<AnimationScript*> scripts;
};

struct ParseCase {
    const char* text;
    const char* expected;
};

class ScriptParsing : public ScriptTest, public ::testing::WithParamInterface<ParseCase> {};

TEST_P(ScriptParsing, GivesTheSequencesAndItems)
{
    EXPECT_EQ(GetParam().expected, describe(parse(GetParam().text))) << GetParam().text;
}

// A time after a frame name is turned into repeated copies: 0.2 at the default delay of 0.05 gives
// four. The quotient is cut down, so 0.35 at a delay of 0.1 gives three.
INSTANTIATE_TEST_SUITE_P(
    Table, ScriptParsing,
    ::testing::Values(
        // Only commands: one sequence "_default".
        ParseCase{"frame: a.png\ndelay: 0.5", "*_default{anim(a)@0.05 delay(0.5,0.5)}"},
        // The header ends the first frame item but not the sequence, which takes its name.
        ParseCase{"frame: a.png\n[idle]\nframe: b.png", "*idle{anim(a)@0.05 anim(b)@0.05}"},
        // The first sequence of a name wins; the later one is dropped with its commands.
        ParseCase{"[a]\ndelay: 1\n[a]\ndelay: 2\n[b]\nend", "*a{delay(1,1)} b{end}"},
        // Unknown keywords are skipped.
        ParseCase{"bogus: 1\ndelay: 1 3\nflip_x\nflip_y 0", "*_default{delay(1,3) flipx(1) flipy(0)}"},
        // An empty first sequence stays (the default); a later empty one goes.
        ParseCase{"[a]\n[b]\n[c]\necho:  hi  there ", "*a{} c{echo(hi  there)}"},
        // Comments, "\r" and "\r\n" line ends, white space around headers; "/x" is a command.
        ParseCase{"# c\r// comment\r\n\r\n  [ s ]  \rframe: a.png 0.2\n/x\n/ab", "*s{anim(a,a,a,a)@0.05}"},
        ParseCase{"frame-delay: 0.1\nframe: x.png 0.35\nframe: a.png 0.05", "*_default{anim(x,x,x,a)@0.1}"},
        ParseCase{"frame-delay: 0.1\nframe: x.png 0.3", "*_default{anim(x,x,x)@0.1}"},
        // A delay of 0 or less adds a timed frame once.
        ParseCase{"frame-delay: 0\nframe: x.png 1\nx.png", "*_default{anim(x,x)@0}"},
        ParseCase{"frame-delay: -1\nframe: x.png 1", "*_default{anim(x)@-1}"},
        // Bare frame lines; a frame named like a keyword is still a frame.
        ParseCase{"a.png\nb.png 0.1\nending.0.png\nend", "*_default{anim(a,b,b,ending.0)@0.05 end}"},
        // Unknown frames add nothing; an item without frames is dropped.
        ParseCase{"frame: nothere.png\ndelay: 1\nframe: a.png\nframe: gone.png", "*_default{delay(1,1) anim(a)@0.05}"},
        ParseCase{"[a]\nnext: a 3\nnext: b\nsound: bell\n[b]\nsound: bell ring",
                  "*a{next(a:3,b:1) sound(bell)} b{sound(bell)}"},
        // A comment-only file still has a default sequence.
        ParseCase{"# nothing here", "*_default{}"}));

TEST_F(ScriptTest, ALongTimedFrameIsCapped)
{
    // 1e12 s at 0.001 s a frame would ask for 1e15 copies, so the parser has to stop at a limit
    // before memory runs out.
    AnimationScript* s = parse("frame-delay: 0.001\nframe: a.png 1e12");
    auto* a = dynamic_cast<AnimationScript_Animation*>(s->getDefaultSequence()->getItems().at(0).get());
    ASSERT_NE(nullptr, a);
    EXPECT_EQ(10000u, a->getAnimation()->getFrames()->count());
}

TEST_F(ScriptTest, MalformedScriptsAreRefusedWithTheirFault)
{
    struct Case {
        const char* text;
        const char* fault;
    };
    // Jump targets may stand further down in the text, as other tests do, so a missing one can be
    // reported only when the whole script is known. Weights are checked twice: a negative one is
    // refused by itself, while zeros are refused only if a sequence's jumps add up to nothing.
    const Case cases[] = {
        {"[idle\nframe: a.png", "the header line \"[idle\" is not [NAME]"},
        {"idle]\nframe: a.png", "the header line \"idle]\" is not [NAME]"},
        {"[a]\ndelay: 1\n[b\ndelay: 1", "the header line \"[b\" is not [NAME]"},
        {"]", "the header line \"]\" is not [NAME]"},
        {"[a]\ndelay: 1\n[  ]\ndelay: 1", "the header line \"[  ]\" names no sequence"},
        {"frame: a.png\nframe-delay: 0.1", "\"frame-delay: 0.1\" follows frames (it must come before them)"},
        {"sound:", "\"sound:\" names no sound"},
        {"[a]\nnext: nowhere", "sequence [a] jumps to \"nowhere\", which the script lacks"},
        {"[a]\ndelay: 1\n[b]\nnext: a 0\nnext: a -1", "sequence [b] has a jump weight that is no number of at least 0"},
        {"[a]\nnext: a 0", "the jumps of sequence [a] add up to no chance"},
    };
    for (const Case& c : cases) {
        std::string error;
        // A refusal yields null and the reason in the string. The string is new for each row, so
        // no earlier message can satisfy the comparison.
        EXPECT_EQ(nullptr, AnimationScript::createFromText("bad", c.text, &error)) << c.text;
        EXPECT_EQ(c.fault, error) << c.text;
    }
    // A jump of weight 0 beside one that can be taken is fine.
    std::string error;
    AnimationScript* fine = AnimationScript::createFromText("fine", "[a]\nnext: a 0\nnext: a 2", &error);
    ASSERT_NE(nullptr, fine) << error;
    fine->release();
}

TEST_F(ScriptTest, AMalformedScriptOfTheBundleIsLoggedAndMissingTheGameGoesOn)
{
    testsupport::LogCapture log;
    dir.write("animations/broken.animation", "idle]\nframe: a.png\n");
    EXPECT_EQ(nullptr, AnimationScript::get("broken"));
    EXPECT_TRUE(log.contains("animation script animations/broken.animation: the header line \"idle]\" is not [NAME]"));
    // Cached as missing: asked again, nothing more is logged.
    const size_t lines = log.lines().size();
    EXPECT_EQ(nullptr, AnimationScript::get("broken"));
    EXPECT_EQ(lines, log.lines().size());
    // Others still load.
    dir.write("animations/walk.animation", "frame: a.png\n");
    EXPECT_NE(nullptr, AnimationScript::get("walk"));
}

using ScriptDeathTest = ScriptTest;

TEST_F(ScriptDeathTest, AskingForASequenceTheScriptLacksIsABrokenInvariant)
{
    AnimationScript* s = parse("[a]\ndelay: 1");
    // The pattern is a regular expression matched against the text of the failed assertion, hence
    // the escaped parentheses. Rewording that condition in the script class means changing it here
    // too.
    EXPECT_DEATH(s->getSequence("zzz"), "sequences.find\\(name\\) != sequences.end\\(\\)");
}

// ---- running

TEST_F(ScriptTest, RepeatingFlipFrameSoundFlipsWithTheFirstFrameAndPausesAFrameAtTheSound)
{
    // 0.0625 is an exact binary fraction, so the steps add up without rounding and each one lands
    // on a frame boundary.
    AnimationScript* s = parse("flip_x\nframe-delay: 0.0625\nframe: a.png\nframe: b.png\nsound: bell");
    CCSprite* sprite = addSprite();
    sprite->runAction(s->getDefaultSequence()->createDelegateAction(true));
    frame(0.0625);
    EXPECT_TRUE(sprite->isFlipX());
    EXPECT_TRUE(sprite->isFrameDisplayed(frameNamed("a.png")));
    frame(0.0625);
    EXPECT_TRUE(sprite->isFrameDisplayed(frameNamed("b.png")));
    frame(0.0625);  // the animation ends
    // Undoing the flip by hand makes the next run of the flip item visible; otherwise the sprite
    // would still be flipped from the first pass.
    sprite->setFlipX(false);
    frame(0.0625);  // the sound item: nothing moves on
    EXPECT_FALSE(sprite->isFlipX());
    EXPECT_TRUE(sprite->isFrameDisplayed(frameNamed("b.png")));
    frame(0.0625);  // the next pass: flip and first frame together
    EXPECT_TRUE(sprite->isFlipX());
    EXPECT_TRUE(sprite->isFrameDisplayed(frameNamed("a.png")));
    EXPECT_EQ(1u, sprite->numberOfRunningActions());
}

TEST_F(ScriptTest, RandomDelayDrawsANewWaitInItsRangeEachPass)
{
    // A fixed seed makes the drawn waits the same on every run.
    viewRand.setSeed(1234);
    AnimationScript* s = parse("frame-delay: 0.0625\nframe: a.png\ndelay: 1 3\nframe: b.png\ndelay: 1 3");
    CCSprite* sprite = addSprite();
    sprite->runAction(s->getDefaultSequence()->createDelegateAction(true));
    // Frames from one switch of the shown frame to the next.
    std::vector<int> waits;
    std::string shown;
    int since = 0;
    // The limit ends the test if the script stalls. Twelve waits of at most 51 frames need about
    // 612 steps, well below 2000.
    for (int i = 0; i < 2000 && waits.size() < 12; ++i) {
        frame(0.0625);
        ++since;
        std::string now = shownName(sprite);
        if (now != shown) {
            // The first frame seen only starts the count, since no switch between script frames
            // came before it.
            if (!shown.empty()) waits.push_back(since);
            shown = now;
            since = 0;
        }
    }
    ASSERT_EQ(12u, waits.size());
    // Waits of [1, 3) s at 16 frames a second, plus the frame shown and the item changes.
    std::set<int> distinct;
    for (size_t i = 1; i < waits.size(); ++i) {
        EXPECT_GE(waits[i], 16 + 1) << i;
        EXPECT_LE(waits[i], 48 + 3) << i;
        distinct.insert(waits[i]);
    }
    EXPECT_GT(distinct.size(), 3u);

    // The draw itself: min + r (max - min), r in [0, 1).
    auto* delay = dynamic_cast<AnimationScript_Delay*>(s->getDefaultSequence()->getItems().at(1).get());
    ASSERT_NE(nullptr, delay);
    float lo = 10, hi = 0;
    for (int i = 0; i < 2000; ++i) {
        // Every call draws a new duration. The outer 0.05 s of a 2 s range is hit by 2.5 % of
        // draws, so 2000 of them are sure in practice to come near both ends.
        CCAction* a = delay->createAction();
        float d = static_cast<CCDelayTime*>(a)->getDuration();
        lo = std::min(lo, d);
        hi = std::max(hi, d);
    }
    EXPECT_GE(lo, 1.0f);
    EXPECT_LT(hi, 3.0f);
    EXPECT_LT(lo, 1.05f);
    EXPECT_GT(hi, 2.95f);
    // With a single number the minimum and maximum are equal, so the draw has no effect.
    AnimationScript* fixed = parse("delay: 0.5");
    for (int i = 0; i < 5; ++i) {
        CCAction* a = fixed->getDefaultSequence()->getItems().at(0)->createAction();
        EXPECT_FLOAT_EQ(0.5f, static_cast<CCDelayTime*>(a)->getDuration());
    }
}

TEST_F(ScriptTest, WeightedJumpsFollowTheirWeights)
{
    AnimationScript* s = parse("[start]\nnext: a 3\nnext: b 1\n[a]\necho: a\n[b]\necho: b\n[one]\nnext: a");
    AnimationScriptDelegateAction* action = s->getDefaultSequence()->createDelegateAction(false);
    AnimationScriptItem* next = s->getSequence("start")->getItems().at(0).get();
    viewRand.setSeed(42);
    std::map<std::string, int> counts;
    for (int i = 0; i < 4000; ++i) {
        // A jump changes the action's current sequence at once and it stays changed, so each round
        // has to go back to the start. The action needs no sprite for this.
        action->setSequence(s->getSequence("start"));
        next->run(action);
        ++counts[action->getCurrentSequence()->getName()];
    }
    EXPECT_EQ(4000, counts["a"] + counts["b"]);
    // Three quarters of 4000 is 3000, with a standard deviation of about 27; 120 is more than four
    // of those.
    EXPECT_NEAR(3000, counts["a"], 120);
    AnimationScriptItem* single = s->getSequence("one")->getItems().at(0).get();
    for (int i = 0; i < 50; ++i) {
        action->setSequence(s->getSequence("one"));
        single->run(action);
        EXPECT_EQ("a", action->getCurrentSequence()->getName());
    }
}

TEST_F(ScriptTest, AWeightedJumpAtTheTopOfTheRangeTakesTheLastJump)
{
    // Summed and then subtracted in float, these weights leave a share beyond the last one
    // when the draw is 1.0.
    AnimationScript* s = parse(
        "[start]\nnext: a 0.1\nnext: b 0.9\nnext: c 1.1\nnext: d 0.7\n[a]\necho: a\n"
        "[b]\necho: b\n[c]\necho: c\n[d]\necho: d");
    AnimationScriptDelegateAction* action = s->getDefaultSequence()->createDelegateAction(false);
    const unsigned int kDrawsOne = 39727766u;  // the first nextFloat() of this seed is 1.0
    // Guards the premise of the test. If the generator changed, this would fail instead of letting
    // the test pass on an ordinary draw.
    ASSERT_EQ(1.0f, Rand(kDrawsOne).nextFloat());
    viewRand.setSeed(kDrawsOne);
    action->setSequence(s->getSequence("start"));
    s->getSequence("start")->getItems().at(0)->run(action);
    EXPECT_EQ("d", action->getCurrentSequence()->getName());
}

TEST_F(ScriptTest, AJumpRestartsTheSequenceJumpedTo)
{
    AnimationScript* s = parse(
        "[start]\nframe-delay: 0.0625\nframe: a.png\nnext: loop\n[loop]\nframe-delay: 0.0625\nframe: b.png\nframe: "
        "x.png");
    CCSprite* sprite = addSprite();
    sprite->runAction(s->getDefaultSequence()->createDelegateAction(true));
    // One letter is added per step. The first a fills three steps, for the frame, the end of its
    // animation and the jump. Each pass of the loop then also takes three: b, x, and x again while
    // the animation ends.
    std::string shown;
    for (int i = 0; i < 14; ++i) {
        frame(0.0625);
        shown += shownName(sprite);
    }
    // a until the jump, then only the loop sequence: b and x, each pass ending one frame at x.
    EXPECT_EQ("aaabxxbxxbxxbx", shown);
}

TEST_F(ScriptTest, EndFinishesTheActionAndEmptyRepeatingSequencesAreDone)
{
    // The frame after the end command must never be shown, and the end must win over the repeat
    // flag.
    AnimationScript* s = parse("frame-delay: 0.0625\nframe: a.png\nend\nframe: b.png");
    CCSprite* sprite = addSprite();
    sprite->runAction(s->getDefaultSequence()->createDelegateAction(true));
    frames(10, 0.0625);
    EXPECT_TRUE(sprite->isFrameDisplayed(frameNamed("a.png")));
    EXPECT_EQ(0u, sprite->numberOfRunningActions());

    AnimationScript* empty = parse("[a]\n[b]\ndelay: 1");
    CCSprite* other = addSprite();
    // A repeating sequence without items could never use up any time, so the action has to count
    // as done rather than start over endlessly.
    other->runAction(empty->getDefaultSequence()->createDelegateAction(true));
    frame(0.0625);
    EXPECT_EQ(0u, other->numberOfRunningActions());

    // Only instant items: one pass a frame, and the frame ends.
    AnimationScript* flips = parse("flip_x 1\nflip_y 1\nflip_x 0");
    CCSprite* third = addSprite();
    third->runAction(flips->getDefaultSequence()->createDelegateAction(true));
    frames(3, 0.0625);
    // The last item of the pass wins: x is flipped and flipped back within one frame, while y
    // stays flipped. The action goes on repeating, so it is still counted as running.
    EXPECT_FALSE(third->isFlipX());
    EXPECT_TRUE(third->isFlipY());
    EXPECT_EQ(1u, third->numberOfRunningActions());
}

TEST_F(ScriptTest, AnActionRunAgainOnAnotherSpriteAnimatesThatOne)
{
    AnimationScript* s = parse("frame-delay: 0.0625\nframe: a.png\nframe: b.png\nframe: x.png");
    AnimationScriptDelegateAction* action = s->getDefaultSequence()->createDelegateAction(true);
    // Stopping the first sprite's actions drops the reference that running it added, so the test
    // needs its own to use the action again.
    action->retain();
    CCSprite* first = addSprite();
    first->runAction(action);
    frame(0.0625);
    first->stopAllActions();
    first->removeFromParentAndCleanup(true);
    frame(0.0625);  // the first sprite is gone
    CCSprite* second = addSprite();
    second->runAction(action);
    frame(0.0625);
    // Running it again starts from the first frame and on the new target; nothing is carried over
    // from the pass broken off on the first sprite.
    EXPECT_EQ("a", shownName(second));
    frame(0.0625);
    EXPECT_EQ("b", shownName(second));
    action->release();
}

TEST_F(ScriptTest, UserDataIsKeptByName)
{
    AnimationScript* s = parse("delay: 1");
    AnimationScriptDelegateAction* action = s->getDefaultSequence()->createDelegateAction(false);
    int a = 0, b = 0;
    EXPECT_EQ(nullptr, action->getUserData("object"));
    action->setUserData("object", &a);
    // A second value under the same name replaces the first, and other names are not touched. A
    // name never set gives null.
    action->setUserData("object", &b);
    action->setUserData("other", &a);
    EXPECT_EQ(&b, action->getUserData("object"));
    EXPECT_EQ(&a, action->getUserData("other"));
}

// ---- the cache

TEST_F(ScriptTest, MissingScriptsStayMissingUntilPurged)
{
    EXPECT_EQ(nullptr, AnimationScript::get("walk"));
    dir.write("animations/walk.animation", "frame: a.png\n");
    // The file exists by now, but the earlier miss was remembered. Only a purge makes the registry
    // look at the disk again.
    EXPECT_EQ(nullptr, AnimationScript::get("walk"));
    AnimationScriptRegistry::purgeScripts();
    AnimationScript* walk = AnimationScript::get("walk");
    ASSERT_NE(nullptr, walk);
    EXPECT_EQ("walk", walk->getName());
    EXPECT_EQ(walk, AnimationScript::get("walk"));

    // An empty file counts as missing.
    dir.write("animations/empty.animation", "");
    EXPECT_EQ(nullptr, AnimationScript::get("empty"));

    dir.write("animations/walk.animation", "[changed]\nframe: b.png\n");
    // A script already loaded is not read again when its file changes; removing it by name is
    // enough to get the new text.
    EXPECT_EQ("_default", AnimationScript::get("walk")->getDefaultSequence()->getName());
    AnimationScriptRegistry::removeScript("walk");
    EXPECT_EQ("changed", AnimationScript::get("walk")->getDefaultSequence()->getName());
}

TEST_F(ScriptTest, PurgingWhileAnActionRunsKeepsItsScriptAlive)
{
    dir.write("animations/blink.animation", "frame-delay: 0.0625\nframe: a.png\nframe: b.png\n");
    AnimationScript* blink = AnimationScript::get("blink");
    ASSERT_NE(nullptr, blink);
    CCSprite* sprite = addSprite();
    sprite->runAction(blink->getDefaultSequence()->createDelegateAction(true));
    frame(0.0625);
    // The registry gives up its reference in the middle of a pass, so from here on the running
    // action has to keep the script and its sequence alive.
    AnimationScriptRegistry::purgeScripts();
    std::string shown;
    for (int i = 0; i < 6; ++i) {
        frame(0.0625);
        shown += shownName(sprite);
    }
    // One frame with a has already passed. A pass takes three steps, a, b and b again while the
    // animation ends, so the six recorded here begin at b.
    EXPECT_EQ("bbabba", shown);
    EXPECT_NE(nullptr, AnimationScript::get("blink"));
    sprite->stopAllActions();
}

// Commands of the game join the table; the first keyword in byte order that a line begins
// with wins, and a later registration replaces an earlier one.
class CountingItem : public AnimationScriptItem {
public:
    using AnimationScriptItem::AnimationScriptItem;
    // Keeps the whole line, keyword included, and returns itself as the item to add. The iterator
    // is left where it is; the caller steps past the command's line.
    AnimationScriptItem* parse(AnimationScriptLineIterator& it, AnimationScriptLineIterator end) override
    {
        text = *it;
        return this;
    }
    void run(AnimationScriptDelegateAction* action) override { ++runs; }
    std::string text;
    // Shared by all items of this class and kept between tests, so a test sets it to 0 before
    // counting.
    static int runs;
};
int CountingItem::runs = 0;

// Behaves the same but has its own type, so a cast can tell which registration made an item.
class OtherItem : public CountingItem {
public:
    using CountingItem::CountingItem;
};

TEST_F(ScriptTest, RegisteredCommandsAreMatchedInByteOrder)
{
    AnimationScriptRegistry::Commands& commands = AnimationScriptRegistry::sharedRegistry().getCommands();
    AnimationScriptRegistry::registerCommand("play_x:", &AnimationScriptRegistry::genericScriptItemFactory<OtherItem>);
    AnimationScriptRegistry::registerCommand("play_x:",
                                             &AnimationScriptRegistry::genericScriptItemFactory<CountingItem>);
    AnimationScriptRegistry::registerCommand("play_x:long",
                                             &AnimationScriptRegistry::genericScriptItemFactory<OtherItem>);
    // The first line begins with both keywords. "play_x:" is a prefix of "play_x:long" and so
    // comes first in byte order, which means the longer keyword never gets a turn.
    AnimationScript* s = parse("play_x:long 1\nframe-delay: 0.0625\nframe: a.png\nplay_x: 2");
    // The command table outlives the test, so the keywords are taken out again. The items already
    // parsed stay usable.
    commands.erase("play_x:");
    commands.erase("play_x:long");
    const auto& items = s->getDefaultSequence()->getItems();
    ASSERT_EQ(3u, items.size());
    auto* first = dynamic_cast<CountingItem*>(items[0].get());
    ASSERT_NE(nullptr, first);
    // OtherItem derives from CountingItem, so the cast above would accept either; this one proves
    // that the later registration for the keyword was used.
    EXPECT_EQ(nullptr, dynamic_cast<OtherItem*>(first));
    EXPECT_EQ("play_x:long 1", first->text);
    EXPECT_EQ(s->getDefaultSequence(), first->getSequence());

    CountingItem::runs = 0;
    CCSprite* sprite = addSprite();
    sprite->runAction(s->getDefaultSequence()->createDelegateAction(false));
    frame(0.0625);  // the first command ends the frame
    EXPECT_EQ(1, CountingItem::runs);
    // Three more steps cover the frame, the end of its animation and the second command. Without
    // repeating, the action is then done in the step after that.
    frames(3, 0.0625);
    EXPECT_EQ(2, CountingItem::runs);
    frame(0.0625);
    EXPECT_EQ(0u, sprite->numberOfRunningActions());
}

}  // namespace
