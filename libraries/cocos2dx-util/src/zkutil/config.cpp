/*
 * Reads the feature configuration from a property list and answers whether a feature is present
 * and what its parameters are. Lookups take two steps: m_mapping turns a feature key into a name,
 * and that name selects a dictionary in the root of the file. load fills the mapping with default
 * names, which the project configuration section can override per key. The typed getters all build
 * on lookupFeature and return an empty or zero value when something is absent. sharedInstance
 * loads the file once, until destroy is called.
 */
#include "zkutil/config.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "CCCommon.h"
#include "CCFileUtils.h"
#include "CCString.h"

using namespace cocos2d;

namespace zkutil {

// Read while the file is loaded, so a change takes effect only if made before the first
// sharedInstance call.
std::string g_moreGamesFeatureName = "moregames.intro";

const char* const Config::kFileName = "config.plist";
const char* const Config::kProjectConfigurationKey = "project.configuration";

namespace {

Config* s_instance = nullptr;

struct DefaultFeature {
    const char* key;
    const char* name;
};

}  // namespace

Config* Config::sharedInstance()
{
    if (!s_instance) {
        s_instance = new Config();
        s_instance->load();
    }
    return s_instance;
}

// Releases the dictionaries too, so objects obtained from getFeatureParameterObject must not be
// used afterwards unless retained.
void Config::destroy()
{
    delete s_instance;
    s_instance = nullptr;
}

bool Config::hasInstance()
{
    return s_instance != nullptr;
}

Config::~Config()
{
    if (m_root) {
        m_root->release();
    }
    if (m_projectConfiguration) {
        m_projectConfiguration->release();
    }
}

void Config::load()
{
    m_mapping.clear();
    const std::string path = CCFileUtils::fullPathFromRelativePath(kFileName);
    if (!CCFileUtils::fileExists(path)) {
        // Without a file both the root and the mapping stay empty, so every feature counts as
        // disabled.
        return;
    }
    m_root = CCFileUtils::dictionaryWithContentsOfFile(path.c_str());
    if (!m_root) {
        return;
    }
    // The dictionary comes back autoreleased; this retain keeps it beyond the current pool and is
    // matched by the release in the destructor.
    m_root->retain();
    // The section is optional. The cast yields null if it is absent or not a dictionary, and the
    // default names then apply.
    m_projectConfiguration = dynamic_cast<CCDictionary*>(m_root->objectForKey(kProjectConfigurationKey));
    if (m_projectConfiguration) {
        m_projectConfiguration->retain();
    }
    const DefaultFeature defaults[] = {
        {CONFIG_KEY_ADS, "ads.nubo4"},
        {CONFIG_KEY_ANALYTICS, "analytics.events"},
        {CONFIG_KEY_FACEBOOK, "facebook.button"},
        {CONFIG_KEY_FORCED_ADS, "forcedAds"},
        {CONFIG_KEY_GAMING_NETWORK, "gamingNetwork.openfeint"},
        {CONFIG_KEY_MOREGAMES, g_moreGamesFeatureName.c_str()},
        {CONFIG_KEY_RATEME, "rateme"},
        {CONFIG_KEY_VIRTUAL_CURRENCY, "virtualCurrency.sponsorpay"},
        {CONFIG_KEY_TWITTER, "twitter.button"},
        {CONFIG_KEY_YOUTUBE, "youtube.button"},
        {CONFIG_KEY_OPTIONS, "options.zk"},
        {CONFIG_KEY_ONLINE_PLIST, "online.plist.zk"},
        {CONFIG_KEY_PRIVACY_POLICY, "privacy.policy.zk"},
    };
    for (const DefaultFeature& f : defaults) {
        addCustomFeature(f.key, f.name);
    }
}

// Maps the key to the name given in the project configuration, or to defaultName if no string is
// configured there. Calling it again for the same key replaces the mapping. The names are copied,
// so the arguments need not outlive the call.
void Config::addCustomFeature(const char* featureKey, const char* defaultName)
{
    if (!featureKey || !defaultName) {
        return;
    }
    CCString* configured =
        m_projectConfiguration ? dynamic_cast<CCString*>(m_projectConfiguration->objectForKey(featureKey)) : nullptr;
    m_mapping[featureKey] = configured ? configured->m_sString : std::string(defaultName);
}

// Resolves a key to its feature dictionary, or null. An unmapped key is logged and then tried as
// the name itself.
CCDictionary* Config::lookupFeature(const char* featureKey)
{
    if (!featureKey) {
        return nullptr;
    }
    std::string name;
    auto it = m_mapping.find(featureKey);
    if (it != m_mapping.end()) {
        name = it->second;
    } else {
        CCLog(
            "Warning feature %s has not been added to the mapping table, you should have used "
            "addCustomFeature().\nTrying with raw key value.\n",
            featureKey);
        name = featureKey;
    }
    // The entry must be a dictionary: a plain string under that name does not enable the feature.
    return m_root ? dynamic_cast<CCDictionary*>(m_root->objectForKey(name)) : nullptr;
}

bool Config::isFeatureEnabled(const char* featureKey)
{
    return lookupFeature(featureKey) != nullptr;
}

// Returns the mapped name, even if the file has no such feature; an unmapped key gives an empty
// string and no warning.
std::string Config::getFeatureKey(const char* featureKey) const
{
    if (!featureKey) {
        return "";
    }
    auto it = m_mapping.find(featureKey);
    return it == m_mapping.end() ? std::string() : it->second;
}

CCObject* Config::getFeatureParameterObject(const char* featureKey, const char* parameter)
{
    CCDictionary* feature = lookupFeature(featureKey);
    if (!feature || !parameter) {
        return nullptr;
    }
    // Still owned by the feature dictionary; a caller that keeps it must retain it.
    return feature->objectForKey(parameter);
}

std::string Config::getFeatureParameter(const char* featureKey, const char* parameter)
{
    // The cast accepts null, so an absent feature, an absent parameter and a value of another type
    // all give an empty string.
    CCString* value = dynamic_cast<CCString*>(getFeatureParameterObject(featureKey, parameter));
    return value ? value->m_sString : std::string();
}

int Config::getFeatureParameterInt(const char* featureKey, const char* parameter)
{
    CCString* value = dynamic_cast<CCString*>(getFeatureParameterObject(featureKey, parameter));
    if (!value) {
        return 0;
    }
    // Leading digits as the C library reads them, held to the range of an int.
    const long long n = std::strtoll(value->getCString(), nullptr, 10);
    // "12abc" gives 12 and "abc" gives 0, while "3000000000" is held to 2147483647 instead of
    // wrapping in the cast.
    return static_cast<int>(std::max<long long>(INT_MIN, std::min<long long>(INT_MAX, n)));
}

bool Config::getFeatureParameterBool(const char* featureKey, const char* parameter)
{
    // Only the exact text counts: "TRUE", "1" and an absent parameter are all false.
    return getFeatureParameter(featureKey, parameter) == "true";
}

}  // namespace zkutil
