/*
 * Tests the service registry through the application badge: a default is created on first use, an
 * installed service takes its place, and installing again or resetting destroys what was there. A
 * badge that counts its own destructions shows when the registry lets go of it.
 */
#include "platform_fixture.h"

namespace {

using ServicesTest = PlatformTest;

// Answers 42 whatever is set, so the number tells which service replied. The destructor writes to
// the test's local counter, so the badge must be gone before the test body returns; TearDown's
// reset would come too late.
class FixedBadge : public platform::IApplicationBadge {
public:
    explicit FixedBadge(int* destroyed) : m_destroyed(destroyed) {}
    ~FixedBadge() override { ++*m_destroyed; }
    int number() override { return 42; }
    void setNumber(int) override {}

private:
    int* m_destroyed;
};

TEST_F(ServicesTest, DefaultsAreDesktopStandInsCreatedOnceOnFirstUse)
{
    // Asking does not create the default; the badge() call below does.
    EXPECT_FALSE(platform::hasService<platform::IApplicationBadge>());
    platform::IApplicationBadge& first = platform::badge();
    EXPECT_NE(nullptr, dynamic_cast<platform::DesktopApplicationBadge*>(&first));
    first.setNumber(5);
    EXPECT_EQ(&first, &platform::badge());
    EXPECT_EQ(5, platform::badge().number());
}

TEST_F(ServicesTest, InstalledServiceIsUsedUntilResetThenTheDefaultComesBack)
{
    int destroyed = 0;
    platform::installService<platform::IApplicationBadge>(std::make_unique<FixedBadge>(&destroyed));
    EXPECT_EQ(42, platform::badge().number());
    EXPECT_EQ(0u, recorder().count("badge"));  // the replacement records nothing

    platform::reset();
    EXPECT_EQ(1, destroyed);
    EXPECT_EQ(0, platform::badge().number());
}

TEST_F(ServicesTest, InstallingReplacesAndDestroysThePrevious)
{
    int destroyed = 0;
    platform::installService<platform::IApplicationBadge>(std::make_unique<FixedBadge>(&destroyed));
    platform::installService<platform::IApplicationBadge>(std::make_unique<FixedBadge>(&destroyed));
    EXPECT_EQ(1, destroyed);
    // Installing null destroys the second badge and leaves the slot empty.
    platform::installService<platform::IApplicationBadge>(nullptr);
    EXPECT_EQ(2, destroyed);
    EXPECT_FALSE(platform::hasService<platform::IApplicationBadge>());
}

TEST_F(ServicesTest, ResetDropsState)
{
    platform::badge().setNumber(3);
    platform::publisherSdk().setAppKey("key", "secret");
    platform::reset();
    EXPECT_EQ(0, platform::badge().number());
    EXPECT_FALSE(platform::publisherSdk().isRegistered());
}

}  // namespace
