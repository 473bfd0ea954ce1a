/*
 * Checks the device descriptions the desktop build can pose as. A profile is chosen by name and
 * supplies model, idiom, screen size and scale, which the device object then reports. The tests
 * compare the whole table, then cover unknown names, the default device and a profile with no
 * model.
 */
#include "platform_fixture.h"

namespace {

using platform::DesktopDeviceInfo;
using platform::DeviceIdiom;
using platform::DeviceIdiomPhone;
using platform::DeviceIdiomTablet;

struct ProfileCase {
    const char* name;
    const char* model;
    DeviceIdiom idiom;
    int width;
    int height;
    float scale;
};

using DeviceInfoTest = PlatformTest;

TEST_F(DeviceInfoTest, ProfilesTable)
{
    // The rows stand in the order of `platform::deviceProfiles()`, because the loop compares both
    // by index.
    const ProfileCase cases[] = {
        {"phone", "iPhone3,1", DeviceIdiomPhone, 480, 320, 1.0f},
        {"phone-hd", "iPhone4,1", DeviceIdiomPhone, 480, 320, 2.0f},
        {"phone5", "iPhone5,2", DeviceIdiomPhone, 568, 320, 2.0f},
        {"tablet", "iPad2,1", DeviceIdiomTablet, 1024, 768, 1.0f},
        {"ipad1", "iPad1,1", DeviceIdiomTablet, 1024, 768, 1.0f},
        {"ipod", "iPod4,1", DeviceIdiomPhone, 480, 320, 2.0f},
    };
    // Stops the test before the loop could index past a shorter table; a new profile needs a row
    // here too.
    ASSERT_EQ(std::size(cases), platform::deviceProfiles().size());
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        EXPECT_EQ(c.name, platform::deviceProfiles()[i].name);
        DesktopDeviceInfo device;
        ASSERT_TRUE(device.setProfile(c.name)) << c.name;
        EXPECT_EQ(c.model, device.model()) << c.name;
        EXPECT_EQ(c.idiom, device.idiom()) << c.name;
        EXPECT_EQ(c.width, device.screenWidth()) << c.name;
        EXPECT_EQ(c.height, device.screenHeight()) << c.name;
        EXPECT_FLOAT_EQ(c.scale, device.screenScale()) << c.name;
        EXPECT_FALSE(device.systemVersion().empty()) << c.name;
        EXPECT_FALSE(device.deviceName().empty()) << c.name;
    }
}

TEST_F(DeviceInfoTest, UnknownProfileNameChangesNothing)
{
    DesktopDeviceInfo device;
    ASSERT_TRUE(device.setProfile("ipad1"));
    // A failed call must leave the profile chosen before it, here ipad1, in place. Names match
    // whole and by case, so "Phone" does not find "phone".
    EXPECT_FALSE(device.setProfile("iphone"));
    EXPECT_FALSE(device.setProfile(""));
    EXPECT_EQ("iPad1,1", device.model());
    EXPECT_EQ(nullptr, platform::findDeviceProfile("Phone"));
}

TEST_F(DeviceInfoTest, DefaultIsTheDefaultProfileAndReadsAreRecorded)
{
    EXPECT_EQ(platform::findDeviceProfile(platform::kDefaultDeviceProfile)->model, platform::device().model());
    platform::CallRecord r;
    ASSERT_TRUE(recorder().last("device", "model", &r));
    // `r` was filled before this line reads the model again, so it holds the result of the earlier
    // read.
    EXPECT_EQ(platform::device().model(), r.arguments.getString("result"));
}

TEST_F(DeviceInfoTest, MissingModelReadsAsUnknown)
{
    // A copy, so that clearing the model does not alter the shared table.
    platform::DeviceProfile custom = *platform::findDeviceProfile("phone");
    custom.model.clear();
    DesktopDeviceInfo device(custom);
    EXPECT_EQ("unknown", device.model());
}

}  // namespace
