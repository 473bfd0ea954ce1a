/*
 * Checks how the touch dispatcher shares finger events between targeted handlers, which are asked
 * about one touch at a time and may claim it, and standard handlers, which get the remaining
 * touches as a set. Handler and TouchLayer write their calls to the fixture's log while the
 * injector plays the fingers, and the tests that send touches compare that log with an expected
 * one. Other cases cover changes made from inside a callback, reference counts, and layers that
 * register themselves. The dispatcher is shared, so the engine is reset around each test.
 */
#include <gtest/gtest.h>

#include "engine_test_support.h"

using namespace cocos2d;

namespace {

using Log = std::vector<std::string>;

// A delegate that logs every call; claims when told to.
class Handler : public CCObject, public CCTouchDelegate {
public:
    Handler(Log* log, std::string name, bool claims_ = true) : claims(claims_), m_log(log), m_name(std::move(name)) {}
    static Handler* make(Log* log, const std::string& name, bool claims = true)
    {
        Handler* h = new Handler(log, name, claims);
        // The caller gets no reference of its own. Registration with the dispatcher is what keeps
        // the handler alive once the autorelease pool is emptied.
        h->autorelease();
        return h;
    }
    bool claims;
    std::function<void(CCTouch*, CCEvent*)> onMove;
    std::function<void()> onBegin;

