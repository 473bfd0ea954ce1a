/*
 * Checks how online parameters switch offer walls on and off by type, and that showing the wall
 * starts its service first. The fixture installs its own parameter service and keeps a raw pointer
 * to it. Tests write values through that pointer and then ask the singleton manager, which has to
 * see the change at once.
 */
#include "zkutil/offer_wall.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/platform.h"

namespace {

class OfferWallSwitches : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::reset();
        // The platform owns this object after the next line. The pointer stays usable until the
        // reset in TearDown.
        online = new platform::DesktopOnlineParameters();
        platform::installService<platform::IOnlineParameters>(std::unique_ptr<platform::IOnlineParameters>(online));
    }
    void TearDown() override { platform::reset(); }

    platform::DesktopOnlineParameters* online = nullptr;
};

// Absent and exactly "on" are on; anything else is off; a type without a key is always on.
TEST_F(OfferWallSwitches, OnlyAMissingValueOrOnTurnsASwitchOn)
{
    struct Case {
        const char* value;  // null: absent
        bool on;
    };
    const Case cases[] = {{nullptr, true}, {"on", true}, {"off", false}, {"ON", false}, {"", false}};
    zkutil::AdOfferWallManager* manager = zkutil::AdOfferWallManager::sharedInstance();
    for (int type : {0, 1, 3, 4}) {
        const char* key = zkutil::AdOfferWallManager::switchKey(type);
        ASSERT_NE(nullptr, key) << type;
        for (const Case& c : cases) {
            // The parameters outlast a row, so without clearing them the absent case would see the
            // value of an earlier one.
            online->clear();
            if (c.value) online->set(key, c.value);
            EXPECT_EQ(c.on, manager->isSwitchOn(type))
                << "type " << type << " value " << (c.value ? c.value : "absent");
        }
    }
    EXPECT_STREQ("FullScreenAd", zkutil::AdOfferWallManager::switchKey(3));
    EXPECT_STREQ("Nubo4Community", zkutil::AdOfferWallManager::switchKey(4));
    // Type 2 has no key: whatever the parameters say, it is on.
    EXPECT_EQ(nullptr, zkutil::AdOfferWallManager::switchKey(2));
    // With the four keyed switches off, an "on" for 2, -1 or 5 cannot have come from one of them.
    for (int type : {0, 1, 3, 4}) online->set(zkutil::AdOfferWallManager::switchKey(type), "off");
    for (int type : {2, -1, 5}) EXPECT_TRUE(manager->isSwitchOn(type)) << type;
    // The switches are independent of each other.
    online->set("Nubo4Community", "on");
    EXPECT_TRUE(manager->isSwitchOn(4));
    // Still off from the loop above; only type 4 was turned back on.
    EXPECT_FALSE(manager->isSwitchOn(3));
}

TEST_F(OfferWallSwitches, TheWallShowsOverAStartedService)
{
    zkutil::AdOfferWallManager::sharedInstance()->showOfferWall();
    auto records = platform::CallRecorder::shared().records("offerwall");
    // Exactly two calls are expected, and their order matters: the wall is shown with the service
    // already started.
    ASSERT_EQ(2u, records.size());
    EXPECT_EQ("start", records[0].call);
    EXPECT_EQ("showOfferWall", records[1].call);
    EXPECT_TRUE(records[1].arguments.getBool("started"));
}

}  // namespace
