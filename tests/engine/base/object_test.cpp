/*
 * Pins down the ownership rules of the engine's base objects: reference counts, autorelease pools,
 * containers and weak references, followed by the text that asserts and logs produce. Most tests
 * create a Tracked object and compare its death counter before and after the step that should drop
 * the last reference. The object tests reset the engine core on both sides, because the pools are
 * reached through a shared manager and a leftover entry could change a later count.
 */
#include <gtest/gtest.h>

#include <thread>

#include "CCArray.h"
#include "CCAutoreleasePool.h"
#include "CCCommon.h"
#include "CCMutableArray.h"
#include "CCMutableDictionary.h"
#include "CCObject.h"
#include "CCSet.h"
#include "CCString.h"
#include "CCWeakRef.h"
#include "test_support.h"

using namespace cocos2d;

namespace {

// Makes a deletion visible by raising a counter outside the object. The counter has to outlive the
// object, so tests declare it first as a local.
class Tracked : public CCObject {
public:
    explicit Tracked(int* deaths) : m_deaths(deaths) {}
    ~Tracked() override { ++*m_deaths; }

private:
    int* m_deaths;
};

class ObjectTest : public ::testing::Test {
protected:
    void SetUp() override { testsupport::resetEngineCore(); }
    void TearDown() override { testsupport::resetEngineCore(); }
};

TEST_F(ObjectTest, ReleaseToZeroDeletes)
{
    int deaths = 0;
    auto* o = new Tracked(&deaths);
    // A new object starts with one reference, which belongs to whoever called new.
    EXPECT_EQ(1u, o->retainCount());
    EXPECT_TRUE(o->isSingleRefrence());
    o->retain();
    EXPECT_EQ(2u, o->retainCount());
    o->release();
    EXPECT_EQ(0, deaths);
    o->release();
    EXPECT_EQ(1, deaths);
}

TEST_F(ObjectTest, AutoreleasedObjectsDieWhenPoolPopsUnlessRetained)
{
    int deaths = 0;
    // A pool of its own, so that the pop below ends this one and leaves the base pool alone.
    CCPoolManager::getInstance()->push();
    auto* kept = new Tracked(&deaths);
    kept->autorelease();
    // The first reference now belongs to the pool, and this one to the test. The count goes from 2
    // to 1 at the pop, while the other object falls from 1 to 0.
    kept->retain();
    (new Tracked(&deaths))->autorelease();
    EXPECT_EQ(0, deaths);
    CCPoolManager::getInstance()->pop();
    EXPECT_EQ(1, deaths);
    EXPECT_EQ(1u, kept->retainCount());
    kept->release();
    EXPECT_EQ(2, deaths);
}

TEST_F(ObjectTest, DrainingTheBasePoolKeepsItUsable)
{
    int deaths = 0;
    (new Tracked(&deaths))->autorelease();
    CCPoolManager::getInstance()->pop();
    EXPECT_EQ(1, deaths);
    // The pop emptied the last pool but did not remove it, so the next autorelease still has a
    // place to go.
    EXPECT_EQ(1u, CCPoolManager::getInstance()->poolDepth());
    (new Tracked(&deaths))->autorelease();
    CCPoolManager::getInstance()->pop();
    EXPECT_EQ(2, deaths);
}

TEST_F(ObjectTest, WorkerThreadPoolNeverDrainsMainThreadPool)
{
    int mainDeaths = 0;
    int workerDeaths = 0;
    (new Tracked(&mainDeaths))->autorelease();
    std::thread worker([&] {
        CCAutoreleaseScope scope;
        (new Tracked(&workerDeaths))->autorelease();
        CCPoolManager::getInstance()->pop();
        // One pop more than the worker needs. If the pools were shared between threads, it could
        // drain the main thread's object, and mainDeaths would not be 0 below.
        CCPoolManager::getInstance()->pop();
    });
    // Joining first makes it valid to read the counters here, and keeps the locals captured by
    // reference alive while the worker uses them.
    worker.join();
    EXPECT_EQ(1, workerDeaths);
    EXPECT_EQ(0, mainDeaths);
    CCPoolManager::getInstance()->pop();
    EXPECT_EQ(1, mainDeaths);
}

TEST_F(ObjectTest, ObjectDeletedWhileInPoolLeavesIt)
{
    int deaths = 0;
    auto* o = new Tracked(&deaths);
    o->retain();
    o->autorelease();
    // Two releases: one for the retain, one for the pool's; the pool must forget it.
    o->release();
    // Takes the count from 1 to 0 while the object is still listed in the pool.
    o->release();
    EXPECT_EQ(1, deaths);
    // An entry left behind would make this pop release a deleted object.
    CCPoolManager::getInstance()->pop();
    EXPECT_EQ(1, deaths);
}

TEST_F(ObjectTest, ContainersRetainTheirElements)
{
    int deaths = 0;
    auto* o = new Tracked(&deaths);
    {
        auto* arr = new CCMutableArray<Tracked*>();
        auto* dict = new CCMutableDictionary<std::string, CCObject*>();
        auto* plain = new CCArray();
        auto* set = new CCSet();
        arr->addObject(o);
        dict->setObject(o, "a");
        plain->addObject(o);
        set->addObject(o);
        set->addObject(o);
        // One reference from new plus one for each of the four containers. The second add to the
        // set is a duplicate, so it adds neither an element nor a reference.
        EXPECT_EQ(5u, o->retainCount());
        EXPECT_EQ(1u, set->count());
        arr->release();
        dict->release();
        plain->release();
        set->release();
    }
    // Each container gave back its reference when it was deleted, which leaves the one from new.
    EXPECT_EQ(1u, o->retainCount());
    o->release();
    EXPECT_EQ(1, deaths);
}

TEST_F(ObjectTest, DictionaryReplacesAndIterates)
{
    auto* dict = new CCDictionary();
    dict->setObject(CCString::stringWithCString("1"), "b");
    dict->setObject(CCString::stringWithCString("2"), "a");
    dict->setObject(CCString::stringWithCString("3"), "b");
    ASSERT_EQ(2u, dict->count());
    // The second value stored under "b" replaced "1" instead of adding an entry, hence the count
    // of 2.
    EXPECT_EQ("3", static_cast<CCString*>(dict->objectForKey("b"))->m_sString);
    std::vector<std::string> keys;
    std::string key;
    // Restarts the walk; next then fills in one key per call until it returns false.
    dict->begin();
    while (dict->next(&key)) keys.push_back(key);
    // The keys come out sorted, although "b" was inserted first.
    EXPECT_EQ((std::vector<std::string>{"a", "b"}), keys);
    EXPECT_EQ(nullptr, dict->objectForKey("zzz"));
    dict->release();
}

TEST_F(ObjectTest, WeakReferencesReadNullOnceTheObjectIsDeleted)
{
    int deaths = 0;
    auto* a = new Tracked(&deaths);
    auto* b = new Tracked(&deaths);
    CCWeakRef<Tracked> first(a);
    CCWeakRef<Tracked> second(a);
    CCWeakRef<Tracked> copy(first);
    {
        CCWeakRef<Tracked> gone(a);  // a reference that ends first leaves the others alone
    }
    second.set(b);  // moved to another object: a's deletion no longer reaches it
    EXPECT_EQ(a, first.get());
    // A release that does not reach zero must leave the weak references set: the count goes to 2
    // and back to 1.
    a->retain();
    a->release();
    EXPECT_EQ(a, copy.get()) << "a weak reference does not hold the object";
    EXPECT_EQ(1u, a->retainCount());
    a->release();
    EXPECT_EQ(1, deaths);
    // Deleting the object clears each reference still pointing at it, the copied one included,
    // while the one moved to b keeps its value.
    EXPECT_EQ(nullptr, first.get());
    EXPECT_EQ(nullptr, copy.get());
    EXPECT_EQ(b, second.get());
    second.set(nullptr);
    b->release();
    EXPECT_EQ(2, deaths);
    EXPECT_EQ(nullptr, second.get());
}

TEST(AssertDeathTest, NamesFileLineFunctionAndExpression)
{
    // EXPECT_DEATH runs the lambda in a child process, so the failing assert ends that process and
    // not the test run.
    auto fail = [] {
        int value = 3;
        CCAssert(value == 4, "value must be four");
    };
    EXPECT_DEATH(fail(), "value == 4.*object_test\\.cpp, line [0-9]+.*value must be four");
    // The assert sits inside a lambda, so the function name it reports is the lambda's call
    // operator.
    EXPECT_DEATH(fail(), "function operator\\(\\)");
}

TEST(LogTest, PrefixAndNewline)
{
    testsupport::LogCapture capture;
    CCLog("hello %d", 42);
    ASSERT_EQ(1u, capture.lines().size());
    // The caller passes neither prefix nor newline; both are added around the formatted text.
    EXPECT_EQ("Cocos2d: hello 42\n", capture.lines()[0]);
}

}  // namespace
