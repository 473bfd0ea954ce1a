#include "game/type_registry.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

// A registered type keyed by a byte, as resources, ground and street types are.
class Glyph : public game::TypeRegistry<char, const Glyph> {
public:
    explicit Glyph(char key) : m_key(key) { registerInstance(m_key, this); }
    ~Glyph() { unregisterInstance(m_key, this); }
    char key() const { return m_key; }

private:
    char m_key;
};

// A registered type keyed by a string, as building classes, themes and seasons are.
class Style : public game::TypeRegistry<std::string, Style> {
public:
    explicit Style(std::string key) : m_key(std::move(key)) { registerInstance(m_key, this); }
    ~Style() { unregisterInstance(m_key, this); }

private:
    std::string m_key;
};

// Registered during static initialisation, before any test runs.
const Glyph staticGlyph('s');

std::vector<char> registryKeys()
{
    std::vector<char> keys;
    for (auto const& entry : Glyph::getRegistry()) {
        keys.push_back(entry.first);
    }
    return keys;
}

std::vector<char> instanceKeys()
{
    std::vector<char> keys;
    for (Glyph const* g : Glyph::getInstances()) {
        keys.push_back(g->key());
    }
    return keys;
}

}  // namespace

TEST(TypeRegistry, FindsWhatRegisteredItselfAtStartUp)
{
    EXPECT_EQ(Glyph::findInstance('s'), &staticGlyph);
    EXPECT_EQ(Glyph::findInstance('t'), nullptr);
}

TEST(TypeRegistry, ByteKeysOrderUnsignedAndInstancesKeepRegistrationOrder)
{
    const char high = static_cast<char>(0x96);  // a resource id above 127
    {
        Glyph a('a');
        Glyph h(high);
        Glyph b('B');
        // 'B' < 'a' < 's' < 0x96
        EXPECT_EQ(registryKeys(), (std::vector<char>{'B', 'a', 's', high}));
        EXPECT_EQ(instanceKeys(), (std::vector<char>{'s', 'a', high, 'B'}));
        EXPECT_EQ(Glyph::findInstance(high), &h);
        // The lookup bound that callers use for resource ids: lower_bound of 0x80 lands on 0x96.
        auto it = Glyph::getRegistry().lower_bound(static_cast<char>(0x80));
        ASSERT_NE(it, Glyph::getRegistry().end());
        EXPECT_EQ(it->first, high);
    }
    // Gone again with their destructors.
    EXPECT_EQ(Glyph::findInstance('a'), nullptr);
    EXPECT_EQ(Glyph::findInstance(high), nullptr);
    EXPECT_EQ(registryKeys(), std::vector<char>{'s'});
    EXPECT_EQ(instanceKeys(), std::vector<char>{'s'});
}

TEST(TypeRegistry, StringKeysOrderByteWise)
{
    Style winter("winter");
    Style summer("summer");
    Style umlaut("\xC3\xA4pfel");
    Style upper("Autumn");
    std::vector<std::string> keys;
    for (auto const& entry : Style::getRegistry()) {
        keys.push_back(entry.first);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"Autumn", "summer", "winter", "\xC3\xA4pfel"}));
    ASSERT_EQ(Style::getInstances().size(), 4u);
    EXPECT_EQ(Style::getInstances()[0], &winter);
    EXPECT_EQ(Style::findInstance("summer"), &summer);
    EXPECT_EQ(Style::findInstance("Summer"), nullptr);

    // Keys read in place from a record: slices of one buffer, not ended by a NUL.
    const std::string record = "summerwinter\xC3\xA4pfel";
    const std::string_view bytes(record);
    EXPECT_EQ(Style::findInstanceByView(bytes.substr(0, 6)), &summer);
    EXPECT_EQ(Style::findInstanceByView(bytes.substr(6, 6)), &winter);
    EXPECT_EQ(Style::findInstanceByView(bytes.substr(12)), &umlaut);
    EXPECT_EQ(Style::findInstanceByView(bytes.substr(0, 5)), nullptr);
    EXPECT_EQ(Style::findInstanceByView(bytes.substr(0, 7)), nullptr);
    EXPECT_EQ(Style::findInstanceByView(std::string_view()), nullptr);
}

TEST(TypeRegistry, ReRegisteringAfterUnregisterWorks)
{
    std::unique_ptr<Style> first(new Style("spring"));
    first.reset();
    EXPECT_EQ(Style::findInstance("spring"), nullptr);
    Style second("spring");
    EXPECT_EQ(Style::findInstance("spring"), &second);
    EXPECT_EQ(Style::getInstances().size(), 1u);
}

TEST(TypeRegistry, AViewFindsWhatIsRegisteredNow)
{
    // A load asks for one key many times over: each answer must still be what is registered
    // at that moment, across the instance going and another one coming under its key.
    std::unique_ptr<Style> first(new Style("autumn"));
    Style other("winter");
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(Style::findInstanceByView("autumn"), first.get());
    }
    first.reset();
    EXPECT_EQ(Style::findInstanceByView("autumn"), nullptr);
    Style second("autumn");
    EXPECT_EQ(Style::findInstanceByView("autumn"), &second);
    EXPECT_EQ(Style::findInstanceByView("winter"), &other);
    EXPECT_EQ(Style::findInstanceByView("autumn"), &second);
    EXPECT_EQ(Style::findInstanceByView("autum"), nullptr);
}