    bool ccTouchBegan(CCTouch*, CCEvent*) override
    {
        m_log->push_back(m_name + ".began");
        // The hook runs before claims is read, so it can decide the answer for the very touch
        // being delivered.
        if (onBegin) onBegin();
        return claims;
    }
    void ccTouchMoved(CCTouch* t, CCEvent* e) override
    {
        // The entry is written before the hook runs, so calls that the hook sets off appear after
        // it, as in button.moved followed by button.cancelled.
        m_log->push_back(m_name + ".moved");
        if (onMove) onMove(t, e);
    }
    void ccTouchEnded(CCTouch*, CCEvent*) override { m_log->push_back(m_name + ".ended"); }
    void ccTouchCancelled(CCTouch*, CCEvent*) override { m_log->push_back(m_name + ".cancelled"); }
    // The set methods log a capital letter and the number of touches, such as std.Began(1), which
    // tells them apart from single-touch entries such as menu.began.
    void ccTouchesBegan(CCSet* s, CCEvent*) override { m_log->push_back(m_name + ".Began" + count(s)); }
    void ccTouchesMoved(CCSet* s, CCEvent*) override { m_log->push_back(m_name + ".Moved" + count(s)); }
    void ccTouchesEnded(CCSet* s, CCEvent*) override { m_log->push_back(m_name + ".Ended" + count(s)); }
    void ccTouchesCancelled(CCSet* s, CCEvent*) override { m_log->push_back(m_name + ".Cancelled" + count(s)); }

private:
    static std::string count(CCSet* s) { return "(" + std::to_string(s->count()) + ")"; }
    Log* m_log;
    std::string m_name;
};

class TouchDispatcherTest : public ::testing::Test {
protected:
    void SetUp() override { testsupport::resetEngine(); }
    void TearDown() override { testsupport::resetEngine(); }
    CCTouchDispatcher* dispatcher() { return CCTouchDispatcher::sharedDispatcher(); }
    Log log;
    testsupport::TouchInjector touches;
};

// One handler to register for a case. swallows and claims count only for targeted entries:
// addStandardDelegate takes no swallow flag, and ccTouchesBegan returns nothing.
struct Registration {
    std::string name;
    bool targeted;
    int priority;
    bool swallows;
    bool claims;
};

struct OrderCase {
    const char* name;
    std::vector<Registration> handlers;
    // The log expected after a single finger goes down, in the order of the calls.
    Log began;
};

class DispatchOrder : public TouchDispatcherTest, public ::testing::WithParamInterface<OrderCase> {};

TEST_P(DispatchOrder, ByPriorityTargetedFirstSwallowingStopsTheRest)
{
    const OrderCase c = GetParam();
    for (const Registration& r : c.handlers) {
        Handler* h = Handler::make(&log, r.name, r.claims);
        if (r.targeted) {
            dispatcher()->addTargetedDelegate(h, r.priority, r.swallows);
        } else {
            dispatcher()->addStandardDelegate(h, r.priority);
        }
    }
    touches.began(1, 10, 10);
    EXPECT_EQ(c.began, log);
}

// Lower numbers are asked first, but targeted handlers come before standard ones whatever the
// numbers: tgt at 1000 precedes std at -1000. A touch stops travelling only when a handler both
// claims and swallows it. In RefusedTouchIsNotSwallowed, menu at -128 refuses, so low at 10 is
// asked; low claims and swallows, so std hears nothing.
INSTANTIATE_TEST_SUITE_P(
    Touch, DispatchOrder,
    ::testing::Values(
        OrderCase{"LowerNumberFirst",
                  {{"p10", true, 10, false, true}, {"m128", true, -128, false, true}, {"z", true, 0, false, true}},
                  {"m128.began", "z.began", "p10.began"}},
        OrderCase{
            "EqualPriorityLaterRegistrationFirst",
            {{"first", true, 0, false, false}, {"second", true, 0, false, false}, {"third", true, 0, false, false}},
            {"third.began", "second.began", "first.began"}},
        OrderCase{"TargetedBeforeStandard",
                  {{"std", false, -1000, false, false}, {"tgt", true, 1000, false, true}},
                  {"tgt.began", "std.Began(1)"}},
        OrderCase{"SwallowStopsLowerTargetedAndStandard",
                  {{"std", false, 0, false, false}, {"low", true, 10, true, true}, {"menu", true, -128, true, true}},
                  {"menu.began"}},
        OrderCase{"RefusedTouchIsNotSwallowed",
                  {{"std", false, 0, false, false}, {"low", true, 10, true, true}, {"menu", true, -128, true, false}},
                  {"menu.began", "low.began"}},
        OrderCase{"ClaimWithoutSwallowPassesOn",
                  {{"std", false, 0, false, false}, {"butterfly", true, 10, false, true}},
                  {"butterfly.began", "std.Began(1)"}}),
    [](const ::testing::TestParamInfo<OrderCase>& paramInfo) { return std::string(paramInfo.param.name); });

TEST_F(TouchDispatcherTest, OnlyClaimedTouchesGetMovedAndEnded)
{
    Handler* claimer = Handler::make(&log, "claimer", true);
    Handler* refuser = Handler::make(&log, "refuser", false);
    dispatcher()->addTargetedDelegate(claimer, 0, false);
    dispatcher()->addTargetedDelegate(refuser, -1, false);
    touches.began(1, 0, 0);
    touches.moved(1, 5, 5);
    touches.ended(1);
    touches.moved(1, 6, 6);  // a new, unclaimed touch object
    // The refuser at -1 is asked before the claimer at 0. Having answered false, it gets neither
    // the move nor the end.
    EXPECT_EQ((Log{"refuser.began", "claimer.began", "claimer.moved", "claimer.ended"}), log);
    // An ended touch must leave the claimed set. The cast is valid because claimer was registered
    // as targeted.
    EXPECT_EQ(0u,
              static_cast<CCTargetedTouchHandler*>(dispatcher()->findHandler(claimer))->getClaimedTouches()->count());
}

TEST_F(TouchDispatcherTest, SwallowedTouchesLeaveTheStandardSetOnly)
{
    Handler* std1 = Handler::make(&log, "std", false);
    Handler* menu = Handler::make(&log, "menu", true);
    dispatcher()->addStandardDelegate(std1, 0);
    dispatcher()->addTargetedDelegate(menu, -128, true);
    // The menu claims finger 1 and refuses finger 2.
    int n = 0;
    // n is 0 for the first touch offered, so claims becomes true, and 1 for the second, so it
    // becomes false.
    menu->onBegin = [&] { menu->claims = (n++ == 0); };
    touches.send(CCTOUCHBEGAN, {{1, ccp(1, 1)}, {2, ccp(2, 2)}});
    EXPECT_EQ((Log{"menu.began", "menu.began", "std.Began(1)"}), log);
    log.clear();
    touches.send(CCTOUCHMOVED, {{1, ccp(3, 3)}, {2, ccp(4, 4)}});
    // The claim made at the start decides the later routing: one touch goes on to menu alone, and
    // the set for std holds just the other, hence the count of 1.
    EXPECT_EQ((Log{"menu.moved", "std.Moved(1)"}), log);
}

TEST_F(TouchDispatcherTest, CancelDuringAMovePlusReclaimLeavesOnlyTheClaimer)
{
    // A scroll layer (-1000) that takes over a drag from a button (-128).
    Handler* scroller = Handler::make(&log, "scroll", true);
    Handler* button = Handler::make(&log, "button", true);
    Handler* std1 = Handler::make(&log, "std", false);
    dispatcher()->addTargetedDelegate(scroller, -1000, true);
    dispatcher()->addTargetedDelegate(button, -128, true);
    dispatcher()->addStandardDelegate(std1, 0);
    scroller->claims = false;  // the scroller lets the button have the touch first
    touches.began(1, 10, 10);
    // The scroller is asked first and refuses, so the button claims and swallows the touch, which
    // is why std is not in the log.
    ASSERT_EQ((Log{"scroll.began", "button.began"}), log);
    log.clear();

    // During the button's move the touch is cancelled for everyone and handed to the scroller.
    bool once = true;
    button->onMove = [&](CCTouch* t, CCEvent* e) {
        if (!once) return;
        once = false;
        CCSet* set = new CCSet();
        set->addObject(t);
        // This enters the dispatcher again while it is still delivering the move. The button holds
        // the touch and is told of the cancel; the scroller has no claim yet and logs nothing.
        dispatcher()->touchesCancelled(set, e);
        set->release();
        auto* h = static_cast<CCTargetedTouchHandler*>(dispatcher()->findHandler(scroller));
        // Adding the touch to the claimed set directly bypasses ccTouchBegan, so it does not
        // matter that the scroller's claims flag is still false.
        h->getClaimedTouches()->addObject(t);
    };
    touches.moved(1, 50, 10);
    // The scroller at -1000 had its turn before the button at -128, so it misses the move in
    // progress and receives touches from the next one on.
    EXPECT_EQ((Log{"button.moved", "button.cancelled"}), log);
    log.clear();
    touches.moved(1, 80, 10);
    touches.ended(1);
    EXPECT_EQ((Log{"scroll.moved", "scroll.ended"}), log);
}

TEST_F(TouchDispatcherTest, ClaimerCancellingItsOwnTouchAndReclaimingKeepsReceiving)
{
    // The claim pattern of a scroll layer: it already holds the touch, sends it to every
    // handler as cancelled, then claims it again; buttons drop it.
    Handler* scroller = Handler::make(&log, "scroll", true);
    Handler* button = Handler::make(&log, "button", true);
    // Without swallowing, the touch travels on after the scroller claims it, so the button can
    // claim the same touch.
    dispatcher()->addTargetedDelegate(scroller, -1000, false);
    dispatcher()->addTargetedDelegate(button, -128, true);
    touches.began(1, 10, 10);
    ASSERT_EQ((Log{"scroll.began", "button.began"}), log);
    log.clear();
    bool once = true;
    scroller->onMove = [&](CCTouch* t, CCEvent* e) {
        if (!once) return;
        once = false;
        CCSet* set = new CCSet();
        set->addObject(t);
        dispatcher()->touchesCancelled(set, e);
        set->release();
        // The claim has to be renewed after the cancel, not before it, because cancelling takes
        // the touch out of the claimed sets.
        static_cast<CCTargetedTouchHandler*>(dispatcher()->findHandler(scroller))->getClaimedTouches()->addObject(t);
    };
    touches.moved(1, 50, 10);
    // The button logs no move although it had claimed the touch: the nested cancel has already
    // ended its claim when the outer move gets to it.
    EXPECT_EQ((Log{"scroll.moved", "scroll.cancelled", "button.cancelled"}), log);
    log.clear();
    touches.moved(1, 60, 10);
    touches.ended(1);
    EXPECT_EQ((Log{"scroll.moved", "scroll.ended"}), log);
}

TEST_F(TouchDispatcherTest, AddAndRemoveDuringDispatchTakeEffectAfterIt)
{
    Handler* a = Handler::make(&log, "a", false);
    Handler* b = Handler::make(&log, "b", false);
    Handler* late = Handler::make(&log, "late", false);
    dispatcher()->addTargetedDelegate(a, 0, false);
    dispatcher()->addTargetedDelegate(b, 1, false);
    bool once = true;
    a->onBegin = [&] {
        if (!once) return;
        once = false;
        dispatcher()->removeDelegate(b);
        dispatcher()->addTargetedDelegate(late, -5, false);
    };
    touches.began(1, 0, 0);
    // b is removed while a is being called, yet it still gets this touch, and late has to wait for
    // the next one.
    EXPECT_EQ((Log{"a.began", "b.began"}), log);
    log.clear();
    touches.began(2, 0, 0);
    // The postponed registration is still sorted by priority: late at -5 goes ahead of a at 0.
    EXPECT_EQ((Log{"late.began", "a.began"}), log);
}

TEST_F(TouchDispatcherTest, RemovingADelegateReleasesIt)
{
    // Created with new instead of make, so the test owns a reference and can still read the count
    // after the dispatcher has let go.
    Handler* h = new Handler(&log, "h");
    dispatcher()->addStandardDelegate(h, 0);
    // One reference comes from new and one from the registration.
    EXPECT_EQ(2u, h->retainCount());
    dispatcher()->removeDelegate(h);
    EXPECT_EQ(1u, h->retainCount());
    EXPECT_EQ(nullptr, dispatcher()->findHandler(h));
    h->release();
}

TEST_F(TouchDispatcherTest, NothingIsDispatchedWhileSwitchedOff)
{
    dispatcher()->addStandardDelegate(Handler::make(&log, "std"), 0);
    dispatcher()->setDispatchEvents(false);
    touches.began(1, 0, 0);
    touches.ended(1);
    EXPECT_TRUE(log.empty());
    dispatcher()->setDispatchEvents(true);
    touches.began(2, 0, 0);
    // The count is 1 because finger 1, which came and went while dispatch was off, leaves nothing
    // behind in the set.
    EXPECT_EQ((Log{"std.Began(1)"}), log);
}

TEST_F(TouchDispatcherTest, PriorityCanChangeLater)
{
    Handler* a = Handler::make(&log, "a", false);
    Handler* b = Handler::make(&log, "b", false);
    dispatcher()->addTargetedDelegate(a, 0, false);
    dispatcher()->addTargetedDelegate(b, 5, false);
    // The priority comes first and the delegate second. This moves a from 0 to 10, behind b at 5,
    // so the order of the handlers has to change without a new registration.
    dispatcher()->setPriority(10, a);
    touches.began(1, 0, 0);
    EXPECT_EQ((Log{"b.began", "a.began"}), log);
}

// A layer whose touch registration logs its name.
class TouchLayer : public CCLayer {
public:
    TouchLayer(Log* log, std::string name) : m_log(log), m_name(std::move(name)) { init(); }
    // Replaces the layer's default registration, a standard one at priority 0, with a targeted,
    // swallowing one.
    void registerWithTouchDispatcher() override
    {
        CCTouchDispatcher::sharedDispatcher()->addTargetedDelegate(this, -128, true);
    }
    bool ccTouchBegan(CCTouch*, CCEvent*) override
    {
        m_log->push_back(m_name);
        // Refusing the touch lets it pass on despite the swallow flag, so one press logs each
        // layer that is asked.
        return false;
    }

private:
    Log* m_log;
    std::string m_name;
};

TEST_F(TouchDispatcherTest, LayerRegistersBeforeItsChildrenSoAChildIsAskedFirst)
{
    testsupport::FakeClock clock;
    CCDirector* director = testsupport::startDirector();
    CCScene* scene = CCScene::node();
    director->runWithScene(scene);
    testsupport::runFrame(clock, 0);
    TouchLayer* layer = new TouchLayer(&log, "layer");
    TouchLayer* menu = new TouchLayer(&log, "menu");
    // Neither layer is in the scene yet, so both register only when they enter, the parent before
    // its child. At equal priority the later registration is asked first, which puts menu ahead of
    // layer.
    layer->setIsTouchEnabled(true);
    menu->setIsTouchEnabled(true);
    layer->addChild(menu);
    scene->addChild(layer);
    menu->release();
    layer->release();
    touches.began(1, 0, 0);
    EXPECT_EQ((Log{"menu", "layer"}), log);
    // Taking out the parent makes menu exit too, so the count drops from two to zero.
    layer->removeFromParentAndCleanup(true);
    EXPECT_EQ(0u, dispatcher()->targetedHandlerCount()) << "layers unregister when they exit";
}

TEST_F(TouchDispatcherTest, DefaultLayerRegistrationIsStandardAtZero)
{
    testsupport::FakeClock clock;
    CCDirector* director = testsupport::startDirector();
    CCScene* scene = CCScene::node();
    director->runWithScene(scene);
    testsupport::runFrame(clock, 0);
    CCLayer* layer = CCLayer::node();
    scene->addChild(layer);
    // Here the layer is already in the running scene, so switching touch on has to register it at
    // once instead of waiting for it to enter.
    layer->setIsTouchEnabled(true);
    CCTouchHandler* h = dispatcher()->findHandler(layer);
    ASSERT_NE(nullptr, h);
    // A failed cast to the targeted type shows that the layer was registered as a standard
    // handler.
    EXPECT_EQ(nullptr, dynamic_cast<CCTargetedTouchHandler*>(h));
    EXPECT_EQ(0, h->getPriority());
    layer->setIsTouchEnabled(false);
    EXPECT_EQ(nullptr, dispatcher()->findHandler(layer));
}

}  // namespace
