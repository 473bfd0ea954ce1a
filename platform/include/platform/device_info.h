#pragma once
// Facts about the device: hardware model, idiom, screen and system version.
#include <memory>
#include <string>
#include <vector>

namespace platform {

enum DeviceIdiom {
    DeviceIdiomPhone,
    DeviceIdiomTablet,
};

struct DeviceProfile {
    std::string name;   // "phone", "phone-hd", ...
    std::string model;  // hardware model, "iPhone4,1"
    DeviceIdiom idiom = DeviceIdiomPhone;
    int screenWidth = 480;  // points, landscape
    int screenHeight = 320;
    float screenScale = 1.0f;   // pixels per point
    std::string systemVersion;  // "5.1.1"
    std::string deviceName;     // "iPhone"
};

// The known profiles, in a fixed order: phone, phone-hd, phone5, tablet, ipad1, ipod.
const std::vector<DeviceProfile>& deviceProfiles();
// Null when no profile has that name.
const DeviceProfile* findDeviceProfile(const std::string& name);
// The profile used when the host picks none.
extern const char* const kDefaultDeviceProfile;

class IDeviceInfo {
public:
    static constexpr const char* kServiceName = "device";

    virtual ~IDeviceInfo() = default;
    // "unknown" when the model cannot be read.
    virtual std::string model() = 0;
    virtual DeviceIdiom idiom() = 0;
    virtual float screenScale() = 0;
    // Points, landscape (width >= height).
    virtual int screenWidth() = 0;
    virtual int screenHeight() = 0;
    virtual std::string systemVersion() = 0;
    virtual std::string deviceName() = 0;

    static std::unique_ptr<IDeviceInfo> createDefault();
};

class DesktopDeviceInfo : public IDeviceInfo {
public:
    DesktopDeviceInfo();
    explicit DesktopDeviceInfo(const DeviceProfile& profile);

    std::string model() override;
    DeviceIdiom idiom() override;
    float screenScale() override;
    int screenWidth() override;
    int screenHeight() override;
    std::string systemVersion() override;
    std::string deviceName() override;

    // False (profile unchanged) for an unknown name.
    bool setProfile(const std::string& name);
    void setProfile(const DeviceProfile& profile) { m_profile = profile; }
    const DeviceProfile& profile() const { return m_profile; }

private:
    DeviceProfile m_profile;
};

}  // namespace platform
