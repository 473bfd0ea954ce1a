/*
 * Checks how a device object combines the installed device profile with the options feature of the
 * configuration. Each case installs a profile before it constructs a device, and then compares the
 * answers, the log and the recorded platform calls with a table row.
 */
#include "zkutil/device.h"

#include <gtest/gtest.h>

#include <memory>

#include "service_fixture.h"

using zkutil::CCDevice;

namespace {

class DeviceTest : public ServiceTest {
protected:
    // The name must belong to a known profile, since the search result is dereferenced directly.
    void useProfile(const char* name)
    {
        platform::installService<platform::IDeviceInfo>(
            std::make_unique<platform::DesktopDeviceInfo>(*platform::findDeviceProfile(name)));
    }
};

}  // namespace

TEST_F(DeviceTest, OptionsFeatureSwitchesVibrationOff)
{
    // Once the options section exists, vibration needs options.vibra set to true; a missing entry
    // disables it just as false does. With no section at all, the profile decides.
    const struct {
        const char* name;
        const char* plistBody;
        bool supported;
        bool loggedOptions;
        bool loggedDisable;
    } cases[] = {
        {"vibra false", "<key>options.zk</key><dict><key>options.vibra</key><string>false</string></dict>", false, true,
         true},
        {"vibra missing", "<key>options.zk</key><dict/>", false, true, true},
        {"vibra true", "<key>options.zk</key><dict><key>options.vibra</key><string>true</string></dict>", true, true,
         false},
        {"no options feature", "", true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        configure(c.plistBody);
        // The phone profile can vibrate, so a false result in this table comes from the
        // configuration.
        useProfile("phone");
        // The capture must exist before the device does, because the messages are logged during
        // construction.
        testsupport::LogCapture log;
        CCDevice device(std::make_unique<zkutil::CCDevicePlatform>());
        EXPECT_TRUE(log.contains("Test Vibra"));
        EXPECT_EQ(c.loggedOptions, log.contains("CONFIG_KEY_OPTIONS"));
        EXPECT_EQ(c.loggedDisable, log.contains("disable"));
        EXPECT_EQ(c.supported, device.isVibrationSupported());
        EXPECT_EQ(c.supported, device.isVibrationEnabled());
        // Clearing here makes the count cover this one vibrate call, which reaches the platform
        // only when vibration is supported.
        platform::CallRecorder::shared().clear();
        device.vibrate();
        EXPECT_EQ(c.supported ? 1u : 0u, platform::CallRecorder::shared().count("device", "vibrate"));
    }
}

TEST_F(DeviceTest, ProfileGivesModelVibrationAndDpi)
{
    // No options section is set in this test, so the vibration column reflects the profile alone.
    const struct {
        const char* profile;
        const char* model;
        bool vibrates;
        float dpi;
    } cases[] = {
        {"phone", "iPhone3,1", true, 163.f},
        {"phone-hd", "iPhone4,1", true, 326.f},
        {"tablet", "iPad2,1", false, 132.f},
        {"ipod", "iPod4,1", false, 326.f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.profile);
        useProfile(c.profile);
        CCDevice device(std::make_unique<zkutil::CCDevicePlatform>());
        EXPECT_EQ(c.model, device.getDeviceModel());
        EXPECT_EQ(c.vibrates, device.isVibrationSupported());
        EXPECT_FLOAT_EQ(c.dpi, device.getDPI());
        EXPECT_FALSE(device.getAppVersion().empty());
    }
    EXPECT_EQ(CCDevice::sharedInstance(), CCDevice::sharedInstance());
}
