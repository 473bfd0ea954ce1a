#pragma once
// The device facade: vibration permission and the hardware model.
#include <memory>
#include <string>

namespace zkutil {

class IDevicePlatform {
public:
    virtual bool canVibrate() = 0;
    virtual void vibrate() = 0;
    virtual float getDPI() = 0;
    virtual ~IDevicePlatform() = default;
    virtual std::string getAppVersion() = 0;
};

// Over the platform's device service: vibration on phones whose model begins with
// "iPhone" (recorded as the call device/vibrate), DPI by idiom times the screen scale,
// the build's version.
class CCDevicePlatform : public IDevicePlatform {
public:
    bool canVibrate() override;
    void vibrate() override;
    float getDPI() override;
    std::string getAppVersion() override;
};

class CCDevice {
public:
    // Constructed on first use (thread-safe), destroyed at exit.
    static CCDevice* sharedInstance();

    // The hardware model ("iPhone4,1"), "unknown" when it cannot be read.
    std::string getDeviceModel();

    bool isVibrationSupported() const { return m_vibrationSupported; }
    bool isVibrationEnabled() const { return m_vibrationEnabled; }
    void setVibrationEnabled(bool enabled) { m_vibrationEnabled = enabled && m_vibrationSupported; }
    // Vibrates when vibration is enabled.
    void vibrate();
    float getDPI() { return m_platform->getDPI(); }
    std::string getAppVersion() { return m_platform->getAppVersion(); }

    // A device over the given platform object: vibration is supported when the platform
    // can vibrate and the options feature does not switch it off. For tests.
    explicit CCDevice(std::unique_ptr<IDevicePlatform> platform);

private:
    std::unique_ptr<IDevicePlatform> m_platform;
    bool m_vibrationSupported = false;
    bool m_vibrationEnabled = false;
};

}  // namespace zkutil
