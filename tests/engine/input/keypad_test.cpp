/*
 * Checks how the keypad dispatcher passes back and menu presses to its delegates, and what happens
 * when a delegate is added or removed while a press is being delivered. Keys objects and a layer
 * write the calls they get into the fixture's log, and the tests compare that log with an expected
 * list. The dispatcher is a shared instance, so the engine is reset before and after each test.
 */
#include <gtest/gtest.h>

#include "engine_test_support.h"

using namespace cocos2d;

namespace {

using Log = std::vector<std::string>;

class Keys : public CCObject, public CCKeypadDelegate {
public:
    Keys(Log* log, std::string name) : m_log(log), m_name(std::move(name)) {}
    std::function<void()> onBack;
    void keyBackClicked() override
    {
        m_log->push_back(m_name + ".back");
        if (onBack) onBack();
    }
    void keyMenuClicked() override { m_log->push_back(m_name + ".menu"); }

private:
    Log* m_log;
    std::string m_name;
};

class KeypadTest : public ::testing::Test {
protected:
    void SetUp() override { testsupport::resetEngine(); }
    void TearDown() override { testsupport::resetEngine(); }
    CCKeypadDispatcher* keypad() { return CCKeypadDispatcher::sharedDispatcher(); }
    Log log;
};

struct KeyCase {
    const char* name;
    bool back;
    Log expected;
};

class KeyDelivery : public KeypadTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(KeyDelivery, EveryDelegateInRegistrationOrder)
{
    const KeyCase c = GetParam();
    // The third object is the variable d but logs as c, because c is already the test case.
    Keys a(&log, "a"), b(&log, "b"), d(&log, "c");
    for (Keys* k : {&a, &b, &d}) {
        k->retain();  // stack objects
        keypad()->addDelegate(k);
    }
    keypad()->addDelegate(&a);  // registering twice changes nothing
    EXPECT_TRUE(c.back ? testsupport::pressBack() : testsupport::pressMenu());
    EXPECT_EQ(c.expected, log);
    // This has to happen before the stack objects go out of scope, or the dispatcher would be left
    // with pointers to dead objects.
    for (Keys* k : {&a, &b, &d}) keypad()->removeDelegate(k);
    EXPECT_FALSE(testsupport::pressBack()) << "nobody listens";
}

INSTANTIATE_TEST_SUITE_P(Keypad, KeyDelivery,
                         ::testing::Values(KeyCase{"Back", true, {"a.back", "b.back", "c.back"}},
                                           KeyCase{"Menu", false, {"a.menu", "b.menu", "c.menu"}}),
                         [](const ::testing::TestParamInfo<KeyCase>& paramInfo) {
                             return std::string(paramInfo.param.name);
                         });

TEST_F(KeypadTest, RemovingAndAddingDuringDispatchWaitsUntilItEnds)
{
    Keys* a = new Keys(&log, "a");
    Keys* b = new Keys(&log, "b");
    Keys* late = new Keys(&log, "late");
    keypad()->addDelegate(a);
    keypad()->addDelegate(b);
    bool once = true;
    a->onBack = [&] {
        if (!once) return;
        once = false;
        keypad()->removeDelegate(a);  // a popup closing itself
        keypad()->addDelegate(late);
    };
    testsupport::pressBack();
    // b still gets the press that a removed itself in, and late, added during that press, misses
    // it.
    EXPECT_EQ((Log{"a.back", "b.back"}), log);
    log.clear();
    testsupport::pressBack();
    EXPECT_EQ((Log{"b.back", "late.back"}), log);
    EXPECT_EQ(1u, a->retainCount()) << "released by the dispatcher";
    for (Keys* k : {a, b, late}) {
        keypad()->removeDelegate(k);
        k->release();
    }
}

class KeyLayer : public CCLayer {
public:
    explicit KeyLayer(Log* log) : m_log(log) { init(); }
    void keyBackClicked() override { m_log->push_back("layer.back"); }

private:
    Log* m_log;
};

TEST_F(KeypadTest, KeypadEnabledLayerListensWhileInTheScene)
{
    testsupport::FakeClock clock;
    CCDirector* director = testsupport::startDirector();
    CCScene* scene = CCScene::node();
    director->runWithScene(scene);
    // The director takes up the scene when a frame runs; after that, a child added to the scene
    // enters at once.
    testsupport::runFrame(clock, 0);
    KeyLayer* layer = new KeyLayer(&log);
    layer->setIsKeypadEnabled(true);
    EXPECT_EQ(0u, keypad()->delegateCount()) << "not before it enters";
    scene->addChild(layer);
    // The scene holds its own reference now, so removing the layer below may delete it and the
    // pointer must not be used afterwards.
    layer->release();
    testsupport::pressBack();
    EXPECT_EQ((Log{"layer.back"}), log);
    layer->removeFromParentAndCleanup(true);
    EXPECT_EQ(0u, keypad()->delegateCount());
}

}  // namespace
