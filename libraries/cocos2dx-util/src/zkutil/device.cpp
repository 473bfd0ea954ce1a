/*
 * Answers whether this device can vibrate and makes it do so, and reports its DPI, model and build
 * version. CCDevice settles vibration support once, in its constructor, from the platform object
 * and the options feature of the configuration. Its vibrate() then checks only the enabled flag
 * before calling the platform object.
 */
#include "zkutil/device.h"

#include "CCCommon.h"
#include "platform/call_recorder.h"
#include "platform/platform.h"
#include "zkutil/config.h"

#ifndef KELMORA_APP_VERSION
#define KELMORA_APP_VERSION "0"
#endif

using namespace cocos2d;

namespace zkutil {

bool CCDevicePlatform::canVibrate()
{
    // Searching backwards from position 0 can match only at the start: "iPhone4,1" passes,
    // "iPad2,1" does not.
    return platform::device().model().rfind("iPhone", 0) == 0;
}

void CCDevicePlatform::vibrate()
{
    platform::recordCall(platform::IDeviceInfo::kServiceName, "vibrate");
}

float CCDevicePlatform::getDPI()
{
    platform::IDeviceInfo& device = platform::device();
    float scale = device.screenScale();
    // An unusable scale counts as 1, so the DPI stays positive. A phone at scale 2 gives 163 * 2 =
    // 326.
    if (scale <= 0.0f) {
        scale = 1.0f;
    }
    const float base = device.idiom() == platform::DeviceIdiomTablet ? 132.0f : 163.0f;
    return base * scale;
}

std::string CCDevicePlatform::getAppVersion()
{
    return KELMORA_APP_VERSION;
}

CCDevice* CCDevice::sharedInstance()
{
    static CCDevice device(std::make_unique<CCDevicePlatform>());
    return &device;
}

CCDevice::CCDevice(std::unique_ptr<IDevicePlatform> platformObject) : m_platform(std::move(platformObject))
{
    m_vibrationSupported = m_platform->canVibrate();
    CCLog("Test Vibra\n");
    Config* config = Config::sharedInstance();
    if (config->isFeatureEnabled(CONFIG_KEY_OPTIONS)) {
        CCLog("CONFIG_KEY_OPTIONS\n");
        // A configured options feature without this entry also switches vibration off, because
        // anything but "true" reads as false.
        if (!config->getFeatureParameterBool(CONFIG_KEY_OPTIONS, "options.vibra")) {
            CCLog("disable\n");
            m_vibrationSupported = false;
        }
    }
    m_vibrationEnabled = m_vibrationSupported;
}

std::string CCDevice::getDeviceModel()
{
    return platform::device().model();
}

void CCDevice::vibrate()
{
    if (m_vibrationEnabled) {
        m_platform->vibrate();
    }
}

}  // namespace zkutil
