/*
 * Answers questions about a simulated device from a table of fixed profiles and records each query
 * with the answer given. The object holds its own copy of a profile, the default one or the one
 * passed in. setProfile swaps that copy by name, and the next query answers from the new profile.
 */
#include "platform/device_info.h"

#include "platform/call_recorder.h"

namespace platform {

// Must be a name in the table below, since the default constructor dereferences the result of the
// lookup.
const char* const kDefaultDeviceProfile = "phone-hd";

const std::vector<DeviceProfile>& deviceProfiles()
{
    // Built on the first call and constant from then on, so pointers from findDeviceProfile stay
    // valid while the program runs. The sizes are in points with the long side first: 480x320 at
    // scale 2 makes 960x640 pixels.
    static const std::vector<DeviceProfile> profiles = {
        {"phone", "iPhone3,1", DeviceIdiomPhone, 480, 320, 1.0f, "5.1.1", "iPhone"},
        {"phone-hd", "iPhone4,1", DeviceIdiomPhone, 480, 320, 2.0f, "5.1.1", "iPhone"},
        {"phone5", "iPhone5,2", DeviceIdiomPhone, 568, 320, 2.0f, "6.0", "iPhone"},
        {"tablet", "iPad2,1", DeviceIdiomTablet, 1024, 768, 1.0f, "5.1.1", "iPad"},
        {"ipad1", "iPad1,1", DeviceIdiomTablet, 1024, 768, 1.0f, "5.1.1", "iPad"},
        {"ipod", "iPod4,1", DeviceIdiomPhone, 480, 320, 2.0f, "5.1.1", "iPod touch"},
    };
    return profiles;
}

const DeviceProfile* findDeviceProfile(const std::string& name)
{
    for (const auto& p : deviceProfiles()) {
        if (p.name == name) return &p;
    }
    return nullptr;
}

std::unique_ptr<IDeviceInfo> IDeviceInfo::createDefault()
{
    return std::make_unique<DesktopDeviceInfo>();
}

DesktopDeviceInfo::DesktopDeviceInfo() : m_profile(*findDeviceProfile(kDefaultDeviceProfile))
{
}

DesktopDeviceInfo::DesktopDeviceInfo(const DeviceProfile& profile) : m_profile(profile)
{
}

std::string DesktopDeviceInfo::model()
{
    // A profile without a model answers "unknown", and the record shows that same text.
    std::string result = m_profile.model.empty() ? "unknown" : m_profile.model;
    recordCall(kServiceName, "model", CallArgs().set("result", result));
    return result;
}

DeviceIdiom DesktopDeviceInfo::idiom()
{
    recordCall(kServiceName, "idiom",
               CallArgs().set("result", m_profile.idiom == DeviceIdiomTablet ? "tablet" : "phone"));
    return m_profile.idiom;
}

float DesktopDeviceInfo::screenScale()
{
    recordCall(kServiceName, "screenScale", CallArgs().set("result", m_profile.screenScale));
    return m_profile.screenScale;
}

int DesktopDeviceInfo::screenWidth()
{
    recordCall(kServiceName, "screenWidth", CallArgs().set("result", m_profile.screenWidth));
    return m_profile.screenWidth;
}

int DesktopDeviceInfo::screenHeight()
{
    recordCall(kServiceName, "screenHeight", CallArgs().set("result", m_profile.screenHeight));
    return m_profile.screenHeight;
}

std::string DesktopDeviceInfo::systemVersion()
{
    recordCall(kServiceName, "systemVersion", CallArgs().set("result", m_profile.systemVersion));
    return m_profile.systemVersion;
}

std::string DesktopDeviceInfo::deviceName()
{
    recordCall(kServiceName, "deviceName", CallArgs().set("result", m_profile.deviceName));
    return m_profile.deviceName;
}

// An unknown name returns false and keeps the current profile. The switch itself is not recorded,
// only the queries are.
bool DesktopDeviceInfo::setProfile(const std::string& name)
{
    const DeviceProfile* p = findDeviceProfile(name);
    if (!p) return false;
    m_profile = *p;
    return true;
}

}  // namespace platform