namespace {

class Job : public game::TypeFactory<std::string, Job> {
public:
    explicit Job(std::string const& key) : TypeFactory(key) {}
    virtual int power() const = 0;
};

class Idle : public Job {
public:
    Idle() : Job("idle") {}
    int power() const override { return 0; }
};

class Transport : public Job {
public:
    Transport() : Job("transport") {}
    int power() const override { return 7; }
};

// Another class for the key "transport".
class Porter : public Job {
public:
    Porter() : Job("transport") {}
    int power() const override { return 3; }
};

// Registers the job types for one test and drops them afterwards.
class TypeFactoryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Job::registerType<Idle>("idle");
        Job::registerType<Transport>("transport");
    }
    void TearDown() override
    {
        Job::unregisterType("idle");
        Job::unregisterType("transport");
    }
};

}  // namespace

TEST_F(TypeFactoryTest, CreatesByKey)
{
    std::unique_ptr<Job> a(Job::create("transport"));
    std::unique_ptr<Job> b(Job::create("transport"));
    ASSERT_TRUE(a);
    ASSERT_TRUE(b);
    EXPECT_NE(a.get(), b.get());
    EXPECT_EQ(a->getTypeId(), "transport");
    EXPECT_EQ(a->power(), 7);
    EXPECT_NE(dynamic_cast<Transport*>(a.get()), nullptr);
    // Objects of one key share one copy of it, which outlives them.
    std::string const* key = &a->getTypeId();
    EXPECT_EQ(&b->getTypeId(), key);
    a.reset();
    b.reset();
    EXPECT_EQ(*key, "transport");

    std::unique_ptr<Job> idle(Job::create("idle"));
    ASSERT_TRUE(idle);
    EXPECT_EQ(idle->getTypeId(), "idle");
    EXPECT_EQ(Job::getFactories().size(), 2u);
}

TEST_F(TypeFactoryTest, UnknownKeyGivesNothing)
{
    // Keys come from savegames: an unknown one must be answerable, not fatal.
    EXPECT_EQ(Job::create("hunting"), nullptr);
    EXPECT_EQ(Job::create(""), nullptr);
    EXPECT_EQ(Job::findFactory("hunting"), nullptr);
    EXPECT_NE(Job::findFactory("idle"), nullptr);
}

TEST_F(TypeFactoryTest, CreatesByAViewOfTheKey)
{
    // The key as a record holds it: inside a longer buffer.
    const std::string record = "idletransporter";
    const std::string_view bytes(record);
    std::unique_ptr<Job> idle(Job::createByView(bytes.substr(0, 4)));
    ASSERT_TRUE(idle);
    EXPECT_EQ(idle->getTypeId(), "idle");
    std::unique_ptr<Job> transport(Job::createByView(bytes.substr(4, 9)));
    ASSERT_TRUE(transport);
    EXPECT_EQ(transport->power(), 7);
    EXPECT_EQ(Job::createByView(bytes.substr(4)), nullptr);
    EXPECT_EQ(Job::createByView(bytes.substr(0, 3)), nullptr);
    EXPECT_EQ(Job::createByView(std::string_view()), nullptr);
}

TEST_F(TypeFactoryTest, CreatesWhatIsRegisteredNow)
{
    // The same key asked for again after its registration changed: the current factory.
    std::unique_ptr<Job> before(Job::createByView("transport"));
    ASSERT_TRUE(before);
    EXPECT_EQ(before->power(), 7);
    Job::unregisterType("transport");
    EXPECT_EQ(Job::createByView("transport"), nullptr);
    EXPECT_EQ(Job::create("transport"), nullptr);
    Job::registerType<Porter>("transport");
    std::unique_ptr<Job> after(Job::createByView("transport"));
    ASSERT_TRUE(after);
    EXPECT_EQ(after->power(), 3);
    EXPECT_EQ(after->getTypeId(), "transport");
    EXPECT_EQ(&after->getTypeId(), &before->getTypeId());
    std::unique_ptr<Job> idle(Job::createByView("idle"));
    ASSERT_TRUE(idle);
    EXPECT_EQ(idle->power(), 0);
    std::unique_ptr<Job> again(Job::createByView("transport"));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->power(), 3);
}

TEST_F(TypeFactoryTest, ObjectsMadeOnOtherThreadsShareTheKey)
{
    // Games load on a worker thread: what it makes holds the same key text as the main's.
    std::unique_ptr<Job> here(Job::create("idle"));
    std::unique_ptr<Job> there;
    std::thread worker([&there] { there.reset(Job::createByView("idle")); });
    worker.join();
    ASSERT_TRUE(here);
    ASSERT_TRUE(there);
    EXPECT_EQ(&here->getTypeId(), &there->getTypeId());
    EXPECT_EQ(there->getTypeId(), "idle");
}
